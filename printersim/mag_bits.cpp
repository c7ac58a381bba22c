/*
 * Converts between track bits and packed bytes, with bit i in byte i / 8 under the mask 0x80 >> (i
 * % 8).
 */
#include "mag_bits.h"

namespace printersim {

void appendPackedTrack(const std::vector<bool>& track, std::vector<std::uint8_t>& out)
{
    const std::size_t start = out.size();
    // New bytes start as zero, so only set bits need writing: 10 bits add 2 bytes, and bit 9 is
    // 0x40 in the second.
    out.resize(start + packedTrackBytes(track.size()), 0);
    for (std::size_t i = 0; i < track.size(); ++i) {
        if (track[i])
            out[start + i / 8] |= std::uint8_t(0x80u >> (i % 8));
    }
}

std::vector<bool> unpackTrack(const std::uint8_t* data, std::size_t bits)
{
    std::vector<bool> track(bits);
    for (std::size_t i = 0; i < bits; ++i)
        track[i] = (data[i / 8] & (0x80u >> (i % 8))) != 0;
    return track;
}

} // namespace printersim
