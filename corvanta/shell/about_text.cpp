/*
 * Builds the About box's HTML: a heading with version and purpose, then one paragraph for each
 * entry of a local table. The texts are escaped before they enter the markup, so a "<" or "&" in
 * them shows as written.
 */
#include "about_text.h"

#include "installed_version.h"

#include <QCoreApplication>
#include <QtGlobal>

namespace {

struct LinkedLibrary {
    QString name;
    QString licence;
    QString sourceUrl;
};

QString describe(const LinkedLibrary& library)
{
    // The three-argument arg() fills all places in one pass, so a "%2" inside a library name would
    // not be taken for a place. %3 is both the link's target and its visible text.
    return QStringLiteral("<p><b>%1</b><br>%2<br><a href=\"%3\">%3</a></p>")
        .arg(
            library.name.toHtmlEscaped(), library.licence.toHtmlEscaped(), library.sourceUrl.toHtmlEscaped());
}

} // namespace

QString aboutText()
{
    // The Qt version named is the one the program runs with, not a fixed text.
    const LinkedLibrary libraries[] = {
        { QStringLiteral("Qt ") + QString::fromLatin1(qVersion()),
            QCoreApplication::translate(
                "AboutText", "Used under the terms of the GNU Lesser General Public License version 3."),
            QStringLiteral("https://download.qt.io/archive/qt/") },
        { QStringLiteral("pugixml"), QCoreApplication::translate("AboutText", "Used under the MIT license."),
            QStringLiteral("https://pugixml.org") },
        { QStringLiteral("libsodium"),
            QCoreApplication::translate("AboutText", "Used under the ISC license."),
            QStringLiteral("https://libsodium.org") },
        { QStringLiteral("zlib"), QCoreApplication::translate("AboutText", "Used under the zlib license."),
            QStringLiteral("https://zlib.net") },
    };
    // The version goes into its translated sentence before the escaping, so the translation is
    // covered too.
    QString text
        = QStringLiteral("<h3>Corvanta</h3><p>%1</p><p>%2</p>")
              .arg(QCoreApplication::translate("AboutText", "Version %1")
                       .arg(installedVersion())
                       .toHtmlEscaped(),
                  QCoreApplication::translate("AboutText", "Service tool for the printers of the family.")
                      .toHtmlEscaped());
    for (const LinkedLibrary& library : libraries)
        text += describe(library);
    return text;
}
