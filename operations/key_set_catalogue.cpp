/*
 * Seeds the window's key sets with a fixed catalogue of keys and hands out the two lists of
 * limited keys. The page keys are written out in initialiseKeySets itself, while the limits map is
 * filled by walking limitTargets() and limitedTextKeys(), so a key added to either list gets its
 * limits entry without a change there. Both lists are built on their first call and returned by
 * reference to a static, which stays valid while the program runs.
 */
#include "key_set_catalogue.h"

#include <initializer_list>

namespace {

// emplace does nothing for a key that is already present, so a value stored earlier survives a
// second call and a key listed twice still gives one entry.
void addKeys(Kestrum::KeyValStore& map, std::initializer_list<const char*> keys)
{
    for (const char* key : keys)
        map.emplace(key, std::string());
}

} // namespace

void initialiseKeySets(KeySets& keySets)
{
    addKeys(keySets.identityMap,
        { "id-printer-serial", "id-module-serial", "id-main-board-serial", "id-printhead-serial",
            "id-sd-card-serial", "id-mag-encoder-serial", "sd-signature", "id-model-name",
            "id-capability-mag", "id-capability-duplex", "id-capability-chip", "id-capability-600dpi",
            "id-capability-wifi", "id-capability-web-ui", "id-manufacturer", "id-usb-vendor",
            "id-usb-product", "id-dealer-code", "id-project-code", "id-region", "id-grade", "ui-language" });
    addKeys(keySets.setupMap,
        { "delta-print-power", "delta-print-image-start", "print-transverse-offset", "delta-print-image-end",
            "contactless-offset", "print-duty-cycle-red", "print-duty-cycle-green", "print-duty-cycle-blue",
            "print-dye-current", "operation-eject-direction", "operation-eject-speed",
            "operation-eject-distance", "operation-reject-direction", "operation-reject-speed",
            "operation-reject-distance", "operation-watermark-slots", "operation-flip-direction" });
    addKeys(keySets.encodingMap, { "encoding-start", "encoding-zero-length" });
    // This key is in setupMap as well. The two entries are separate texts: storing a value in one
    // set leaves the other empty.
    addKeys(keySets.glintmarkMap, { "operation-watermark-slots" });
    addKeys(keySets.sensorsMap,
        { "sensor-adc-dye", "sensor-adc-current", "sensor-opto-enc-in", "sensor-opto-enc-out",
            "sensor-opto-cam", "sensor-opto-front", "sensor-opto-rear", "sensor-opto-flip", "sensor-opto-lid",
            "sensor-opto-mid", "sensor-position-dye", "sensor-printhead-temperature", "sensor-opto-hopper",
            "sensor-opto-exit", "id-board-type" });
    // The last key is also in identityMap, again as a separate entry. With its empty starting
    // value isFlagSet() answers false until "true" is stored in the set it is asked about.
    addKeys(keySets.networkMap,
        { "net-interfaces-list", "net-mac", "net-ip", "net-gateway", "net-subnet", "wifi-mac", "wifi-ip",
            "wifi-subnet", "wifi-network", "wifi-networks-list", "net-static-ip", "net-static-nameserver-1",
            "net-static-nameserver-2", "net-static-gateway", "net-static-subnet", "net-use-dhcp",
            "wifi-static-ip", "wifi-static-nameserver-1", "wifi-static-nameserver-2", "wifi-static-gateway",
            "wifi-static-subnet", "wifi-use-dhcp", "wifi-enable", "id-capability-wifi" });
    addKeys(keySets.softwareMap, { "id-version-system" });
    addKeys(keySets.statisticsMap,
        { "stats-total-cards", "stats-cards-on-printhead", "stats-cards-since-cleaned",
            "stats-cleaning-cycles-performed", "clean-cards-between-prompts", "clean-overdue",
            "operation-clean-from-rear" });
    addKeys(keySets.errorsMap, { "error" });
    // The 15 spin box keys and the 11 text keys do not overlap, so an empty limits map ends up
    // with 26 entries.
    for (const LimitTarget& target : limitTargets())
        keySets.limitsMap.emplace(target.key, Kestrum::SettingLimits {});
    for (const char* key : limitedTextKeys())
        keySets.limitsMap.emplace(key, Kestrum::SettingLimits {});
}

const std::vector<const char*>& limitedTextKeys()
{
    // Each key here also has its value entry in a page set: "ui-language" in identityMap, the
    // addresses in networkMap.
    static const std::vector<const char*> keys = { "ui-language", "net-static-ip", "net-static-nameserver-1",
        "net-static-nameserver-2", "net-static-gateway", "net-static-subnet", "wifi-static-ip",
        "wifi-static-nameserver-1", "wifi-static-nameserver-2", "wifi-static-gateway", "wifi-static-subnet" };
    return keys;
}

const std::vector<LimitTarget>& limitTargets()
{
    // The second column is plain text, so the compiler does not notice a misspelt or renamed spin
    // box. The first column must match a page set's key letter for letter: the first twelve are in
    // setupMap, the two encoding keys in encodingMap, the last in statisticsMap.
    static const std::vector<LimitTarget> targets = {
        { "delta-print-power", "printheadPowerSpinBox" },
        { "delta-print-image-start", "imageXSpinBox" },
        { "print-transverse-offset", "imageYSpinBox" },
        { "delta-print-image-end", "imageWSpinBox" },
        { "contactless-offset", "contactlessEncodingSpinBox" },
        { "operation-eject-direction", "ejectAngleSpinBox" },
        { "operation-eject-speed", "ejectSpeedSpinBox" },
        { "operation-eject-distance", "ejectDistanceSpinBox" },
        { "operation-reject-direction", "rejectAngleSpinBox" },
        { "operation-reject-speed", "rejectSpeedSpinBox" },
        { "operation-reject-distance", "rejectDistanceSpinBox" },
        { "operation-flip-direction", "flipAngleSpinBox" },
        { "encoding-start", "encodingStartSpinBox" },
        { "encoding-zero-length", "encodingZeroLengthSpinBox" },
        { "clean-cards-between-prompts", "cleanCardsBetweenPromptsSpinBox" },
    };
    return targets;
}
