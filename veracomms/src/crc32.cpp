#include "crc32.h"

#include <array>

namespace Kestrum {

namespace {

constexpr std::uint32_t Polynomial = 0x04C11DB7u;

constexpr std::array<std::uint32_t, 256> makeTable()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t value = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 0x80000000u) ? (value << 1) ^ Polynomial : value << 1;
        table[i] = value;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> Table = makeTable();

} // namespace

std::uint32_t Crc32::updateBytewise(std::uint32_t reg, const std::uint8_t* data, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        reg = (reg << 8) ^ Table[(reg >> 24) ^ data[i]];
    return reg;
}

void Crc32::update(const void* data, std::size_t count)
{
    reg = updateBytewise(reg, static_cast<const std::uint8_t*>(data), count);
}

} // namespace Kestrum
