// The window's key sets: one KeyValStore per page plus the error record and
// the limits. Owned by the window for its whole life and handed to the pages
// by reference, so a page can consult another page's set (capability flags)
// without reaching into that page.
#pragma once

#include <veracomms/veracomms.h>

#include <climits>
#include <stdexcept>
#include <string>

struct KeySets {
    Kestrum::KeyValStore identityMap;
    Kestrum::KeyValStore setupMap;
    Kestrum::KeyValStore encodingMap;
    Kestrum::KeyValStore glintmarkMap;
    Kestrum::KeyValStore sensorsMap;
    Kestrum::KeyValStore networkMap;
    Kestrum::KeyValStore softwareMap;
    Kestrum::KeyValStore statisticsMap;
    Kestrum::KeyValStore errorsMap;
    Kestrum::KeyLimitStore limitsMap;
};

// Only exactly "true" counts as set.
inline bool isFlagSet(const Kestrum::KeyValStore& map, const char* key)
{
    const auto it = map.find(key);
    return it != map.end() && it->second == "true";
}

// A setting's value text as a spin box value. Leading blanks and a sign are
// accepted and anything after the digits is ignored ("12ab" gives 12); no
// digits, or a number that does not fit an int, gives 0.
inline int settingToInt(const std::string& text)
{
    try {
        const long value = std::stol(text, nullptr, 10);
        return value < INT_MIN || value > INT_MAX ? 0 : static_cast<int>(value);
    } catch (const std::exception&) {
        return 0;
    }
}
