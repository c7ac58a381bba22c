/*
 * Splits the printer's TAB-separated error text into trimmed fields, then composes from them a
 * longer explanation and a one-line form. Both fall back to the whole text, trimmed, when the
 * fields they use are blank.
 */
#include "error_record.h"

#include <QStringList>

namespace {

// The printer writes "true" for an allowed choice and leaves the field empty
// otherwise; a "false" is read as what it says.
bool allowed(const QStringList& fields, int index)
{
    // QStringList::value gives an empty string past the end, so a record cut short before this
    // field doesn't allow the choice.
    const QString value = fields.value(index).trimmed();
    return !value.isEmpty() && value != QLatin1String("false");
}

} // namespace

ErrorRecord ErrorRecord::parse(const QString& text)
{
    ErrorRecord record;
    record.text = text;
    if (text.isEmpty())
        return record;
    const QStringList fields = text.split(QLatin1Char('\t'));
    record.code = fields.value(0).trimmed();
    record.brief = fields.value(1).trimmed();
    record.detail = fields.value(2).trimmed();
    record.retryAllowed = allowed(fields, 3);
    record.cancelAllowed = allowed(fields, 4);
    return record;
}

QString ErrorRecord::explanation() const
{
    if (!detail.isEmpty())
        return detail;
    if (!brief.isEmpty())
        return brief;
    return text.trimmed();
}

QString ErrorRecord::oneLine() const
{
    QString line = code;
    if (!brief.isEmpty())
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + brief;
    // Without a brief, the code and detail still join, as "1005: There is no card".
    if (!detail.isEmpty())
        line += (line.isEmpty() ? QString() : QStringLiteral(": ")) + detail;
    return line.isEmpty() ? text.trimmed() : line;
}
