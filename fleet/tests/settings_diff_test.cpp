/*
 * Compares two printers' stored settings and reads the version and models out of a software image,
 * checking both on small inputs written by hand. The comparison yields a list of differences
 * sorted into groups, from which settingsAlike() then judges whether the printers match. The label
 * tests run from a table and also check the model test built on the models read.
 */
#include "settings_diff.h"
#include "software_label.h"

#include <gtest/gtest.h>

using namespace std::string_literals;

namespace {

TEST(SettingsDiff, KeepsIdentityAndNetworkApartFromTheSettings)
{
    const Kestrum::KeyValStore first { { "delta-print-power", "2" }, { "encoding-start", "10" },
        { "id-printer-serial", "A1" }, { "net-static-ip", "10.0.0.5" }, { "ui-language", "en" } };
    const Kestrum::KeyValStore second { { "delta-print-power", "2" }, { "id-printer-serial", "B2" },
        { "net-static-ip", "10.0.0.6" }, { "ui-language", "de" }, { "wifi-enable", "true" } };
    const std::vector<SettingDifference> differences = diffSettings(first, second);
    // Six keys in total, of which delta-print-power is equal and left out. The indexes below rely
    // on the differences coming in key order.
    ASSERT_EQ(differences.size(), 5u);
    EXPECT_EQ(differences[0].key, "encoding-start");
    EXPECT_TRUE(differences[0].inFirst);
    EXPECT_FALSE(differences[0].inSecond);
    EXPECT_EQ(differences[1].group, SettingGroup::Identity);
    EXPECT_EQ(differences[2].group, SettingGroup::Network);
    EXPECT_EQ(differences[3].key, "ui-language");
    EXPECT_EQ(differences[3].first, "en");
    EXPECT_EQ(differences[3].second, "de");
    // This is wifi-enable: it counts as network although it lacks the "net-" prefix.
    EXPECT_EQ(differences[4].group, SettingGroup::Network);
    EXPECT_FALSE(differences[4].inFirst);
    // encoding-start and ui-language are neither identity nor network, and either is enough to
    // make the printers differ.
    EXPECT_FALSE(settingsAlike(differences));
}

TEST(SettingsDiff, PrintersAlikeButForIdentityAndNetwork)
{
    const std::vector<SettingDifference> differences
        = diffSettings({ { "id-printer-serial", "A1" }, { "net-mac", "aa" }, { "x", "1" } },
            { { "id-printer-serial", "B2" }, { "net-mac", "bb" }, { "x", "1" } });
    // Differences in identity and network are still listed; they just do not count against
    // likeness.
    EXPECT_EQ(differences.size(), 2u);
    EXPECT_TRUE(settingsAlike(differences));
    EXPECT_TRUE(diffSettings({ { "x", "1" } }, { { "x", "1" } }).empty());
}

struct LabelCase {
    const char* name;
    // A std::string, since the images hold NUL bytes at which a C string would end.
    std::string bytes;
    const char* version;
    std::vector<std::string> models;
};

class SoftwareLabelTest : public testing::TestWithParam<LabelCase> { };

TEST_P(SoftwareLabelTest, ReadsVersionAndModels)
{
    const LabelCase& c = GetParam();
    const SoftwareLabel label = readSoftwareLabel({ c.bytes.begin(), c.bytes.end() });
    EXPECT_EQ(label.version, c.version);
    EXPECT_EQ(label.models, c.models);
    // An image that names no model fits every printer. The shortcut of looking at the first model
    // works because no row names KV718 Duplex in a later place.
    EXPECT_EQ(label.fits("KV718 Duplex"), c.models.empty() || c.models.front() == "KV718 Duplex");
}

// The s suffix keeps the embedded NULs, and "\x7f" stands apart because the E and F after it would
// be read as more hex digits. The marker is found in the middle of other bytes, and a value ends
// at a NUL, a line break, a semicolon, a 0xff byte or the end of the image. A marker with nothing
// after it gives an empty version.
INSTANTIATE_TEST_SUITE_P(Labels, SoftwareLabelTest,
    testing::Values(LabelCase { "Unlabelled",
                        "\x7f"
                        "ELF\0\0rest"s,
                        "", {} },
        LabelCase { "VersionOnly", "xxid-version-system=5.0rc2\0"s, "5.0rc2", {} },
        LabelCase { "TwoModels",
            "id-model-name=KV718 Duplex\nid-model-name=KV300\0id-version-system=4.3.0\xff"s, "4.3.0",
            { "KV718 Duplex", "KV300" } },
        LabelCase { "OtherModel", "id-model-name=KV300;id-version-system=1"s, "1", { "KV300" } },
        LabelCase { "EmptyMarker", "id-version-system=\0"s, "", {} }),
    [](const testing::TestParamInfo<LabelCase>& info) { return info.param.name; });

} // namespace
