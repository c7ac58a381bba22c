// The window's key sets: one KeyValStore per page plus the error record and
// the limits. Owned by the window for its whole life and handed to the pages
// by reference, so a page can consult another page's set (capability flags)
// without reaching into that page.
#pragma once

#include <veracomms/veracomms.h>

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
