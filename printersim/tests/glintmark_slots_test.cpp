/*
 * Exercises storing, previewing and fetching pictures in numbered slots. The fixture holds the
 * slot store and builds the XML request naming a slot; the image bytes travel beside the request
 * as a separate argument. Store and preview return a RefusalOr that is false on success and
 * otherwise carries a code and a detail text. A refused request must leave both the store and the
 * preview output empty.
 */
#include "glintmark_slots.h"

#include <QBuffer>
#include <QByteArray>

#include <gtest/gtest.h>

namespace printersim {
namespace {

std::vector<std::uint8_t> encoded(int width, int height, const char* format)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return std::vector<std::uint8_t>(data.begin(), data.end());
}

class GlintmarkSlotsTest : public ::testing::Test {
protected:
    // The returned node is a handle into the document member. Each call resets that document, so a
    // node from an earlier call must not be used afterwards.
    pugi::xml_node request(const std::string& slot)
    {
        document.reset();
        pugi::xml_node node = document.append_child("update-glintmark");
        node.append_child("slot").text() = slot.c_str();
        return node;
    }

    pugi::xml_document document;
    GlintmarkSlots glintmarks;
};

TEST_F(GlintmarkSlotsTest, StoresAndPreviewsThePicture)
{
    const auto jfif = encoded(30, 12, "JPG");
    // Slot 4 of 4 is the highest one allowed, so this also covers the upper end of the range.
    EXPECT_FALSE(storeGlintmark(glintmarks, 4, request("4"), jfif));
    // The slot keeps the JPEG bytes exactly as they came; the conversion to PNG happens only for
    // the preview.
    EXPECT_EQ(glintmarks.at(4), jfif);

    std::vector<std::uint8_t> png;
    EXPECT_FALSE(previewGlintmark(glintmarks, 4, request("4"), png));
    const QImage preview = QImage::fromData(png.data(), int(png.size()), "PNG");
    EXPECT_EQ(preview.size(), QSize(30, 12));
    EXPECT_EQ(glintmarkPicture(glintmarks, 4).size(), QSize(30, 12));
}

TEST_F(GlintmarkSlotsTest, EmptySlotPreviewsBlank)
{
    std::vector<std::uint8_t> png;
    // Slot 2 exists but holds nothing. That is no refusal: the preview is white, while
    // glintmarkPicture reports the same slot as a null image.
    EXPECT_FALSE(previewGlintmark(glintmarks, 4, request("2"), png));
    const QImage preview = QImage::fromData(png.data(), int(png.size()), "PNG");
    EXPECT_EQ(preview.pixelColor(10, 10), QColor(Qt::white));
    EXPECT_TRUE(glintmarkPicture(glintmarks, 2).isNull());
}

// The slot is text, as in the request, so that a row can also hold something that is not a number.
struct Refusal {
    const char* name;
    std::string slot;
    int slotCount;
    std::vector<std::uint8_t> image;
    int code;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from the fixture.
class GlintmarkRefusal : public GlintmarkSlotsTest, public ::testing::WithParamInterface<Refusal> { };

TEST_P(GlintmarkRefusal, StoresNothingAndPreviewsNothing)
{
    const Refusal& refusal = GetParam();
    const RefusalOr stored
        = storeGlintmark(glintmarks, refusal.slotCount, request(refusal.slot), refusal.image);
    // The next lines dereference stored, so the test has to stop here if nothing was refused.
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->code, refusal.code) << stored->detail;
    EXPECT_FALSE(stored->detail.empty());
    EXPECT_TRUE(glintmarks.empty());
    // Only a bad slot can refuse a preview, since that request brings no picture. The image rows
    // name slot 1 of 4, which is valid, so they skip this part.
    if (refusal.code == DataRefusalCode::GlintmarkSlotMissing) {
        std::vector<std::uint8_t> png;
        const RefusalOr preview = previewGlintmark(glintmarks, refusal.slotCount, request(refusal.slot), png);
        ASSERT_TRUE(preview);
        EXPECT_EQ(preview->code, DataRefusalCode::GlintmarkSlotMissing);
        EXPECT_TRUE(png.empty());
    }
}

// The slot rows carry a good JPEG and the image rows a good slot, so each row has a single ground
// for refusal. Slots count from 1 up to and including the slot count, hence "0" and "5" fall just
// outside for a count of 4.
INSTANTIATE_TEST_SUITE_P(Refused, GlintmarkRefusal,
    ::testing::Values(
        Refusal { "SlotZero", "0", 4, encoded(8, 8, "JPG"), DataRefusalCode::GlintmarkSlotMissing },
        Refusal { "SlotBeyondCount", "5", 4, encoded(8, 8, "JPG"), DataRefusalCode::GlintmarkSlotMissing },
        Refusal { "SlotNegative", "-1", 4, encoded(8, 8, "JPG"), DataRefusalCode::GlintmarkSlotMissing },
        Refusal { "SlotNotANumber", "one", 4, encoded(8, 8, "JPG"), DataRefusalCode::GlintmarkSlotMissing },
        Refusal { "NoSlots", "1", 0, encoded(8, 8, "JPG"), DataRefusalCode::GlintmarkSlotMissing },
        Refusal { "PngPicture", "1", 4, encoded(8, 8, "PNG"), DataRefusalCode::GlintmarkImageRefused },
        Refusal { "NoPicture", "1", 4, {}, DataRefusalCode::GlintmarkImageRefused }),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// An empty or non-numeric setting counts as zero slots, and with zero slots even slot 1 is
// refused, as the NoSlots row shows.
TEST(GlintmarkSlotCount, ReadsTheSetting)
{
    EXPECT_EQ(glintmarkSlotCount("4"), 4);
    EXPECT_EQ(glintmarkSlotCount(""), 0);
    EXPECT_EQ(glintmarkSlotCount("four"), 0);
}

} // namespace
} // namespace printersim
