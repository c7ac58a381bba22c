// What the printer makes of a system software image it is sent: a size, a
// checksum and the version it will report once the image is installed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace printersim {

// An image names its version with this marker followed by the version text
// (letters, digits, '.', '-', '_'; at most MaxVersionLength characters).
constexpr const char* VersionMarker = "id-version-system=";
constexpr std::size_t MaxVersionLength = 32;

// The version text after the first VersionMarker in the image; empty when the
// image holds no marker or nothing usable follows it.
std::string versionInImage(const std::uint8_t* data, std::size_t size);

// The version after `current` when the image names none: the number that ends
// the text counts up ("1.4.12" -> "1.4.13", "2.0rc3" -> "2.0rc4"); a text
// that does not end in a digit gets ".1" appended; an empty text becomes "1".
std::string nextVersion(const std::string& current);

// CRC-32 as ZIP and zlib compute it.
std::uint32_t imageChecksum(const std::uint8_t* data, std::size_t size);

} // namespace printersim
