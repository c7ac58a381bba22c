// The WiFi interface over time. A join or leave order written to
// "wifi-network" starts a sequence of states, reported in
// "wifi-connection-status" as "wlan0,<state>"; the joined network's SSID is
// reported hexadecimal-encoded in "wifi-network".
//
// Join: "disconnecting" (only when a network was joined; "wifi-network" still
// names it), then "scanning", "associating", "configuring" ("wifi-network"
// empty), then "ready" with the new network. A wrong password ends in
// "auth-failed", a network not in range (or hidden and not joined as hidden)
// in "not-found", WiFi switched off in "disabled", all without a network.
// Leave: "disconnecting", then "idle" with "wifi-network" empty.
// With wifiNeverReady a join stays "associating" for ever.
#pragma once

#include "printer_model.h"

#include <string>

namespace printersim {

// Orders as the program writes them: hex(ssid) "," hex(password) [ "," hex("hidden") ]
// joins; "," alone leaves; an empty value changes nothing. False (nothing
// started) when the order cannot be decoded.
bool startWifiOrder(PrinterModel& model, const std::string& order);

// Brings the WiFi settings up to the model's clock.
void advanceWifi(PrinterModel& model);

// Publishes the current network and the visible-network list in the settings.
void publishWifiSettings(PrinterModel& model);

std::string hexEncode(const std::string& bytes);
// False when the text has an odd length or a character that is no hex digit.
bool hexDecode(const std::string& text, std::string& bytes);

} // namespace printersim
