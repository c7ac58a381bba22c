// Joining a WiFi network. A secured network takes a passphrase of 8 to 63
// characters; any other length the printer refuses, or tries and fails with,
// only after it has already left the network it was on. The list of
// networks does not say which are secured: an empty password means the user
// joins an open network, any other password must fit the passphrase rule.
#pragma once

#include "prepared.h"

#include <QStringList>

#include <optional>
#include <string>

struct WifiJoinInput {
    std::string network; // the SSID's bytes
    // The password as typed; none when the user gave nothing at all (standard
    // input that ended before a line), which is not the empty password.
    std::optional<std::string> password;
    bool hidden = false; // a network that does not announce itself
    std::optional<bool> secured; // when known; unknown: a non-empty password means secured
    std::optional<QStringList> lastScan; // network names of the last scan; none: no scan read
    std::optional<std::string> joined; // the network the printer is on; empty: none; none: not known
};

struct WifiJoinRequest {
    std::string order; // the "wifi-network" value: hex SSID, hex password[, hex "hidden"]
};

// Warns when the network is not in the last scan (a hidden join never is):
// the printer leaves its current network before it looks for the new one.
// Warns too when the printer is on a network: it leaves that one first, and
// a join that fails leaves it on none.
Prepared<WifiJoinRequest> prepareWifiJoin(const WifiJoinInput& input);

// Leaving the network the printer is on (`joined`, empty when none): the
// order, with a warning that the printer is then on no WiFi network.
Prepared<WifiJoinRequest> prepareWifiLeave(const std::string& joined);
