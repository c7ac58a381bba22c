/*
 * Turns a snapshot of the printer's state into four short texts and packs them into a ZIP archive
 * in memory. Each text function works from its arguments alone, and buildReportArchive() fixes the
 * order of the files.
 */
#include "report_archive.h"

#include "zip_writer.h"

#include <cstdio>
#include <sstream>

namespace printersim {

std::string reportSettingsText(const std::map<std::string, std::string>& settings)
{
    std::string text;
    for (const auto& [key, value] : settings)
        text += key + "=" + value + "\n";
    return text;
}

std::string reportErrorText(const std::string& errorRecord)
{
    if (errorRecord.empty())
        return "No error.\n";
    static const char* const labels[] = { "code", "brief", "detail", "retry allowed", "cancel allowed" };
    std::vector<std::string> fields;
    std::istringstream in(errorRecord);
    std::string field;
    // An empty field between two TABs keeps its place, so later labels still match. A TAB at the
    // very end adds no field: "7\t\tx" gives three fields, "7\t" gives one.
    while (std::getline(in, field, '\t'))
        fields.push_back(field);
    std::string text;
    // Fields past the five labels are numbered from one, so the sixth reads "field 6".
    for (std::size_t i = 0; i < fields.size(); ++i)
        text += std::string(i < 5 ? labels[i] : "field " + std::to_string(i + 1)) + ": " + fields[i] + "\n";
    return text;
}

std::string reportJournalText(const std::vector<std::string>& commands)
{
    // The counts cover the whole journal, not just the latest requests, and the map lists them
    // sorted by command.
    std::map<std::string, std::size_t> counts;
    for (const std::string& command : commands)
        ++counts[command];
    std::string text = "Requests received: " + std::to_string(commands.size()) + "\n";
    for (const auto& [command, count] : counts)
        text += "  " + (command.empty() ? std::string("(none)") : command) + ": " + std::to_string(count)
            + "\n";
    // With 120 requests first is 70 and the list shows numbers 71 to 120. The comparison keeps the
    // unsigned subtraction from wrapping when there are fewer than 50.
    const std::size_t first
        = commands.size() > ReportRecentRequests ? commands.size() - ReportRecentRequests : 0;
    text += "Latest requests, oldest first:\n";
    for (std::size_t i = first; i < commands.size(); ++i)
        text += "  " + std::to_string(i + 1) + " " + commands[i] + "\n";
    return text;
}

std::string reportVersionText(const ReportContents& contents)
{
    std::string text = "id-version-system=" + contents.systemVersion + "\n";
    if (contents.lastUpdate) {
        char crc[16];
        // Padding keeps leading zeros, so 0x1a2b appears as 00001a2b.
        std::snprintf(crc, sizeof crc, "%08x", unsigned(contents.lastUpdate->crc32));
        text += "Last software update: " + std::to_string(contents.lastUpdate->size) + " bytes, CRC-32 " + crc
            + "\n";
    } else {
        text += "Last software update: none\n";
    }
    text += "Cards printed: " + std::to_string(contents.cardsPrinted) + "\n";
    return text;
}

std::vector<std::uint8_t> buildReportArchive(const ReportContents& contents)
{
    ZipWriter writer(contents.created);
    writer.addFile(ReportSettingsFile, reportSettingsText(contents.settings));
    writer.addFile(ReportErrorFile, reportErrorText(contents.errorRecord));
    writer.addFile(ReportJournalFile, reportJournalText(contents.journalCommands));
    writer.addFile(ReportVersionFile, reportVersionText(contents));
    return writer.finish();
}

} // namespace printersim
