/*
 * Checks how watermark bytes become a picture and how a picture becomes a PNG preview. Test images
 * are painted in one colour, encoded in memory and handed to decodeWatermark or
 * watermarkPreviewPng, so no image files are needed. Previews are decoded again before their size
 * and pixels are compared. Bytes that are not an acceptable JPEG must give a null image and an
 * error text, whereas an empty slot still has a preview.
 */
#include "glintmark_image.h"

#include <QBuffer>
#include <QByteArray>

#include <gtest/gtest.h>

namespace printersim {
namespace {

// The buffer writes straight into data, which is copied out afterwards. EXPECT_TRUE is used
// because the ASSERT macros cannot return from a function with a result.
std::vector<std::uint8_t> encoded(const QImage& image, const char* format)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return std::vector<std::uint8_t>(data.begin(), data.end());
}

QImage filled(int width, int height, Qt::GlobalColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

QImage fromPng(const std::vector<std::uint8_t>& png)
{
    return QImage::fromData(png.data(), int(png.size()), "PNG");
}

TEST(Watermark, DecodesAJpeg)
{
    // JPEG is lossy, so only the size is compared here, not the colour.
    const QImage image = decodeWatermark(encoded(filled(40, 20, Qt::red), "JPG"));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(40, 20));
}

struct RefusedImage {
    const char* name;
    std::vector<std::uint8_t> bytes;
};

class WatermarkRefusal : public ::testing::TestWithParam<RefusedImage> { };

TEST_P(WatermarkRefusal, IsNoWatermark)
{
    std::string error;
    EXPECT_TRUE(decodeWatermark(GetParam().bytes, &error).isNull());
    EXPECT_FALSE(error.empty());
}

std::vector<std::uint8_t> truncatedJpeg()
{
    std::vector<std::uint8_t> jpeg = encoded(filled(40, 20, Qt::red), "JPG");
    // Twelve bytes keep the start of the JPEG but cut it off before the frame header that holds
    // the width and height.
    jpeg.resize(12);
    return jpeg;
}

// Each row fails for a different reason. The last is a proper JPEG just one pixel wider than
// MaxWatermarkDimension, so the limit itself is what refuses it.
INSTANTIATE_TEST_SUITE_P(NotJpeg, WatermarkRefusal,
    ::testing::Values(RefusedImage { "Empty", {} },
        RefusedImage { "Png", encoded(filled(4, 4, Qt::red), "PNG") },
        RefusedImage { "Text", { 'J', 'F', 'I', 'F', ' ', 'n', 'o' } },
        RefusedImage { "HeaderOnly", truncatedJpeg() },
        RefusedImage { "WiderThanTheLimit", encoded(filled(MaxWatermarkDimension + 1, 2, Qt::red), "JPG") }),
    [](const ::testing::TestParamInfo<RefusedImage>& info) { return std::string(info.param.name); });

TEST(WatermarkPreview, IsThePictureAsPng)
{
    const QImage preview = fromPng(watermarkPreviewPng(encoded(filled(40, 20, Qt::blue), "JPG")));
    ASSERT_EQ(preview.size(), QSize(40, 20));
    const QColor middle = preview.pixelColor(20, 10);
    // The blue went through JPEG compression, so the channels get a tolerance of 15 steps from 0
    // and from 255.
    EXPECT_LT(middle.red(), 16);
    EXPECT_GT(middle.blue(), 239);
}

TEST(WatermarkPreview, EmptySlotIsAWhiteCard)
{
    const QImage preview = fromPng(watermarkPreviewPng({}));
    ASSERT_EQ(preview.size(), QSize(BlankPreviewWidth, BlankPreviewHeight));
    // Coordinates count from zero, so the last point is the bottom right corner; together with the
    // top left corner and an inner point it samples the whole card.
    for (const QPoint& point :
        { QPoint(0, 0), QPoint(500, 300), QPoint(BlankPreviewWidth - 1, BlankPreviewHeight - 1) })
        EXPECT_EQ(preview.pixelColor(point), QColor(Qt::white));
}

} // namespace
} // namespace printersim
