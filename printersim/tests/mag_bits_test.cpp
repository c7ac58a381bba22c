/*
 * Checks the packing of magnetic track bits into bytes, first against a hand-worked example and
 * then by packing and unpacking tracks of several lengths. Packing appends to a byte vector, while
 * unpacking needs the bit count, since padding zeros look like data.
 */
#include "mag_bits.h"

#include <gtest/gtest.h>

namespace printersim {
namespace {

std::vector<bool> alternating(std::size_t bits)
{
    // Gives 0, 1, 0, 0, 1 over and over. A period of five does not divide eight, so neighbouring
    // bytes differ and swapped bytes or bits show up.
    std::vector<bool> track(bits);
    for (std::size_t i = 0; i < bits; ++i)
        track[i] = (i * 7 + 3) % 5 < 2;
    return track;
}

TEST(MagBits, PacksMostSignificantBitFirstAndPadsWithZeros)
{
    std::vector<std::uint8_t> out { 0xEE }; // bytes already there stay
    // The first eight bits, 10110001, make 0xB1. The remaining 11 is padded to 11000000, which is
    // 0xC0.
    appendPackedTrack({ 1, 0, 1, 1, 0, 0, 0, 1, 1, 1 }, out);
    EXPECT_EQ(out, (std::vector<std::uint8_t> { 0xEE, 0xB1, 0xC0 }));
}

class MagBitsRoundTrip : public ::testing::TestWithParam<std::size_t> { };

TEST_P(MagBitsRoundTrip, UnpacksWhatWasPacked)
{
    const std::vector<bool> track = alternating(GetParam());
    std::vector<std::uint8_t> packed;
    appendPackedTrack(track, packed);
    // Rounds up to whole bytes: 37 bits take 5, 76 take 10, 799 take 100 and none take 0.
    EXPECT_EQ(packed.size(), (GetParam() + 7) / 8);
    EXPECT_EQ(unpackTrack(packed.data(), track.size()), track);
}

INSTANTIATE_TEST_SUITE_P(Lengths, MagBitsRoundTrip, ::testing::Values(0u, 1u, 8u, 37u, 76u, 799u));

} // namespace
} // namespace printersim
