/*
 * Renders single card sides in memory and compares chosen pixels. Jobs are put together by hand
 * instead of decoded, so a failure here points at the rendering. Colour planes hold one byte of
 * ink density per pixel, the black plane one bit per pixel with each row starting a new byte.
 * Besides pixels, the tests read the text keys that the renderer stores in the image.
 */
#include "card_renderer.h"

#include <gtest/gtest.h>

namespace printersim {
namespace {

PanelPlane plane(char name, int width, int height, std::vector<std::uint8_t> bytes, int resolution = 300)
{
    PanelPlane plane;
    plane.name = name;
    plane.width = width;
    plane.height = height;
    plane.resolution = resolution;
    plane.bytes = std::move(bytes);
    return plane;
}

CardJob jobOf(int width, int height, CardSideJob side)
{
    CardJob job;
    job.imageWidth = width;
    job.imageHeight = height;
    job.sides.push_back(std::move(side));
    return job;
}

struct Pixel {
    int x;
    int y;
    QRgb colour;
};

void expectPixels(const QImage& image, const std::vector<Pixel>& pixels)
{
    // Going through QColor leaves alpha out of the comparison, since a QColor made from a QRgb is
    // taken as opaque.
    for (const Pixel& pixel : pixels) {
        EXPECT_EQ(QColor(image.pixel(pixel.x, pixel.y)), QColor(pixel.colour))
            << "at " << pixel.x << ", " << pixel.y;
    }
}

// 2 x 2 pixels: full cyan, full yellow, half magenta, and black from the k panel.
CardJob tinyJob()
{
    // Planes run row by row, so index 1 is pixel (1, 0) and index 2 is (0, 1). In the black plane
    // 0x00 is the top row and 0x40 the bottom one, whose second bit is pixel (1, 1).
    CardSideJob side;
    side.panels.push_back(plane('y', 2, 2, { 0, 255, 0, 0 }));
    side.panels.push_back(plane('m', 2, 2, { 0, 0, 128, 0 }));
    side.panels.push_back(plane('c', 2, 2, { 255, 0, 0, 255 }));
    side.panels.push_back(plane('k', 2, 2, { 0x00, 0x40 }));
    return jobOf(2, 2, side);
}

TEST(CardRenderer, InkDensitiesBecomeTheirComplementColours)
{
    const CardJob job = tinyJob();
    const QImage image = renderCardSide(job, job.sides[0]);
    // Each ink takes its density away from one channel: magenta 128 leaves 255 - 128 = 127 of
    // green.
    ASSERT_EQ(image.size(), QSize(2, 2));
    // (1, 1) has full cyan under the black bit: black prints over the colour.
    expectPixels(image,
        { { 0, 0, qRgb(0, 255, 255) }, { 1, 0, qRgb(255, 255, 0) }, { 0, 1, qRgb(255, 127, 255) },
            { 1, 1, qRgb(0, 0, 0) } });
    EXPECT_EQ(image.text(OvercoatTextKey), "no");
    EXPECT_EQ(image.text(PanelsTextKey), "ymck");
}

// The 2 x 1 card becomes 4 x 2, so yellow pixel 0 covers columns 0 and 1 in both rows. The black
// bit replaces only (1, 0); its three neighbours in that block stay yellow.
TEST(CardRenderer, BlackAt600DpiDoublesTheImageAndKeepsItsOwnPixels)
{
    CardSideJob side;
    side.panels.push_back(plane('y', 2, 1, { 255, 0 }));
    // 4 x 2 black pixels; only (1, 0) is set, a pixel a 300 DPI picture could not show alone.
    side.panels.push_back(plane('k', 4, 2, { 0x40, 0x00 }, 600));
    const CardJob job = jobOf(2, 1, side);
    const QImage image = renderCardSide(job, job.sides[0]);
    ASSERT_EQ(image.size(), QSize(4, 2));
    expectPixels(image,
        { { 0, 0, qRgb(255, 255, 0) }, { 1, 0, qRgb(0, 0, 0) }, { 0, 1, qRgb(255, 255, 0) },
            { 1, 1, qRgb(255, 255, 0) }, { 2, 0, qRgb(255, 255, 255) }, { 3, 1, qRgb(255, 255, 255) } });
}

TEST(CardRenderer, SideWithoutPanelsIsBlankCard)
{
    const CardJob job = jobOf(3, 2, CardSideJob {});
    const QImage image = renderCardSide(job, job.sides[0]);
    expectPixels(image, { { 0, 0, qRgb(255, 255, 255) }, { 2, 1, qRgb(255, 255, 255) } });
}

TEST(CardRenderer, OvercoatIsMarkedAndTheWatermarkShowsThrough)
{
    CardSideJob side;
    // The overcoat has a size but no bytes, so it must not be read like an ink plane.
    side.panels.push_back(plane('o', 2, 2, {}));
    side.glintmarkSlot = 2;
    const CardJob job = jobOf(2, 2, side);
    QImage watermark(2, 2, QImage::Format_RGB32);
    watermark.fill(Qt::black);

    const QImage marked = renderCardSide(job, job.sides[0], watermark);
    EXPECT_EQ(marked.text(OvercoatTextKey), "yes");
    EXPECT_EQ(marked.text(GlintmarkTextKey), "2");
    // The card is white, so red and blue both drop from 255 by the watermark's share; checking
    // opposite corners shows that it covers the card.
    const int expected = qRound(255 * (1 - WatermarkOpacity));
    EXPECT_NEAR(qRed(marked.pixel(0, 0)), expected, 2);
    EXPECT_NEAR(qBlue(marked.pixel(1, 1)), expected, 2);

    // An empty slot leaves the card as the panels made it.
    const QImage plain = renderCardSide(job, job.sides[0], QImage());
    EXPECT_EQ(QColor(plain.pixel(0, 0)), QColor(Qt::white));
}

TEST(CardRenderer, FileNamesCountCardsAndSides)
{
    EXPECT_EQ(cardSideFileName(1, 0), "card-0001-side0.png");
    // Four digits are a minimum width: a fifth digit is kept, not cut off.
    EXPECT_EQ(cardSideFileName(12345, 1), "card-12345-side1.png");
}

} // namespace
} // namespace printersim
