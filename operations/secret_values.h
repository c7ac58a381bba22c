// Secrets never leave a front end in clear: WiFi passwords travel inside the
// "wifi-network" join order (hex SSID, hex password, ...), and any setting
// whose name says it holds a password or key is hidden whole.
#pragma once

#include <string>

constexpr const char* SecretMask = "********";

// True for a name (a setting, an XML attribute) that says it holds a password or key.
bool namesSecret(const std::string& name);

// True for settings whose values (or parts of them) are secret.
bool isSecretKey(const std::string& key);

// The value as it may be shown or saved: for "wifi-network" everything after
// the SSID (password and flags) is masked; other secret keys are masked whole.
std::string maskSecretValue(const std::string& key, const std::string& value);

// A frame text that could not be parsed may still carry a secret.
bool mayHoldSecret(const std::string& text);
