/*
 * Prints in two passes: all sides are first rendered to PNG data in memory, then written out copy
 * by copy. A slot above the printer's range or a picture that cannot be made therefore ends the
 * job before a file exists. In the second pass the result grows as files and cards are finished,
 * so after a failed write it still tells what was produced.
 */
#include "card_printing.h"

#include "card_renderer.h"
#include "refusal.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>

namespace printersim {

namespace {

// An empty array stands for failure, for a null image as well as a failed encode.
QByteArray pngOf(const QImage& image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "PNG"))
        return {};
    return png;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

RefusalOr printCards(const CardJob& job, const std::string& outputDir, int firstCardNumber,
    const GlintmarkSlots& glintmarks, int slotCount, PrintedCards& printed)
{
    for (const CardSideJob& side : job.sides) {
        if (side.glintmarkSlot > slotCount)
            return makeRefusal(DataRefusalCode::GlintmarkSlotMissing, "Glintmark slot not available",
                "The print job asks for Glintmark slot " + std::to_string(side.glintmarkSlot)
                    + " but the printer has slots 1 to " + std::to_string(slotCount) + ".");
    }
    // With no side to draw, cards still pass through for the stripe: 3 copies count as 3 cards and
    // no files.
    if (job.sides.empty()) {
        printed.cards = job.encodesStripe ? job.copies : 0;
        return std::nullopt;
    }

    // Copies are the same picture: render each side once.
    std::vector<std::pair<int, QByteArray>> sidePngs;
    for (const CardSideJob& side : job.sides) {
        const QImage watermark
            = side.glintmarkSlot ? glintmarkPicture(glintmarks, side.glintmarkSlot) : QImage();
        const QByteArray png = pngOf(renderCardSide(job, side, watermark));
        if (png.isEmpty())
            return makeRefusal(DataRefusalCode::CardOutputFailed, "Card not printed",
                "The picture of side " + std::to_string(side.side) + " could not be made.");
        sidePngs.emplace_back(side.side, png);
    }
    const QDir folder(QString::fromStdString(outputDir));
    for (int copy = 0; copy < job.copies; ++copy) {
        for (const auto& [side, png] : sidePngs) {
            // With first card 7, two copies and sides 0 and 1, the order is 7/0, 7/1, 8/0, 8/1.
            const QString path
                = folder.filePath(QString::fromStdString(cardSideFileName(firstCardNumber + copy, side)));
            if (!writeFile(path, png))
                return makeRefusal(DataRefusalCode::CardOutputFailed, "Card not printed",
                    "The card picture " + path.toStdString()
                        + " could not be written. Check that the output folder exists and is writable.");
            printed.files.push_back(path.toStdString());
        }
        // Counted only once all its sides are written; a copy broken off midway leaves its files
        // listed but adds no card.
        ++printed.cards;
    }
    return std::nullopt;
}

} // namespace printersim
