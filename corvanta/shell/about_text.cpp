#include "about_text.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QtGlobal>

namespace {

QString breakLines(QString notice)
{
    return notice.replace(QRegularExpression(QStringLiteral("[\n]+")), QStringLiteral("<br>"));
}

} // namespace

QString linkifyUrls(const QString& text)
{
    // A scheme or "www." prefix, then host, path, query and fragment
    // characters; the address may not end in sentence punctuation.
    static const QRegularExpression url(QStringLiteral(
        "((?:https?://|ftp://|www\\.)[A-Za-z0-9\\-._~:/?#\\[\\]@!$&*+;=%]*[A-Za-z0-9\\-_~/#=%])"));
    QString linked = text;
    return linked.replace(url, QStringLiteral("<a href='\\1'>\\1</a>"));
}

QString aboutText()
{
    const QString qtNotice = QCoreApplication::translate("Corvanta",
        "This software uses the Qt library under the terms of the GNU Lesser General Public License version "
        "3.0\n"
        "Its source code is available at https://download.qt.io/archive/qt/");
    const QString pugixmlNotice = QCoreApplication::translate("Corvanta",
        "This software uses the pugixml library, released under the MIT license\nhttps://pugixml.org");
    // The Qt version named is the one the program runs with, not a fixed text.
    const QString text = QStringLiteral("<br><br><b>Qt - Version ") + QString::fromLatin1(qVersion())
        + QStringLiteral("</b><br>") + breakLines(qtNotice) + QStringLiteral("<br><br><b>pugixml</b><br>")
        + breakLines(pugixmlNotice);
    return linkifyUrls(text);
}
