#include "crc32.h"

#include <veracomms/veracomms.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace Kestrum {
namespace {

using Update = std::uint32_t (*)(std::uint32_t, const std::uint8_t*, std::size_t);

struct Path {
    const char* name;
    Update update;
};

class Crc32Paths : public ::testing::TestWithParam<Path> { };

// Every length up to a few thousand bytes covers the folding set-up, the
// four-lane loop, the single-block loop and every tail length; the offsets
// cover unaligned starts; the registers cover chained updates.
TEST_P(Crc32Paths, MatchTheByteWiseLoop)
{
    std::mt19937 random(12345);
    std::vector<std::uint8_t> data(3100 + 16);
    for (auto& byte : data)
        byte = static_cast<std::uint8_t>(random());
    const std::uint32_t registers[] = { 0xFFFFFFFFu, 0x00000000u, 0x8BADF00Du };

    for (std::size_t offset : { 0u, 1u, 3u, 7u, 13u })
        for (std::size_t length = 0; length <= 3000; ++length)
            for (std::uint32_t reg : registers) {
                const std::uint8_t* start = data.data() + offset;
                ASSERT_EQ(GetParam().update(reg, start, length), Crc32::updateBytewise(reg, start, length))
                    << "length " << length << " offset " << offset << " register " << reg;
            }
}

// Long messages: every length through the wide path's set-up and first
// rounds, then lengths spread up to 70000 (and around 64 KiB) so that each
// path runs many rounds and ends on every tail; starts at odd addresses.
// The reference for each length is the byte-wise register carried on from
// the previous length.
TEST_P(Crc32Paths, MatchTheByteWiseLoopOnLongMessages)
{
    if (GetParam().update == &Crc32::updateWide && !Crc32::hasWideCarrylessMultiply())
        GTEST_SKIP() << "this processor has no 512-bit carry-less multiplication";
    if (GetParam().update == &Crc32::updateFolded && !Crc32::hasCarrylessMultiply())
        GTEST_SKIP() << "this processor has no carry-less multiplication";
    constexpr std::size_t Longest = 70000;
    std::mt19937 random(4711);
    std::vector<std::uint8_t> data(Longest + 16);
    for (auto& byte : data)
        byte = static_cast<std::uint8_t>(random());

    for (std::size_t offset : { 1u, 3u, 7u }) {
        const std::uint8_t* start = data.data() + offset;
        std::uint32_t reference = 0xFFFFFFFFu;
        for (std::size_t length = 0; length <= Longest; ++length) {
            if (length > 0)
                reference = Crc32::updateBytewise(reference, start + length - 1, 1);
            const bool checked = length <= 4096 || length % 37 == 0 || (length >= 65520 && length <= 65552)
                || length >= Longest - 16;
            if (!checked)
                continue;
            ASSERT_EQ(GetParam().update(0xFFFFFFFFu, start, length), reference)
                << "length " << length << " offset " << offset;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Implementations, Crc32Paths,
    ::testing::Values(Path { "Sliced", &Crc32::updateSliced }, Path { "Folded", &Crc32::updateFolded },
        Path { "Wide", &Crc32::updateWide }),
    [](const ::testing::TestParamInfo<Path>& info) { return std::string(info.param.name); });

// Copying while checksumming gives the same checksum as checksumming alone,
// and the same bytes as a copy, for every length through the folding loops
// and at odd addresses on both sides.
TEST(Crc32, CopyingChecksumsAndCopies)
{
    std::mt19937 random(99);
    std::vector<std::uint8_t> source(5000 + 16);
    for (auto& byte : source)
        byte = static_cast<std::uint8_t>(random());
    std::vector<std::uint8_t> target(source.size() + 32);
    for (std::size_t offset : { 0u, 1u, 5u })
        for (std::size_t length = 0; length <= 5000; length += length < 600 ? 1 : 97) {
            std::fill(target.begin(), target.end(), std::uint8_t(0xEE));
            Crc32 copied;
            copied.copy(target.data() + offset + 3, source.data() + offset, length);
            Crc32 read;
            read.update(source.data() + offset, length);
            ASSERT_EQ(copied.value(), read.value()) << "length " << length << " offset " << offset;
            ASSERT_TRUE(std::equal(
                source.begin() + offset, source.begin() + offset + length, target.begin() + offset + 3))
                << "length " << length << " offset " << offset;
            ASSERT_EQ(target[offset + 3 + length], 0xEE) << "wrote past the end";
        }
}

TEST(Crc32, PiecewiseUpdatesEqualOneUpdate)
{
    std::vector<std::uint8_t> data(100000);
    std::mt19937 random(7);
    for (auto& byte : data)
        byte = static_cast<std::uint8_t>(random());
    Crc32 whole;
    whole.update(data.data(), data.size());
    Crc32 pieces;
    std::size_t done = 0;
    for (std::size_t piece : { 1u, 255u, 256u, 4099u, 1u, 70000u })
        if (done + piece <= data.size()) {
            pieces.update(data.data() + done, piece);
            done += piece;
        }
    pieces.update(data.data() + done, data.size() - done);
    EXPECT_EQ(pieces.value(), whole.value());
    EXPECT_EQ(whole.value(), ~Crc32::updateBytewise(0xFFFFFFFFu, data.data(), data.size()));
}

// The public function: the catalogue's values, the class's value on every
// path, and a checksum carried on from one call to the next.
TEST(PublicCrc32, MatchesTheFrameChecksumAndContinuesAcrossCalls)
{
    EXPECT_EQ(crc32("123456789", 9), 0xFC891918u);
    EXPECT_EQ(crc32("", 0), 0u);
    EXPECT_EQ(crc32(nullptr, 0, 0x12345678u), 0x12345678u) << "no bytes leave a checksum as it was";
    std::vector<std::uint8_t> data(100000);
    std::mt19937 random(11);
    for (auto& byte : data)
        byte = static_cast<std::uint8_t>(random());
    for (const std::size_t split : { std::size_t { 0 }, std::size_t { 1 }, std::size_t { 300 }, data.size() }) {
        SCOPED_TRACE(split);
        const std::size_t length = std::min(data.size(), split + 4099);
        Crc32 reference;
        reference.update(data.data(), length);
        EXPECT_EQ(crc32(data.data() + split, length - split, crc32(data.data(), split)), reference.value());
    }
}

} // namespace
} // namespace Kestrum
