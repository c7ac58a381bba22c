/*
 * Compares two key-value stores in one pass and marks each difference with the group its key
 * belongs to. settingsAlike then judges by those groups alone.
 */
#include "settings_diff.h"

#include <algorithm>

namespace {

// Searching backwards from position 0 can match only at the start, so the rest of the text is not
// scanned.
bool startsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

} // namespace

SettingGroup settingGroup(const std::string& key)
{
    if (startsWith(key, "id-") || key == "sd-signature")
        return SettingGroup::Identity;
    if (startsWith(key, "net-") || startsWith(key, "wifi-"))
        return SettingGroup::Network;
    return SettingGroup::Settings;
}

std::vector<SettingDifference> diffSettings(
    const Kestrum::KeyValStore& first, const Kestrum::KeyValStore& second)
{
    std::vector<SettingDifference> differences;
    auto a = first.begin();
    auto b = second.begin();
    // Both stores must iterate in ascending key order, as the smaller key is taken as missing from
    // the other side. With {x=1, y=2} and {y=3, z=4}, x is only in the first, y differs and z is
    // only in the second.
    while (a != first.end() || b != second.end()) {
        if (b == second.end() || (a != first.end() && a->first < b->first)) {
            differences.push_back({ a->first, settingGroup(a->first), a->second, {}, true, false });
            ++a;
        } else if (a == first.end() || b->first < a->first) {
            differences.push_back({ b->first, settingGroup(b->first), {}, b->second, false, true });
            ++b;
        } else {
            if (a->second != b->second)
                differences.push_back({ a->first, settingGroup(a->first), a->second, b->second, true, true });
            ++a;
            ++b;
        }
    }
    return differences;
}

bool settingsAlike(const std::vector<SettingDifference>& differences)
{
    return std::none_of(differences.begin(), differences.end(),
        [](const SettingDifference& difference) { return difference.group == SettingGroup::Settings; });
}
