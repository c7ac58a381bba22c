/*
 * Turns the printer's tab-separated error text into a record, and a record into one line for
 * people or an object for JSON output. describeError does its own decoding, while errorRecordJson
 * expects a record that is already filled.
 */
#include "error_record.h"

#include "output.h"

#include <vector>

namespace {

std::vector<std::string> splitAtTabs(const std::string& text)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const auto tab = text.find('\t', start);
        fields.push_back(text.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        // The last field is pushed before this return, so the result is never empty and
        // decodeErrorRecord may read fields[0] unchecked. Empty text gives one empty field;
        // "2001\t\tx" gives three, the middle one empty.
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

} // namespace

ErrorRecord decodeErrorRecord(const std::string& text)
{
    ErrorRecord record;
    const std::vector<std::string> fields = splitAtTabs(text);
    record.code = fields[0];
    if (fields.size() > 1)
        record.brief = fields[1];
    if (fields.size() > 2)
        record.detail = fields[2];
    record.retryAllowed = fields.size() > 3 && !fields[3].empty();
    record.cancelAllowed = fields.size() > 4 && !fields[4].empty();
    return record;
}

std::string describeError(const std::string& text)
{
    const ErrorRecord record = decodeErrorRecord(text);
    std::string line = record.code;
    // A separator is added only when something precedes it, so a record holding just a detail
    // starts with that detail.
    if (!record.brief.empty())
        line += (line.empty() ? "" : " ") + record.brief;
    if (!record.detail.empty())
        line += (line.empty() ? "" : ": ") + record.detail;
    return line;
}

QJsonObject errorRecordJson(const ErrorRecord& record)
{
    return QJsonObject {
        { "code", jsonValue(record.code) },
        { "brief", jsonText(record.brief) },
        { "detail", jsonText(record.detail) },
        { "retry-allowed", record.retryAllowed },
        { "cancel-allowed", record.cancelAllowed },
    };
}
