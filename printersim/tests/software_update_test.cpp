/*
 * Runs installSoftware on hand-built requests and images and checks the version, size and checksum
 * it reports. The version comes from the request if usable, else from the marker in the image,
 * else by counting up the current one. An empty image is refused.
 */
#include "software_update.h"

#include "software_image.h"

#include <gtest/gtest.h>

namespace printersim {
namespace {

struct UpdateCase {
    const char* name;
    const char* versionChild; // null: the request has none
    std::string image;
    const char* installedVersion;
};

class SoftwareInstall : public ::testing::TestWithParam<UpdateCase> { };

// The current version is 2.3.9 in every case. The result converts to false when nothing was
// refused.
TEST_P(SoftwareInstall, ReportsTheNewVersion)
{
    const UpdateCase& update = GetParam();
    pugi::xml_document document;
    pugi::xml_node request = document.append_child("update-software");
    if (update.versionChild)
        request.append_child("version").text() = update.versionChild;
    const std::vector<std::uint8_t> image(update.image.begin(), update.image.end());
    InstalledSoftware installed;
    EXPECT_FALSE(installSoftware(request, image, "2.3.9", installed));
    EXPECT_EQ(installed.version, update.installedVersion);
    EXPECT_EQ(installed.record.size, image.size());
    EXPECT_EQ(installed.record.crc32, imageChecksum(image.data(), image.size()));
}

// "5 0 1" is unusable, so the image's 4.0.0 counts. With no version anywhere, 2.3.9 becomes
// 2.3.10.
INSTANTIATE_TEST_SUITE_P(Images, SoftwareInstall,
    ::testing::Values(UpdateCase { "VersionInRequest", "5.0.1", "id-version-system=4.0.0", "5.0.1" },
        UpdateCase { "UnusableVersionInRequest", "5 0 1", "id-version-system=4.0.0", "4.0.0" },
        UpdateCase { "VersionInImage", nullptr, "\x01\x02id-version-system=4.0.0\x00", "4.0.0" },
        UpdateCase { "NoVersionAnywhere", nullptr, "firmware", "2.3.10" }),
    [](const ::testing::TestParamInfo<UpdateCase>& info) { return std::string(info.param.name); });

TEST(SoftwareInstall, EmptyImageIsRefused)
{
    pugi::xml_document document;
    InstalledSoftware installed;
    const RefusalOr refusal
        = installSoftware(document.append_child("update-software"), {}, "2.3.9", installed);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->code, DataRefusalCode::SoftwareImageRefused);
    // `installed` started out empty and must stay so: a refusal reports no version.
    EXPECT_TRUE(installed.version.empty());
}

} // namespace
} // namespace printersim
