// The rich text of the About box: the libraries the program uses and their
// licences, with every web address turned into a link.
#pragma once

#include <QString>

QString aboutText();

// Replaces every web address in `text` with an HTML link to itself.
QString linkifyUrls(const QString& text);
