/*
 * Prepares a picture for a Glintmark slot by reading the file, proving that it decodes as a JPEG,
 * and then checking the slot number against what is known of the printer. Each check returns an
 * empty string for no problem or a full sentence for the user, and the first sentence found
 * becomes the refusal. The decoded picture is thrown away, since only the file's own bytes travel
 * on in the result.
 */
#include "glintmark_upload_operation.h"

#include "upload_file_check.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>

namespace {

QString text(const char* source)
{
    return QCoreApplication::translate("GlintmarkUpload", source);
}

// The length is tested first so that short files are never indexed past their end. The casts
// matter where char is signed: there a 0xFF byte would compare as -1 and never match.
bool startsLikeJpeg(const QByteArray& bytes)
{
    // The start-of-image marker followed by the next marker.
    return bytes.size() >= 4 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xD8 && uchar(bytes[2]) == 0xFF;
}

QString pictureProblem(const QString& path, const QByteArray& bytes)
{
    if (!startsLikeJpeg(bytes))
        return text("Selected file \"%1\" is not a JPEG (JFIF) picture; a Glintmark slot holds JPEG pictures "
                    "only. Nothing was sent.")
            .arg(path);
    // QBuffer wants a pointer to a non-const array; this copy provides one and shares the bytes
    // rather than duplicating them.
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    const QSize size = reader.size();
    // The size from the header is checked before decoding, so that a header
    // claiming a huge picture never makes the program allocate for it.
    if (size.isValid() && (size.width() > maxGlintmarkDimension || size.height() > maxGlintmarkDimension))
        return text(
            "Selected file \"%1\" is a picture of %2 x %3 pixels; a Glintmark slot holds at most %4 x "
            "%4. Nothing was sent.")
            .arg(path)
            .arg(size.width())
            .arg(size.height())
            .arg(maxGlintmarkDimension);
    // Without a valid size the decoding is skipped altogether, so nothing is decoded that the
    // limit above could not judge.
    if (!size.isValid() || reader.read().isNull())
        return text(
            "Selected file \"%1\" starts like a JPEG picture but cannot be read as one; it may be cut "
            "short or damaged. Nothing was sent.")
            .arg(path);
    return {};
}

} // namespace

QString glintmarkSlotProblem(int slot, const PrinterFacts& facts)
{
    // Zero slots are handled apart, as the next message would otherwise offer "slots 1 to 0".
    if (facts.glintmarkSlots && *facts.glintmarkSlots == 0)
        return text("Glintmark slot %1 does not exist: the printer has no Glintmark slots. Nothing was sent.")
            .arg(slot);
    // With 3 slots, both 0 and 4 are refused here.
    if (facts.glintmarkSlots && (slot < 1 || slot > *facts.glintmarkSlots))
        return text("Glintmark slot %1 does not exist: the printer has slots 1 to %2. Nothing was sent.")
            .arg(slot)
            .arg(*facts.glintmarkSlots);
    // Only reached with a slot below 1 when the slot count is unknown.
    if (slot < 1)
        return text("Glintmark slot %1 does not exist: slots are numbered from 1. Nothing was sent.")
            .arg(slot);
    return {};
}

Prepared<GlintmarkUpload> prepareGlintmarkUpload(int slot, const QString& path, const PrinterFacts& facts)
{
    GlintmarkUpload upload { slot, {} };
    QString problem;
    if (!readUploadFile(path, upload.image, problem))
        return Prepared<GlintmarkUpload>::refused(problem);
    // A file with a bad picture and a bad slot is refused for the picture, because the slot is
    // looked at only when the picture passed.
    problem = pictureProblem(path, upload.image);
    if (problem.isEmpty())
        problem = glintmarkSlotProblem(slot, facts);
    if (!problem.isEmpty())
        return Prepared<GlintmarkUpload>::refused(problem);
    return Prepared<GlintmarkUpload>::accepted(std::move(upload));
}
