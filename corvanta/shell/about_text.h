// The rich text of the About box: the program's name and version, then each
// library the program links with the licence it is used under and where its
// source is found. Built from fixed texts only, so nothing a printer or a
// file says can end up in it.
#pragma once

#include <QString>

QString aboutText();
