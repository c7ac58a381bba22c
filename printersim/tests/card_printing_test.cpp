/*
 * Prints decoded jobs into a temporary folder and looks at the files that result. The job goes
 * through the real decoder first, then printCards writes the pictures and fills a PrintedCards
 * with the count and file names; the tests read the PNG files back to check pixels and text keys.
 * A returned refusal means failure, so success is asserted with ASSERT_FALSE.
 */
#include "card_printing.h"

#include "card_renderer.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace printersim {
namespace {

// Two sides of 2 x 1 pixels: side 0 full yellow + overcoat with a watermark slot, side 1 black.
const char* const twoSidedJob
    = "<card><card-options><image-width>2</image-width><image-height>1</image-height>"
      "<copies>2</copies></card-options>"
      "<side-options side=\"0\"><panel-options panel=\"y\"><width>2</width>"
      "<height>1</height></panel-options><panel-options panel=\"o\"/>"
      "<glintcode-options><slot>2</slot></glintcode-options></side-options>"
      "<side-options side=\"1\"><panel-options panel=\"k\"><width>2</width>"
      "<height>1</height></panel-options></side-options></card>";

// A job that does not decode fails the test but still returns an empty CardJob, so the caller
// never dereferences an absent one.
CardJob decoded(const char* xml, const std::vector<std::uint8_t>& payload)
{
    pugi::xml_document document;
    document.load_string(xml);
    CardJobResult result = decodeCardJob(document.child("card"), payload);
    EXPECT_TRUE(result.job) << result.error;
    return result.job ? *result.job : CardJob {};
}

// Encodes the watermark picture in memory, so the test depends on no image file.
std::vector<std::uint8_t> blackJpeg()
{
    QImage image(16, 8, QImage::Format_RGB32);
    image.fill(Qt::black);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return std::vector<std::uint8_t>(data.begin(), data.end());
}

class CardPrinting : public ::testing::Test {
protected:
    std::string folder() const { return outputDir.path().toStdString(); }
    // The PNG's text chunks come back as the image's text keys.
    QImage read(const std::string& name) const
    {
        return QImage(outputDir.filePath(QString::fromStdString(name)));
    }

    // gtest builds a new fixture for each test, so every test starts with an empty folder and no
    // stored watermark; the folder is deleted with the fixture.
    QTemporaryDir outputDir;
    GlintmarkSlots glintmarks;
};

TEST_F(CardPrinting, WritesEverySideOfEveryCopy)
{
    glintmarks[2] = blackJpeg();
    PrintedCards printed;
    // The first two bytes are full yellow for side 0; the overcoat takes none. 0x80 is the black
    // row of side 1: its top bit prints pixel 0 and leaves pixel 1 white.
    const CardJob job = decoded(twoSidedJob, { 255, 255, 0x80 });
    // Numbering starts at 5, so two copies become cards 5 and 6, and two sides each make four
    // files.
    ASSERT_FALSE(printCards(job, folder(), 5, glintmarks, 4, printed));
    EXPECT_EQ(printed.cards, 2);
    ASSERT_EQ(printed.files.size(), 4u);
    for (const char* name :
        { "card-0005-side0.png", "card-0005-side1.png", "card-0006-side0.png", "card-0006-side1.png" })
        EXPECT_TRUE(QFile::exists(outputDir.filePath(name))) << name;

    const QImage front = read("card-0006-side0.png");
    ASSERT_EQ(front.size(), QSize(2, 1));
    // Yellow under a black watermark at a quarter strength.
    const QColor shaded = front.pixelColor(1, 0);
    // At a quarter strength 255 * 0.75 gives about 191. The margin of 3 allows for the loss in
    // JPEG encoding; blue stays near 0 because full yellow has already removed it.
    EXPECT_NEAR(shaded.red(), qRound(255 * (1 - WatermarkOpacity)), 3);
    EXPECT_LE(shaded.blue(), 3);
    EXPECT_EQ(front.text(OvercoatTextKey), "yes");
    EXPECT_EQ(front.text(GlintmarkTextKey), "2");

    const QImage back = read("card-0005-side1.png");
    EXPECT_EQ(back.pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(back.pixelColor(1, 0), QColor(Qt::white));
}

TEST_F(CardPrinting, EmptyWatermarkSlotPrintsWithoutWatermark)
{
    PrintedCards printed;
    ASSERT_FALSE(printCards(decoded(twoSidedJob, { 255, 255, 0x80 }), folder(), 1, glintmarks, 4, printed));
    // Slot 2 is within the count of 4 but holds no picture, so the yellow must come out exact and
    // the job is not refused.
    EXPECT_EQ(read("card-0001-side0.png").pixelColor(0, 0), QColor(255, 255, 0));
}

// The job asks for slot 2 while the printer has only 1. The empty folder shows that the check
// comes before the first file is written.
TEST_F(CardPrinting, WatermarkSlotBeyondTheCountIsRefusedBeforePrinting)
{
    PrintedCards printed;
    const RefusalOr refusal
        = printCards(decoded(twoSidedJob, { 255, 255, 0x80 }), folder(), 1, glintmarks, 1, printed);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->code, DataRefusalCode::GlintmarkSlotMissing);
    EXPECT_EQ(printed.cards, 0);
    EXPECT_TRUE(QDir(outputDir.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(CardPrinting, UnwritableFolderIsReported)
{
    PrintedCards printed;
    // The parent folder is missing too, so the picture cannot be written unless printCards created
    // folders, which this test rules out.
    const RefusalOr refusal = printCards(
        decoded(twoSidedJob, { 255, 255, 0x80 }), folder() + "/missing/deeper", 1, glintmarks, 4, printed);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->code, DataRefusalCode::CardOutputFailed);
    EXPECT_NE(refusal->detail.find("could not be written"), std::string::npos);
}

TEST_F(CardPrinting, MagneticOnlyCardsWriteNoPictures)
{
    PrintedCards printed;
    const CardJob job
        = decoded("<card><card-options><copies>3</copies></card-options><mag-options>"
                  "<track-options track=\"1\"><num-bits>8</num-bits></track-options></mag-options></card>",
            { 0xA5 });
    ASSERT_FALSE(printCards(job, folder(), 1, glintmarks, 4, printed));
    // Cards are counted by copies, not by pictures: three cards pass through though no side exists
    // to be drawn.
    EXPECT_EQ(printed.cards, 3);
    EXPECT_TRUE(printed.files.empty());
}

} // namespace
} // namespace printersim
