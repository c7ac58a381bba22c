/*
 * Turns probe results into a CSV text or a JSON object, both driven by one column table. The same
 * table yields the list of keys to ask a printer for, so a probe made with inventoryKeys fills all
 * the columns. CSV keeps values as the printer sent them, while JSON converts them by column type.
 */
#include "inventory.h"

#include <QJsonArray>
#include <QStringList>

namespace {

struct Column {
    const char* name;
    const char* key; // null: not a setting
    enum { Text, Count, Flag } type;
};

// The order here is the order of the CSV columns. Each entry needs a key, since inventoryKeys and
// the row loops make a std::string of it, which a null pointer cannot become.
const std::vector<Column>& settingColumns()
{
    static const std::vector<Column> columns = {
        { "model", "id-model-name", Column::Text },
        { "serial", "id-printer-serial", Column::Text },
        { "version", "id-version-system", Column::Text },
        { "cards", "stats-total-cards", Column::Count },
        { "printhead-cards", "stats-cards-on-printhead", Column::Count },
        { "cards-since-cleaning", "stats-cards-since-cleaned", Column::Count },
        { "cleaning-overdue", "clean-overdue", Column::Flag },
    };
    return columns;
}

// Inner quotes are doubled before the outer pair is added, so a,"b" becomes "a,""b""" and reads
// back unchanged.
QString csvField(const QString& field)
{
    if (!field.contains(QLatin1Char(',')) && !field.contains(QLatin1Char('"'))
        && !field.contains(QLatin1Char('\n')))
        return field;
    QString quoted = field;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// An empty value becomes null, so a setting without a value is not mistaken for 0 or false.
QJsonValue typed(const Column& column, const std::string& value)
{
    if (value.empty())
        return QJsonValue::Null;
    switch (column.type) {
    case Column::Count: {
        bool ok = false;
        // "1200" becomes the number 1200; text that does not parse whole is kept as a string
        // rather than lost.
        const qlonglong number = QString::fromStdString(value).toLongLong(&ok);
        return ok ? QJsonValue(number) : QJsonValue(QString::fromStdString(value));
    }
    case Column::Flag:
        return value == "true";
    case Column::Text:
        break;
    }
    return QString::fromStdString(value);
}

} // namespace

const std::vector<std::string>& inventoryKeys()
{
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> all;
        for (const Column& column : settingColumns())
            all.emplace_back(column.key);
        return all;
    }();
    return keys;
}

QByteArray inventoryCsv(const std::vector<ProbeResult>& results)
{
    QStringList header { QStringLiteral("address") };
    for (const Column& column : settingColumns())
        header << QString::fromLatin1(column.name);
    header << QStringLiteral("error") << QStringLiteral("reason");
    QByteArray csv = header.join(QLatin1Char(',')).toUtf8() + '\n';
    // An unanswered printer has no settings, so value() yields empty cells and the row keeps its
    // full width; an answered one has an empty reason.
    for (const ProbeResult& result : results) {
        QStringList row { QString::fromStdString(result.address) };
        for (const Column& column : settingColumns())
            row << csvField(QString::fromStdString(result.value(column.key)));
        row << csvField(errorBrief(result.error)) << csvField(describeOutcome(result));
        csv += row.join(QLatin1Char(',')).toUtf8() + '\n';
    }
    return csv;
}

QJsonObject inventoryJson(const std::vector<ProbeResult>& results)
{
    QJsonArray printers;
    for (const ProbeResult& result : results) {
        QJsonObject row { { "address", QString::fromStdString(result.address) },
            { "answered", result.answered() } };
        // Unlike the CSV, a row here leaves out the setting names when there was no answer, and
        // "reason" when there was one.
        if (result.answered()) {
            for (const Column& column : settingColumns())
                row.insert(QLatin1String(column.name), typed(column, result.value(column.key)));
            row.insert(QLatin1String("error"),
                result.error.empty() ? QJsonValue::Null : QJsonValue(errorBrief(result.error)));
        } else {
            row.insert(QLatin1String("reason"), describeOutcome(result));
        }
        printers.append(row);
    }
    return { { "schema", 1 }, { "printers", printers } };
}
