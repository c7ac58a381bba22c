/*
 * Decides by name alone what must be hidden, and cuts values down to what may be shown.
 * isSecretKey() and mayHoldSecret() both build on namesSecret(), so a word added to SecretWords
 * takes effect in masking and in the check of raw text alike.
 */
#include "secret_values.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace {

constexpr const char* WifiOrderKey = "wifi-network";

constexpr std::array<const char*, 5> SecretWords = { "password", "passphrase", "secret", "psk", "passwd" };

std::string lowerCase(std::string text)
{
    // tolower() is undefined for a negative char, hence the unsigned parameter.
    std::transform(text.begin(), text.end(), text.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

bool namesSecret(const std::string& name)
{
    const std::string lower = lowerCase(name);
    return std::any_of(SecretWords.begin(), SecretWords.end(),
        [&](const char* word) { return lower.find(word) != std::string::npos; });
}

bool isSecretKey(const std::string& key)
{
    return key == WifiOrderKey || namesSecret(key);
}

std::string maskSecretValue(const std::string& key, const std::string& value)
{
    if (!isSecretKey(key) || value.empty())
        return value;
    if (key == WifiOrderKey) {
        // The SSID before the first comma is no secret and tells which network was meant.
        const auto comma = value.find(',');
        // With nothing after the comma there is nothing to mask; "4f66,6f70" becomes
        // "4f66,********".
        if (comma == std::string::npos || comma + 1 == value.size())
            return value;
        return value.substr(0, comma + 1) + SecretMask;
    }
    return SecretMask;
}

bool mayHoldSecret(const std::string& text)
{
    return text.find(WifiOrderKey) != std::string::npos || namesSecret(text);
}
