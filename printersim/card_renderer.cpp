/*
 * Composes one card side pixel by pixel from its ink planes, then lays the watermark over it and
 * attaches the text keys. The output grid follows the black plane, and colour planes are sampled
 * at the job's image size and repeated to fill it. A missing plane simply adds no ink, so a side
 * without panels comes out white.
 */
#include "card_renderer.h"

#include <QPainter>

#include <cstdio>

namespace printersim {

namespace {

std::uint8_t inkAt(const PanelPlane* plane, int x, int y)
{
    return plane ? plane->bytes[std::size_t(y) * std::size_t(plane->width) + std::size_t(x)] : 0;
}

bool blackAt(const PanelPlane* plane, int x, int y)
{
    if (!plane)
        return false;
    // Rows are padded to whole bytes, leftmost pixel in the highest bit: at width 10 a row takes 2
    // bytes, and x = 9 is bit 0x40 of the second.
    const std::size_t rowBytes = (std::size_t(plane->width) + 7) / 8;
    return (plane->bytes[std::size_t(y) * rowBytes + std::size_t(x) / 8] & (0x80u >> (x % 8))) != 0;
}

QString panelList(const CardSideJob& side)
{
    QString list;
    // The fixed order makes the text independent of the order in which the job lists its panels.
    for (char name : { 'y', 'm', 'c', 'k', 'o' }) {
        if (side.panel(name))
            list += QLatin1Char(name);
    }
    return list;
}

} // namespace

QImage renderCardSide(const CardJob& job, const CardSideJob& side, const QImage& watermark)
{
    const PanelPlane* yellow = side.panel('y');
    const PanelPlane* magenta = side.panel('m');
    const PanelPlane* cyan = side.panel('c');
    const PanelPlane* black = side.panel('k');
    // 600 gives 2, so output pixel 5 reads colour pixel 2.
    const int scale = black ? black->resolution / 300 : 1;
    const int width = job.imageWidth * scale;
    const int height = job.imageHeight * scale;

    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const int colourY = y / scale;
        for (int x = 0; x < width; ++x) {
            // Black covers whatever colour lies at the same spot.
            if (blackAt(black, x, y)) {
                line[x] = qRgb(0, 0, 0);
                continue;
            }
            const int colourX = x / scale;
            // Each ink takes away its complement: full cyan (255) leaves red at 0.
            line[x] = qRgb(255 - inkAt(cyan, colourX, colourY), 255 - inkAt(magenta, colourX, colourY),
                255 - inkAt(yellow, colourX, colourY));
        }
    }

    const bool overcoat = side.panel('o') != nullptr;
    if (overcoat && side.glintmarkSlot > 0 && !watermark.isNull()) {
        QPainter painter(&image);
        painter.setOpacity(WatermarkOpacity);
        painter.drawImage(QRect(0, 0, width, height), watermark.convertToFormat(QImage::Format_Grayscale8));
    }
    image.setText(QString::fromLatin1(PanelsTextKey), panelList(side));
    image.setText(
        QString::fromLatin1(OvercoatTextKey), overcoat ? QStringLiteral("yes") : QStringLiteral("no"));
    if (overcoat && side.glintmarkSlot > 0)
        image.setText(QString::fromLatin1(GlintmarkTextKey), QString::number(side.glintmarkSlot));
    return image;
}

std::string cardSideFileName(int cardNumber, int side)
{
    char name[48];
    // The padding is a minimum: card 12345 keeps all five digits. Two ints of 11 characters at
    // most still fit the buffer.
    std::snprintf(name, sizeof name, "card-%04d-side%d.png", cardNumber, side);
    return name;
}

} // namespace printersim
