#include "versions_file.h"

#include "version.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace VersionsFile {

bool isVersionText(const QString& text)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+(\\.[0-9]+)*(\\.?rc[0-9]+)?")));
    if (text.size() > maxVersionLength || !pattern.match(text).hasMatch())
        return false;
    // Release candidates compare with "rc" taken out ("2rc10" as 210), so the
    // digits of a whole component must still make an int.
    const QStringList components = text.split(QLatin1Char('.'));
    return std::all_of(components.begin(), components.end(),
        [](const QString& component) { return Version::stripReleaseCandidate(component).size() <= 9; });
}

QString offeredVersion(const QByteArray& file, bool* empty)
{
    const int nul = file.indexOf('\0');
    const QString text = QString::fromUtf8(nul < 0 ? file : file.left(nul)).trimmed();
    if (empty)
        *empty = text.isEmpty();
    const QString first = text.section(QLatin1Char(','), 0, 0);
    return isVersionText(first) ? first : QString();
}

} // namespace VersionsFile
