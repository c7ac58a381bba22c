// What differs between two sets of settings (two printers, or a printer and a
// backup). Identity and network keys always differ from printer to printer,
// so they are kept apart from the settings that make two printers behave alike.
#pragma once

#include <veracomms/veracomms.h>

#include <string>
#include <vector>

enum class SettingGroup { Settings, Identity, Network };

struct SettingDifference {
    std::string key;
    SettingGroup group;
    std::string first; // empty when the first side does not hold the key
    std::string second;
    bool inFirst = true;
    bool inSecond = true;
};

SettingGroup settingGroup(const std::string& key);

// Every key held by either side whose values differ, or which only one side
// holds, in key order.
std::vector<SettingDifference> diffSettings(
    const Kestrum::KeyValStore& first, const Kestrum::KeyValStore& second);

// True when no difference lies among the Settings group.
bool settingsAlike(const std::vector<SettingDifference>& differences);
