/*
 * Turns the argument of --from or --fleet into a list of distinct addresses. The text is tried as
 * an address range first and as a file name second; a file may hold JSON with a "printers" array
 * or plain lines of ranges. Problems are thrown as UsageError, so callers get a list only when the
 * whole input was usable.
 */
#include "fleet_targets.h"

#include "address_range.h"
#include "exit_status.h"
#include "files.h"
#include "output.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>
#include <set>

namespace {

std::vector<std::string> fromJson(const QJsonDocument& document)
{
    std::vector<std::string> addresses;
    for (const QJsonValue& row : document.object().value("printers").toArray()) {
        const QJsonObject printer = row.toObject();
        // A row without "answered" counts as answered, which lets the output of scan be used
        // directly: its printers array holds only those that answered and has no such field.
        if (printer.value("answered").toBool(true))
            addresses.push_back(fromQString(printer.value("address").toString()));
    }
    return addresses;
}

std::vector<std::string> fromList(const QByteArray& bytes, const std::string& path)
{
    std::vector<std::string> addresses;
    int number = 0;
    for (QByteArray line : bytes.split('\n')) {
        // Counted before comments and blank lines are skipped, so the number in an error message
        // matches the line in the file.
        ++number;
        if (const int comment = line.indexOf('#'); comment >= 0)
            line.truncate(comment);
        // Also strips the carriage return left by Windows line endings.
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        const auto range = parseAddressRange(QString::fromUtf8(line));
        if (!range.ready())
            throw UsageError(path + ", line " + std::to_string(number) + ": " + fromQString(range.refusal));
        addresses.insert(addresses.end(), range.request.begin(), range.request.end());
    }
    return addresses;
}

} // namespace

std::vector<std::string> fleetAddresses(const std::string& rangeOrFile)
{
    const auto range = parseAddressRange(QString::fromStdString(rangeOrFile));
    std::vector<std::string> addresses;
    if (range.ready()) {
        addresses = range.request;
    } else if (std::error_code ignored; std::filesystem::exists(rangeOrFile, ignored)) {
        const std::vector<std::uint8_t> file = readWholeFile(rangeOrFile);
        const QByteArray bytes(reinterpret_cast<const char*>(file.data()), int(file.size()));
        QJsonParseError parseError {};
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
        // The content decides the format, not the file's extension: whatever fails to parse as
        // JSON is read as a list.
        addresses = parseError.error == QJsonParseError::NoError ? fromJson(document)
                                                                 : fromList(bytes, rangeOrFile);
        if (addresses.empty())
            throw UsageError("\"" + rangeOrFile + "\" names no printer address.");
    } else {
        throw UsageError(fromQString(range.refusal) + " (No file of that name either.)");
    }
    // Keeps the first occurrence of each address in its original order, so b, a, b becomes b, a.
    // Overlapping ranges therefore do not make a printer be handled twice.
    std::set<std::string> seen;
    std::vector<std::string> unique;
    for (std::string& address : addresses)
        if (seen.insert(address).second)
            unique.push_back(std::move(address));
    return unique;
}
