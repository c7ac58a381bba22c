// Processors without a carry-less multiplication path use the table loop.
#include "crc32.h"

#include <cstring>

namespace Kestrum {

bool Crc32::hasCarrylessMultiply()
{
    return false;
}

std::uint32_t Crc32::updateCopying(
    std::uint32_t reg, std::uint8_t* destination, const std::uint8_t* source, std::size_t count)
{
    // Copying and checksumming are two separate passes here. memcpy requires that the two buffers
    // do not overlap.
    std::memcpy(destination, source, count);
    return updateSliced(reg, source, count);
}

bool Crc32::hasWideCarrylessMultiply()
{
    return false;
}

// Like updateFolded below, this continues from reg and sets no minimum length of its own, because
// everything goes to the table loop.
std::uint32_t Crc32::updateWide(std::uint32_t reg, const std::uint8_t* data, std::size_t count)
{
    return updateSliced(reg, data, count);
}

std::uint32_t Crc32::updateFolded(std::uint32_t reg, const std::uint8_t* data, std::size_t count)
{
    return updateSliced(reg, data, count);
}

} // namespace Kestrum
