/*
 * Finds the version text in an image, derives a successor for a version, and computes an image's
 * checksum. The functions keep no state and do not call one another.
 */
#include "software_image.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <string_view>

namespace printersim {

namespace {

bool isVersionCharacter(unsigned char c)
{
    return std::isalnum(c) || c == '.' || c == '-' || c == '_';
}

} // namespace

std::string versionInImage(const std::uint8_t* data, std::size_t size)
{
    const std::string_view image(reinterpret_cast<const char*>(data), size);
    // The view carries its length, so zero bytes in the image do not end the search. Only the
    // first marker counts, even if nothing usable follows it.
    const std::size_t marker = image.find(VersionMarker);
    if (marker == std::string_view::npos)
        return {};
    std::size_t at = marker + std::strlen(VersionMarker);
    std::string version;
    // A text of 32 characters passes; a 33rd version character stops the loop and makes the check
    // below reject the whole text.
    while (at < image.size() && version.size() < MaxVersionLength
        && isVersionCharacter(static_cast<unsigned char>(image[at])))
        version += image[at++];
    // A version runs up to a separator; a longer run is no version text at all.
    if (at < image.size() && isVersionCharacter(static_cast<unsigned char>(image[at])))
        return {};
    return version;
}

std::string nextVersion(const std::string& current)
{
    if (current.empty())
        return "1";
    std::size_t digits = current.size();
    // Ends at the index where the trailing number starts: 4 for "1.4.12", which leaves "12".
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(current[digits - 1])))
        --digits;
    if (digits == current.size())
        return current + ".1";
    // Add one to the trailing decimal number as text, so that no length overflows.
    std::string number = current.substr(digits);
    std::size_t at = number.size();
    // Trailing nines become zeros and the digit before them goes up: "199" gives "200". If all are
    // nines, a 1 goes in front: "99" gives "100".
    while (at > 0 && number[at - 1] == '9')
        number[--at] = '0';
    if (at == 0)
        number.insert(number.begin(), '1');
    else
        ++number[at - 1];
    return current.substr(0, digits) + number;
}

std::uint32_t imageChecksum(const std::uint8_t* data, std::size_t size)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    while (size > 0) {
        // zlib takes the length as uInt, so a larger image is fed in pieces, with crc carried from
        // one to the next.
        const auto chunk = uInt(std::min<std::size_t>(size, std::numeric_limits<uInt>::max()));
        crc = crc32(crc, data, chunk);
        data += chunk;
        size -= chunk;
    }
    return std::uint32_t(crc);
}

} // namespace printersim
