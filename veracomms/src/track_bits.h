// Magnetic track bits on the wire: eight to a byte, most significant bit
// first, a last incomplete byte padded with zero bits. The card job packs
// them and the magnetic read unpacks them the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Kestrum {

inline std::size_t packedTrackSize(std::size_t bitCount)
{
    return (bitCount + 7) / 8;
}

inline std::vector<std::uint8_t> packTrackBits(const std::vector<bool>& bits)
{
    std::vector<std::uint8_t> bytes(packedTrackSize(bits.size()), 0);
    for (std::size_t i = 0; i < bits.size(); ++i)
        if (bits[i])
            bytes[i / 8] |= static_cast<std::uint8_t>(0x80u >> (i % 8));
    return bytes;
}

// bytes must hold packedTrackSize(bitCount) bytes.
inline std::vector<bool> unpackTrackBits(const std::uint8_t* bytes, std::size_t bitCount)
{
    std::vector<bool> bits(bitCount);
    for (std::size_t i = 0; i < bitCount; ++i)
        bits[i] = (bytes[i / 8] & (0x80u >> (i % 8))) != 0;
    return bits;
}

} // namespace Kestrum
