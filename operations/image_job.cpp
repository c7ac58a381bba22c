/*
 * Checks a print request, then turns the picture into panel bytes and option maps for a card job.
 * The constructor runs check and goes on to build only when that leaves problemText empty. For
 * colour and resin, build brings the picture to card size on white and hands the pixels to the
 * plane functions; the overcoat gets options alone. The option structures point at maps that are
 * members of the same object, so those maps are filled in place.
 */
#include "image_job.h"

#include <QCoreApplication>

namespace {

// Larger than any card the printers take (the longest is 1654 pixels at
// 300 DPI), small enough that a mistyped size cannot exhaust memory.
constexpr int MaxCardPixels = 4096;

QString text(const char* source)
{
    return QCoreApplication::translate("Worker", source);
}

std::string decimal(int value)
{
    return std::to_string(value);
}

} // namespace

namespace ImagePlanes {

QImage cardPixels(const QImage& source, int width, int height)
{
    // The aspect ratio is not kept: a 2000 x 1000 picture is squeezed to fill 1013 x 642.
    const QImage sized = source.size() == QSize(width, height)
        ? source
        : source.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Both branches return 32-bit pixels because the plane functions read scan lines as QRgb.
    if (!sized.hasAlphaChannel())
        return sized.convertToFormat(QImage::Format_RGB32);

    // Premultiplied components never exceed alpha, so adding the white that
    // shows through (255 - alpha) stays within a byte.
    const QImage premultiplied = sized.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage onWhite(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(premultiplied.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(onWhite.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb p = in[x];
            // Half-transparent red, alpha 128, is stored as (128, 0, 0); adding 127 gives the pink
            // (255, 127, 127).
            const int white = 255 - qAlpha(p);
            out[x] = qRgb(qRed(p) + white, qGreen(p) + white, qBlue(p) + white);
        }
    }
    return onWhite;
}

void colourPlanes(const QImage& pixels, std::vector<std::uint8_t>& yellow, std::vector<std::uint8_t>& magenta,
    std::vector<std::uint8_t>& cyan)
{
    const int width = pixels.width();
    const int height = pixels.height();
    const std::size_t count = std::size_t(width) * std::size_t(height);
    yellow.resize(count);
    magenta.resize(count);
    cyan.resize(count);
    std::size_t i = 0;
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < width; ++x, ++i) {
            const QRgb p = line[x];
            // Ink is the complement of light: pure red (255, 0, 0) gives full yellow and magenta
            // and no cyan.
            yellow[i] = std::uint8_t(255 - qBlue(p));
            magenta[i] = std::uint8_t(255 - qGreen(p));
            cyan[i] = std::uint8_t(255 - qRed(p));
        }
    }
}

std::vector<std::uint8_t> blackPlane(const QImage& pixels, int threshold)
{
    const int width = pixels.width();
    const int height = pixels.height();
    // Rounds up to whole bytes: 1013 pixels take 127 bytes, whose last 3 bits stay zero.
    const std::size_t rowBytes = (std::size_t(width) + 7) / 8;
    std::vector<std::uint8_t> plane(rowBytes * std::size_t(height), 0);
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        std::uint8_t* row = plane.data() + rowBytes * std::size_t(y);
        for (int x = 0; x < width; ++x) {
            const QRgb p = line[x];
            // Rec. 601 weights in eighths of a byte: 77 + 150 + 29 = 256.
            const int luminance = (77 * qRed(p) + 150 * qGreen(p) + 29 * qBlue(p)) >> 8;
            // The comparison is strict, so a grey of 128 stays blank at threshold 128. Pixel 10
            // sets bit 0x20 of byte 1: 10 >> 3 is 1 and 0x80 >> 2 is 0x20.
            if (luminance < threshold)
                row[x >> 3] |= std::uint8_t(0x80u >> (x & 7));
        }
    }
    return plane;
}

} // namespace ImagePlanes

ImageJob::ImageJob(const QImage& image, const ImageOptions& request)
{
    // A refused request leaves the options and planes unfilled, so problem() has to be read before
    // them.
    if (check(image, request))
        build(image, request);
}

bool ImageJob::check(const QImage& image, const ImageOptions& request)
{
    if (image.isNull())
        problemText = text("The picture to print is empty or couldn't be decoded.");
    else if (request.imageWidth < 1 || request.imageWidth > MaxCardPixels || request.imageHeight < 1
        || request.imageHeight > MaxCardPixels)
        problemText = text("%1 x %2 pixels is not a card size the printer can print.")
                          .arg(request.imageWidth)
                          .arg(request.imageHeight);
    else if (request.copies < 1)
        problemText = text("The number of copies must be at least 1 (it was %1).").arg(request.copies);
    else if (!request.colour && !request.resin && !request.overcoat)
        problemText = text("Nothing to print: choose colour, resin or overcoat.");
    else if (request.glintmarkSlot < 0)
        problemText = text("Glintmark slot %1 doesn't exist.").arg(request.glintmarkSlot);
    return problemText.isEmpty();
}

void ImageJob::build(const QImage& image, const ImageOptions& request)
{
    using namespace Kestrum;
    const int width = request.imageWidth;
    const int height = request.imageHeight;
    options.cardOptions = {
        { "image-width", decimal(width) },
        { "image-height", decimal(height) },
        { "copies", decimal(request.copies) },
    };

    QImage pixels;
    // With 600 DPI resin alone, or overcoat alone, the 300 DPI pixels stay null; no branch below
    // reads them then.
    if (request.colour || (request.resin && !request.highDpi))
        pixels = ImagePlanes::cardPixels(image, width, height);

    if (request.colour) {
        colourPanel = { { "width", decimal(width) }, { "height", decimal(height) }, { "resolution", "300" } };
        auto& side = planes.planes[0];
        ImagePlanes::colourPlanes(pixels, side[PanelY], side[PanelM], side[PanelC]);
        // The three dye panels share one map by address, so changing colourPanel changes all of
        // them.
        front.panelOptions[PanelY] = &colourPanel;
        front.panelOptions[PanelM] = &colourPanel;
        front.panelOptions[PanelC] = &colourPanel;
    }

    if (request.resin) {
        // A dark grey of 100 goes to resin when resin prints without colour (below 128) but stays
        // with the dyes in a colour print (not below 64).
        const int threshold
            = request.colour ? ImagePlanes::ResinWithColourThreshold : ImagePlanes::ResinOnlyThreshold;
        // At 600 DPI the resin panel has four dots per card pixel, so it is
        // taken from the picture at twice the size rather than by repeating
        // the 300 DPI bits: fine text keeps its edges.
        const int scale = request.highDpi ? 2 : 1;
        // At 600 DPI a 1013 x 642 card becomes 2026 x 1284 dots, scaled from the source picture
        // and not from pixels.
        const QImage resinPixels
            = request.highDpi ? ImagePlanes::cardPixels(image, width * scale, height * scale) : pixels;
        planes.planes[0][PanelK] = ImagePlanes::blackPlane(resinPixels, threshold);
        blackPanel = {
            { "width", decimal(width * scale) },
            { "height", decimal(height * scale) },
            { "resolution", request.highDpi ? "600" : "300" },
        };
        front.panelOptions[PanelK] = &blackPanel;
    }

    if (request.overcoat) {
        overcoatPanel = { { "width", decimal(width) }, { "height", decimal(height) } };
        front.panelOptions[PanelO] = &overcoatPanel;
        if (request.glintmarkSlot > 0) {
            glintcode = { { "slot", decimal(request.glintmarkSlot) } };
            front.glintcodeOptions = &glintcode;
        }
    }

    // Only index 0 is filled, so the job describes the front alone.
    options.sides[0] = &front;
}
