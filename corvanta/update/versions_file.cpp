#include "versions_file.h"

#include <QRegularExpression>

namespace VersionsFile {

bool isVersionText(const QString& text)
{
    // Nine digits at most per number, so every component still compares as a number.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,9}(\\.[0-9]{1,9})*(\\.?rc[0-9]{1,9})?")));
    return text.size() <= maxVersionLength && pattern.match(text).hasMatch();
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
