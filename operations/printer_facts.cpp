#include "printer_facts.h"

#include <cerrno>
#include <cstdlib>

namespace {

// Key sets start out with empty values, so an empty text means "not read yet" and counts as
// missing. The pointer leads into `settings` and is good only as long as that entry.
const std::string* valueOf(const Kestrum::KeyValStore& settings, const char* key)
{
    const auto it = settings.find(key);
    return it == settings.end() || it->second.empty() ? nullptr : &it->second;
}

// Only "true" and "false" are known; any other text leaves the flag unknown.
std::optional<bool> flagOf(const Kestrum::KeyValStore& settings, const char* key)
{
    const std::string* value = valueOf(settings, key);
    if (!value || (*value != "true" && *value != "false"))
        return std::nullopt;
    return *value == "true";
}

std::optional<int> countOf(const Kestrum::KeyValStore& settings, const char* key)
{
    const std::string* value = valueOf(settings, key);
    if (!value)
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(value->c_str(), &end, 10);
    // The whole text must be a number from 0 to 1000000: "12" gives 12, while "12ab", which
    // settingToInt() reads as 12, gives nothing.
    if (errno != 0 || *end != '\0' || number < 0 || number > 1000000)
        return std::nullopt;
    return int(number);
}

} // namespace

const std::vector<std::string>& factKeys()
{
    static const std::vector<std::string> keys = { "id-model-name", "id-printer-serial", "id-capability-600dpi",
        "id-capability-mag", "operation-watermark-slots", "id-version-system" };
    return keys;
}

PrinterFacts printerFactsFrom(const Kestrum::KeyValStore& settings, const Kestrum::KeyLimitStore& limits)
{
    PrinterFacts facts;
    if (const std::string* model = valueOf(settings, "id-model-name"))
        facts.model = *model;
    if (const std::string* serial = valueOf(settings, "id-printer-serial"))
        facts.serial = *serial;
    if (const std::string* version = valueOf(settings, "id-version-system"))
        facts.softwareVersion = *version;
    facts.prints600Dpi = flagOf(settings, "id-capability-600dpi");
    facts.encodesMagnetic = flagOf(settings, "id-capability-mag");
    facts.glintmarkSlots = countOf(settings, "operation-watermark-slots");
    facts.limits = limits;
    return facts;
}
