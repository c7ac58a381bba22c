#include "setting_catalogue.h"

#include "key_set_catalogue.h"

#include <set>

std::vector<std::string> pageSettingKeys()
{
    KeySets keySets;
    initialiseKeySets(keySets);
    std::set<std::string> keys;
    // errorsMap is left out: its "error" is the printer's error record, not a setting.
    for (const Kestrum::KeyValStore* set :
        { &keySets.identityMap, &keySets.setupMap, &keySets.encodingMap, &keySets.glintmarkMap,
            &keySets.sensorsMap, &keySets.networkMap, &keySets.softwareMap, &keySets.statisticsMap })
        for (const auto& entry : *set)
            keys.insert(entry.first);
    return { keys.begin(), keys.end() };
}

bool isRestorable(const std::string& key)
{
    static const std::set<std::string> editable = {
        // Identity page: the menu language.
        "ui-language",
        // Setup page spin boxes.
        "delta-print-power",
        "delta-print-image-start",
        "print-transverse-offset",
        "delta-print-image-end",
        "contactless-offset",
        "operation-eject-direction",
        "operation-eject-speed",
        "operation-eject-distance",
        "operation-reject-direction",
        "operation-reject-speed",
        "operation-reject-distance",
        "operation-flip-direction",
        // Mag Encoding page.
        "encoding-start",
        "encoding-zero-length",
        // Network page: static addresses, DHCP and the WiFi switch.
        "net-static-ip",
        "net-static-nameserver-1",
        "net-static-nameserver-2",
        "net-static-gateway",
        "net-static-subnet",
        "net-use-dhcp",
        "wifi-static-ip",
        "wifi-static-nameserver-1",
        "wifi-static-nameserver-2",
        "wifi-static-gateway",
        "wifi-static-subnet",
        "wifi-use-dhcp",
        "wifi-enable",
        // Statistics page: cleaning.
        "clean-cards-between-prompts",
        "operation-clean-from-rear",
    };
    return editable.count(key) > 0;
}
