#include "crc32.h"

#include <array>

namespace Kestrum {

namespace {

constexpr std::uint32_t Polynomial = 0x04C11DB7u;

using Table = std::array<std::uint32_t, 256>;

constexpr Table makeTable()
{
    Table table {};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t value = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 0x80000000u) ? (value << 1) ^ Polynomial : value << 1;
        table[i] = value;
    }
    return table;
}

// Slice k maps a byte to its contribution after k further zero bytes, so
// eight bytes are folded into the register with eight independent look-ups.
constexpr std::array<Table, 8> makeSlices()
{
    std::array<Table, 8> slices {};
    slices[0] = makeTable();
    for (std::size_t k = 1; k < slices.size(); ++k)
        for (std::size_t i = 0; i < 256; ++i) {
            const std::uint32_t previous = slices[k - 1][i];
            slices[k][i] = (previous << 8) ^ slices[0][previous >> 24];
        }
    return slices;
}

constexpr std::array<Table, 8> Slices = makeSlices();
constexpr const Table& Bytewise = Slices[0];

std::uint32_t bigEndian32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// Below this length the set-up of the folding path costs more than it saves.
constexpr std::size_t FoldingThreshold = 256;

using UpdateFunction = std::uint32_t (*)(std::uint32_t, const std::uint8_t*, std::size_t);

// Chosen on first use rather than during static initialisation, so that a
// checksum computed by another static initialiser is never left without one.
UpdateFunction largeUpdate()
{
    static const UpdateFunction chosen = Crc32::hasWideCarrylessMultiply() ? &Crc32::updateWide
        : Crc32::hasCarrylessMultiply()                                    ? &Crc32::updateFolded
                                                                           : &Crc32::updateSliced;
    return chosen;
}

} // namespace

std::uint32_t Crc32::updateBytewise(std::uint32_t reg, const std::uint8_t* data, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        reg = (reg << 8) ^ Bytewise[(reg >> 24) ^ data[i]];
    return reg;
}

std::uint32_t Crc32::updateSliced(std::uint32_t reg, const std::uint8_t* data, std::size_t count)
{
    while (count >= 8) {
        reg ^= bigEndian32(data);
        reg = Slices[7][reg >> 24] ^ Slices[6][(reg >> 16) & 0xFF] ^ Slices[5][(reg >> 8) & 0xFF]
            ^ Slices[4][reg & 0xFF] ^ Slices[3][data[4]] ^ Slices[2][data[5]] ^ Slices[1][data[6]]
            ^ Slices[0][data[7]];
        data += 8;
        count -= 8;
    }
    return updateBytewise(reg, data, count);
}

void Crc32::update(const void* data, std::size_t count)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (count == 1)
        reg = (reg << 8) ^ Bytewise[(reg >> 24) ^ bytes[0]];
    else if (count < FoldingThreshold)
        reg = updateSliced(reg, bytes, count);
    else
        reg = largeUpdate()(reg, bytes, count);
}

void Crc32::copy(void* destination, const void* source, std::size_t count)
{
    reg = updateCopying(
        reg, static_cast<std::uint8_t*>(destination), static_cast<const std::uint8_t*>(source), count);
}

} // namespace Kestrum
