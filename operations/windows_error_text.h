// Windows' own words for one of its error codes, without the closing full
// stop, so that it reads inside a sentence of ours.
#pragma once

#include <QString>

QString windowsErrorText(unsigned long error);
