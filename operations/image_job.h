// Turns a picture and the print request's options into a card print job:
// option maps and panel planes laid out as docs/print-job-planes.md fixes,
// which is also what the simulated printer decodes.
#pragma once

#include "card_requests.h"

#include <veracomms/veracomms.h>

#include <QImage>
#include <QString>

#include <cstdint>
#include <vector>

namespace ImagePlanes {

// Below this luminance (0..255) a pixel prints with the black resin panel.
// Printing resin alone turns the whole picture into black and white, so the
// middle grey splits it; together with colour only near-black pixels (text,
// bar codes) go to resin and the dye panels keep the rest.
constexpr int ResinOnlyThreshold = 128;
constexpr int ResinWithColourThreshold = 64;

// The picture at exactly width x height, 32-bit, transparent parts on white
// (a card is white where nothing is printed).
QImage cardPixels(const QImage& source, int width, int height);

// Ink densities of the yellow, magenta and cyan panels, one byte per pixel.
void colourPlanes(const QImage& pixels, std::vector<std::uint8_t>& yellow, std::vector<std::uint8_t>& magenta,
    std::vector<std::uint8_t>& cyan);

// One bit per pixel, most significant bit first, rows padded to whole bytes;
// a set bit (resin) for every pixel darker than threshold.
std::vector<std::uint8_t> blackPlane(const QImage& pixels, int threshold);

} // namespace ImagePlanes

class ImageJob {
public:
    ImageJob(const QImage& image, const ImageOptions& options);
    ImageJob(const ImageJob&) = delete;
    ImageJob& operator=(const ImageJob&) = delete;

    // Empty when the job was built; otherwise why there is nothing to print.
    const QString& problem() const { return problemText; }

    // Point into this object: valid as long as it lives.
    const Kestrum::PrintOptions& printOptions() const { return options; }
    const Kestrum::ImageData& imageData() const { return planes; }

private:
    bool check(const QImage& image, const ImageOptions& request);
    void build(const QImage& image, const ImageOptions& request);

    Kestrum::KeyValStore colourPanel;
    Kestrum::KeyValStore blackPanel;
    Kestrum::KeyValStore overcoatPanel;
    Kestrum::KeyValStore glintcode;
    Kestrum::SideOptions front;
    Kestrum::PrintOptions options;
    Kestrum::ImageData planes;
    QString problemText;
};
