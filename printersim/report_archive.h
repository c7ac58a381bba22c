// The diagnostic report: a ZIP archive of text files describing the printer's
// state, the way a service technician reads it after saving it to disk.
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace printersim {

struct SoftwareUpdateRecord {
    std::uint64_t size = 0;
    std::uint32_t crc32 = 0;
};

struct ReportContents {
    std::map<std::string, std::string> settings;
    std::string errorRecord; // TAB-separated, empty for none
    std::vector<std::string> journalCommands; // command element of each request received, oldest first
    std::string systemVersion;
    std::optional<SoftwareUpdateRecord> lastUpdate;
    int cardsPrinted = 0;
    std::time_t created = 0;
};

// Files in the archive, in this order.
constexpr const char* ReportSettingsFile = "settings.txt";
constexpr const char* ReportErrorFile = "error.txt";
constexpr const char* ReportJournalFile = "journal.txt";
constexpr const char* ReportVersionFile = "version.txt";

// The journal file lists at most this many of the latest requests one by one.
constexpr std::size_t ReportRecentRequests = 50;

std::vector<std::uint8_t> buildReportArchive(const ReportContents& contents);

// The texts of the files, for the archive and for tests.
std::string reportSettingsText(const std::map<std::string, std::string>& settings);
std::string reportErrorText(const std::string& errorRecord);
std::string reportJournalText(const std::vector<std::string>& commands);
std::string reportVersionText(const ReportContents& contents);

} // namespace printersim
