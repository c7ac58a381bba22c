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

std::vector<FleetTarget> fromJson(const QJsonDocument& document)
{
    std::vector<FleetTarget> addresses;
    for (const QJsonValue& row : document.object().value("printers").toArray()) {
        const QJsonObject printer = row.toObject();
        if (printer.value("answered").toBool(true))
            addresses.push_back({ fromQString(printer.value("address").toString()), false });
    }
    return addresses;
}

void append(std::vector<FleetTarget>& targets, const std::vector<std::string>& range)
{
    for (const std::string& address : range)
        targets.push_back({ address, range.size() > 1 });
}

std::vector<FleetTarget> fromList(const QByteArray& bytes, const std::string& path)
{
    std::vector<FleetTarget> addresses;
    int number = 0;
    for (QByteArray line : bytes.split('\n')) {
        ++number;
        if (const int comment = line.indexOf('#'); comment >= 0)
            line.truncate(comment);
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        const auto range = parseAddressRange(QString::fromUtf8(line));
        if (!range.ready())
            throw UsageError(path + ", line " + std::to_string(number) + ": " + fromQString(range.refusal));
        append(addresses, range.request);
    }
    return addresses;
}

} // namespace

std::vector<FleetTarget> fleetTargets(const std::string& rangeOrFile)
{
    const auto range = parseAddressRange(QString::fromStdString(rangeOrFile));
    std::vector<FleetTarget> addresses;
    if (range.ready()) {
        append(addresses, range.request);
    } else if (std::error_code ignored; std::filesystem::exists(rangeOrFile, ignored)) {
        const std::vector<std::uint8_t> file = readWholeFile(rangeOrFile);
        const QByteArray bytes(reinterpret_cast<const char*>(file.data()), int(file.size()));
        QJsonParseError parseError {};
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
        addresses = parseError.error == QJsonParseError::NoError ? fromJson(document)
                                                                 : fromList(bytes, rangeOrFile);
        if (addresses.empty())
            throw UsageError("\"" + rangeOrFile + "\" names no printer address.");
    } else {
        throw UsageError(fromQString(range.refusal) + " (No file of that name either.)");
    }
    std::set<std::string> seen;
    std::vector<FleetTarget> unique;
    for (FleetTarget& target : addresses)
        if (seen.insert(target.address).second)
            unique.push_back(std::move(target));
    // The bound of one range holds for a whole file too: a list of ranges
    // must not search more than the widest range may.
    if (unique.size() > MostAddresses)
        throw UsageError("\"" + rangeOrFile + "\" holds " + std::to_string(unique.size())
            + " addresses; name at most " + std::to_string(MostAddresses) + " (a /"
            + std::to_string(WidestPrefix) + " block) at a time.");
    return unique;
}

std::vector<std::string> fleetAddresses(const std::string& rangeOrFile)
{
    std::vector<std::string> addresses;
    for (FleetTarget& target : fleetTargets(rangeOrFile))
        addresses.push_back(std::move(target.address));
    return addresses;
}
