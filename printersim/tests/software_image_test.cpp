/*
 * Checks the helpers that read a version out of raw image bytes, count a version up and compute an
 * image checksum. Tables of inputs and expected results drive the first two, and an empty string
 * stands for "no version found". The tests share no state.
 */
#include "software_image.h"

#include <gtest/gtest.h>

#include <string>

namespace printersim {
namespace {

// The literal is split after \x7f because the E that follows would be read as another hex digit.
const char markedImage[] = "\x7f"
                           "ELF\0\0id-version-system=4.2.17\0rest";

struct VersionCase {
    const char* name;
    std::string image;
    std::string version;
};

class VersionInImage : public ::testing::TestWithParam<VersionCase> { };

TEST_P(VersionInImage, FindsTheMarkedVersion)
{
    const std::string& image = GetParam().image;
    EXPECT_EQ(versionInImage(reinterpret_cast<const std::uint8_t*>(image.data()), image.size()),
        GetParam().version);
}

// The marked image holds zero bytes, so its length is given explicitly. A version may end with the
// image itself, while one of 40 digits is too long and counts as none.
INSTANTIATE_TEST_SUITE_P(Images, VersionInImage,
    ::testing::Values(VersionCase { "Marked", std::string(markedImage, sizeof markedImage - 1), "4.2.17" },
        VersionCase { "MarkedAtTheEnd", "xxid-version-system=5.0rc2", "5.0rc2" },
        VersionCase { "FirstMarkerCounts", "id-version-system=1.1 id-version-system=2.2", "1.1" },
        VersionCase { "NoMarker", "version 9.9.9", "" },
        VersionCase { "MarkerWithoutVersion", "id-version-system=\n", "" },
        VersionCase { "OverlongVersion", "id-version-system=" + std::string(40, '7'), "" },
        VersionCase { "Empty", "", "" }),
    [](const ::testing::TestParamInfo<VersionCase>& info) { return std::string(info.param.name); });

struct BumpCase {
    const char* current;
    const char* next;
};

class NextVersion : public ::testing::TestWithParam<BumpCase> { };

TEST_P(NextVersion, CountsUpTheTrailingNumber)
{
    EXPECT_EQ(nextVersion(GetParam().current), GetParam().next);
}

// Only the last number grows, so 1.9 becomes 1.10. Twenty nines exceed 64 bits and must still
// carry correctly. Without a trailing number, ".1" is appended.
INSTANTIATE_TEST_SUITE_P(Versions, NextVersion,
    ::testing::Values(BumpCase { "1.4.12", "1.4.13" }, BumpCase { "2.0rc3", "2.0rc4" },
        BumpCase { "1.9", "1.10" }, BumpCase { "3.99", "3.100" }, BumpCase { "7", "8" },
        BumpCase { "99999999999999999999", "100000000000000000000" }, BumpCase { "1.2beta", "1.2beta.1" },
        BumpCase { "", "1" }));

TEST(ImageChecksum, IsTheZipCrc)
{
    const std::string check = "123456789";
    // 0xCBF43926 is the well-known CRC-32 check value for these nine digits.
    EXPECT_EQ(imageChecksum(reinterpret_cast<const std::uint8_t*>(check.data()), check.size()), 0xCBF43926u);
    EXPECT_EQ(imageChecksum(nullptr, 0), 0u);
}

} // namespace
} // namespace printersim
