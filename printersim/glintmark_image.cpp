/*
 * Decodes stored JPEG watermarks with Qt and renders them as PNG previews. decodeWatermark checks
 * the leading bytes, then the size, and only then decodes the pixels; watermarkPreviewPng builds
 * on it.
 */
#include "glintmark_image.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <limits>

namespace printersim {

namespace {

// Nothing is copied, so the vector must outlive the result and stay unchanged.
QByteArray borrowBytes(const std::vector<std::uint8_t>& bytes)
{
    return QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
}

bool startsLikeJpeg(const std::vector<std::uint8_t>& bytes)
{
    // Start of image followed by the next marker.
    return bytes.size() >= 4 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

void setError(std::string* error, const char* text)
{
    if (error)
        *error = text;
}

} // namespace

QImage decodeWatermark(const std::vector<std::uint8_t>& bytes, std::string* error)
{
    // The upper bound keeps the int conversion in borrowBytes from overflowing.
    if (!startsLikeJpeg(bytes) || bytes.size() > std::size_t(std::numeric_limits<int>::max())) {
        setError(error, "The data is not a JPEG (JFIF) picture.");
        return QImage();
    }
    QByteArray data = borrowBytes(bytes);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    // Taken from the header without decoding, so an oversize picture is refused before its pixels
    // are allocated. A side of exactly 4096 still passes.
    const QSize size = reader.size();
    if (!size.isValid()) {
        setError(error, "The JPEG picture cannot be read.");
        return QImage();
    }
    if (size.width() > MaxWatermarkDimension || size.height() > MaxWatermarkDimension) {
        setError(error, "The JPEG picture is larger than 4096 x 4096 pixels.");
        return QImage();
    }
    QImage image = reader.read();
    if (image.isNull())
        setError(error, "The JPEG picture cannot be read.");
    // Null when decoding failed, for instance on damaged data behind a good header.
    return image;
}

std::vector<std::uint8_t> watermarkPreviewPng(const std::vector<std::uint8_t>& storedJfif)
{
    QImage picture;
    if (!storedJfif.empty())
        picture = decodeWatermark(storedJfif);
    // Covers an empty slot as well as stored bytes that do not decode; both give the white card.
    if (picture.isNull()) {
        picture = QImage(BlankPreviewWidth, BlankPreviewHeight, QImage::Format_RGB32);
        picture.fill(Qt::white);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG"))
        return {};
    return std::vector<std::uint8_t>(png.begin(), png.end());
}

} // namespace printersim
