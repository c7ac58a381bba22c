// Magnetic track bits as they travel in a payload: eight to a byte, most
// significant bit first, the last byte of a track padded with zero bits, so
// that each track starts on a byte boundary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace printersim {

// The most bits one track may hold; the reader on the other side refuses more.
constexpr int MaxTrackBits = 799;

inline std::size_t packedTrackBytes(std::size_t bits)
{
    return (bits + 7) / 8;
}

// Appends the packed bits of `track` to `out`.
void appendPackedTrack(const std::vector<bool>& track, std::vector<std::uint8_t>& out);

// Reads `bits` bits starting at `data`, which must hold packedTrackBytes(bits) bytes.
std::vector<bool> unpackTrack(const std::uint8_t* data, std::size_t bits);

} // namespace printersim
