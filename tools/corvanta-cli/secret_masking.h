// Secrets never leave the tool in clear: WiFi passwords travel inside the
// "wifi-network" join order (hex SSID, hex password, ...), and any setting
// whose name says it holds a password or key is hidden whole.
#pragma once

#include <pugixml.hpp>

#include <string>

constexpr const char* SecretMask = "********";

// True for settings whose values (or parts of them) are secret.
bool isSecretKey(const std::string& key);

// The value as it may be shown: for "wifi-network" everything after the
// SSID (password and flags) is masked; other secret keys are masked whole.
std::string maskSecretValue(const std::string& key, const std::string& value);

// Masks, in place, the text of every element whose id attribute or name is a
// secret key, and every attribute whose name is one.
void maskSecrets(pugi::xml_node node);

// A frame text that could not be parsed may still carry a secret.
bool mayHoldSecret(const std::string& text);
