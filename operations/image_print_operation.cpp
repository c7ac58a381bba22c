/*
 * Prepares an image print in order of cost: the options are checked against what is known of the
 * printer, then the file is read, its stated dimensions are checked, and only then is the picture
 * decoded. The first failure ends the work with a translated sentence for the user. Success hands
 * back the decoded picture together with the options, unchanged.
 */
#include "image_print_operation.h"

#include "upload_file_check.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>

#include <algorithm>

namespace {

// Qt refuses to decode a picture whose pixels take more than its allocation
// limit (128 MiB by default, 33 million pixels of 4 bytes), below the pixel
// limit the refusal states. The limit is raised to fit that many pixels of
// the widest format a reader decodes into (16-bit RGBA, 8 bytes a pixel).
void allowPicturesUpToTheLimit(QImageReader& reader)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    constexpr qint64 widestPixelBytes = 8;
    constexpr qint64 mebibyte = 1024 * 1024;
    // Rounds up to whole MiB so that the limit doesn't fall short: 100 million pixels, for
    // example, would need 800,000,000 bytes, about 762.9 MiB, and give 763.
    constexpr int limitMiB = int((MaxImagePixels * widestPixelBytes + mebibyte - 1) / mebibyte);
    reader.setAllocationLimit(std::max(reader.allocationLimit(), limitMiB));
#else
    Q_UNUSED(reader) // Qt 5 sets no allocation limit
#endif
}

QString text(const char* source)
{
    return QCoreApplication::translate("ImagePrintOperation", source);
}

QString optionsProblem(const ImageOptions& options, const PrinterFacts& facts)
{
    if (options.copies < 1 || options.copies > MaxCopiesPerJob)
        return text("Copies: %1 is not a number of cards the printer takes in one job (1 to %2).")
            .arg(options.copies)
            .arg(MaxCopiesPerJob);
    if (options.glintmarkSlot < 0)
        return text("Glintmark slot %1 doesn't exist: choose a slot from 1 up, or none.")
            .arg(options.glintmarkSlot);
    // A slot count that isn't known lets the slot number through; a known one must be at least
    // that number.
    if (options.glintmarkSlot > 0 && facts.glintmarkSlots) {
        const int slotCount = *facts.glintmarkSlots;
        if (slotCount == 0)
            return text("Glintmark slot %1: this printer has no Glintmark slots. Choose no Glintmark.")
                .arg(options.glintmarkSlot);
        if (options.glintmarkSlot > slotCount)
            return text("Glintmark slot %1: this printer has slots 1 to %2. Choose one of them.")
                .arg(options.glintmarkSlot)
                .arg(slotCount);
    }
    if (options.glintmarkSlot > 0 && !options.overcoat)
        return text(
            "Glintmark slot %1 is printed in the overcoat, which is switched off: switch the overcoat "
            "on or choose no Glintmark.")
            .arg(options.glintmarkSlot);
    // An optional without a value is unequal to false, so a comparison, unlike a negation, lets an
    // unknown resolution pass.
    if (options.highDpi && facts.prints600Dpi == false)
        return text("600 DPI: this printer prints at 300 DPI only. Switch 600 DPI off.");
    return {};
}

} // namespace

Prepared<ImagePrint> prepareImagePrint(
    const QString& path, const ImageOptions& options, const PrinterFacts& facts)
{
    using Result = Prepared<ImagePrint>;
    if (const QString problem = optionsProblem(options, facts); !problem.isEmpty())
        return Result::refused(problem);

    QByteArray bytes;
    QString problem;
    if (!readUploadFile(path, bytes, problem))
        return Result::refused(problem);
    // The buffer keeps a pointer to bytes and the reader one to the buffer, so both must outlive
    // the decoding.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // An invalid size means the reader can't tell it in advance; such a picture goes on to
    // decoding. The product is taken in 64 bits: 65536 x 65536 doesn't fit a 32-bit int.
    if (size.isValid() && qint64(size.width()) * size.height() > MaxImagePixels)
        return Result::refused(text("Selected file \"%1\" is a picture of %2 x %3 pixels, too large to print "
                                    "(at most %4 million pixels). Scale it down to the card's size first.")
                                   .arg(path)
                                   .arg(size.width())
                                   .arg(size.height())
                                   .arg(MaxImagePixels / 1000000));
    // The limit has to be raised before read(), which applies it while decoding.
    allowPicturesUpToTheLimit(reader);
    ImagePrint print { reader.read(), options };
    if (print.image.isNull())
        return Result::refused(
            text("Selected file \"%1\" is not a picture that can be printed (PNG, JPEG, BMP, "
                 "GIF, ...): %2.")
                .arg(path, reader.errorString()));
    return Result::accepted(std::move(print));
}
