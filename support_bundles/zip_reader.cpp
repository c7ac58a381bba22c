/*
 * Turns an in-memory ZIP archive into named, unpacked files, or into a single sentence saying why
 * it is refused. readZip finds the end record from the back, takes the directory's place from it
 * and walks the central entries in order; for each it checks the central fields, then the local
 * header, then unpacks the data and compares the CRC. The order matters: offsets and lengths are
 * bounded before Fields reads through them, and declared sizes before a buffer is allocated. The
 * first check that fails drops the files gathered so far.
 */
#include "zip_reader.h"

#include "zip_crc.h"

#include <QCoreApplication>
#include <QSet>

#include <zlib.h>

#include <limits>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("ZipReader", text);
}

// Signatures as Fields::u32 reads them, low byte first: the bytes 50 4B 03 04 in the archive give
// 0x04034b50.
constexpr std::uint32_t LocalHeaderSignature = 0x04034b50;
constexpr std::uint32_t CentralHeaderSignature = 0x02014b50;
constexpr std::uint32_t EndOfCentralDirectorySignature = 0x06054b50;
// The three lengths cover only the fixed part of a record, without its name, extra field or
// comment. A bounds test against them is what allows the reads at fixed offsets that follow.
constexpr qint64 EndRecordSize = 22;
constexpr qint64 CentralHeaderSize = 46;
constexpr qint64 LocalHeaderSize = 30;
constexpr std::uint16_t EncryptedFlag = 1 << 0;
constexpr std::uint16_t StrongEncryptionFlag = 1 << 6;
// Deflate cannot expand data by more than about 1032 to 1; a declared size
// beyond that for its compressed bytes is a lie, whatever the limits allow.
constexpr qint64 MaxDeflateRatio = 1032;

// Little-endian fields of a byte range whose bounds the caller checked.
class Fields {
public:
    // Keeps a bare pointer into the array, so the array must outlive this object and stay
    // unchanged. Nothing here checks a bound.
    Fields(const QByteArray& bytes, qint64 at)
        : data(reinterpret_cast<const unsigned char*>(bytes.constData()) + at)
    {
    }
    std::uint16_t u16(int offset) const { return std::uint16_t(data[offset] | (data[offset + 1] << 8)); }
    std::uint32_t u32(int offset) const
    {
        // The upper half is widened to unsigned 32 bits before the shift; as a promoted int, a
        // half of 0x8000 or more would be shifted into the sign bit.
        return std::uint32_t(u16(offset)) | (std::uint32_t(u16(offset + 2)) << 16);
    }

private:
    const unsigned char* data;
};

// Raw deflate (ZIP method 8) into exactly `size` bytes; false when the stream
// is damaged, ends early or holds more.
bool inflateRaw(const char* in, qint64 inSize, qint64 size, QByteArray& out)
{
    z_stream stream {};
    // Negative window bits make zlib expect bare deflate data with no zlib header or checksum, so
    // comparing the CRC is left to readZip.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return false;
    out = QByteArray(int(size), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
    stream.avail_in = uInt(inSize);
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(size);
    // All the input and the whole output buffer are offered at once, so Z_FINISH can reach the end
    // of the stream in this single call.
    int status = inflate(&stream, Z_FINISH);
    // A stream that filled the buffer exactly may still need a call to see its end.
    if (status == Z_BUF_ERROR && stream.avail_out == 0) {
        // One spare byte tells a stream that is merely waiting to read its end mark from one that
        // holds more. With 5 bytes declared and 5 written, the second call must end without
        // touching the spare; a sixth byte fills it and the stream is refused.
        unsigned char spare = 0;
        stream.next_out = &spare;
        stream.avail_out = 1;
        status = inflate(&stream, Z_FINISH);
        if (stream.avail_out == 0)
            status = Z_DATA_ERROR; // more than declared
    }
    // The end mark alone is not enough: a stream that ends after 7 bytes when 10 were declared
    // also reports Z_STREAM_END, and would leave uninitialized bytes at the end of the buffer.
    const bool whole = status == Z_STREAM_END && qint64(stream.total_out) == size;
    inflateEnd(&stream);
    return whole;
}

// Returns the offset of the end record, or -1 when there is none.
qint64 findEndRecord(const QByteArray& archive)
{
    const qint64 size = archive.size();
    // This also keeps the loop's first offset from being negative.
    if (size < EndRecordSize)
        return -1;
    // The record ends the archive, after a comment of at most 65535 bytes.
    const qint64 earliest = std::max<qint64>(0, size - EndRecordSize - 0xFFFF);
    // Walks back from the last place the record could start, which matches at once when the
    // archive has no comment. Signature bytes that happen to stand inside a comment are passed
    // over unless the length field at offset 20 also leads exactly to the end of the archive.
    for (qint64 at = size - EndRecordSize; at >= earliest; --at) {
        const Fields record(archive, at);
        if (record.u32(0) == EndOfCentralDirectorySignature && at + EndRecordSize + record.u16(20) == size)
            return at;
    }
    return -1;
}

} // namespace

// The name must match exactly, including case. The pointer goes into `files` and is good only
// until that vector is changed or destroyed.
const ZipFile* ZipContents::find(const QString& name) const
{
    for (const ZipFile& file : files)
        if (file.name == name)
            return &file;
    return nullptr;
}

// Reports the first problem found, as a clause without a full stop, because readZip sets it into a
// longer sentence.
QString zipNameProblem(const QString& name)
{
    if (name.isEmpty())
        return tr("a file in the archive has no name");
    const QString shown = QStringLiteral("\"%1\"").arg(name);
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return tr("the name %1 holds a control character").arg(shown);
    if (name.contains(QLatin1Char('\\')))
        return tr("the name %1 holds a backslash, which is a folder separator on Windows").arg(shown);
    // Tested before the split, where a leading slash would only show up as an empty part and get
    // the vaguer message.
    if (name.startsWith(QLatin1Char('/')))
        return tr("the name %1 is an absolute path").arg(shown);
    if (name.contains(QLatin1Char(':')))
        return tr("the name %1 holds a colon (a drive letter or a stream on Windows)").arg(shown);
    // Whole parts are compared, so "a/../b" is refused while "a..b" passes.
    for (const QString& part : name.split(QLatin1Char('/'))) {
        if (part == QLatin1String(".."))
            return tr("the name %1 climbs out of its folder").arg(shown);
        // A trailing slash leaves an empty last part, so a folder entry such as "logs/" is refused
        // too.
        if (part.isEmpty() || part == QLatin1String("."))
            return tr("the name %1 has an empty or \".\" part").arg(shown);
    }
    return {};
}

ZipContents readZip(const QByteArray& archive, const ZipLimits& limits)
{
    ZipContents contents;
    // Clearing the files first means a refused archive never hands over those already unpacked.
    const auto refuse = [&contents](const QString& why) {
        contents.files.clear();
        contents.refusal = why;
        return contents;
    };
    const qint64 end = findEndRecord(archive);
    if (end < 0)
        return refuse(tr("The file is no ZIP archive or it was cut short: its end record is missing."));
    const Fields record(archive, end);
    // Both disk numbers must be 0, and the entry count of this disk must equal the total count.
    if (record.u16(4) != 0 || record.u16(6) != 0 || record.u16(8) != record.u16(10))
        return refuse(tr("The archive is split over several disks, which is not read here."));
    const qint64 count = record.u16(10);
    const qint64 directorySize = record.u32(12);
    const qint64 directoryOffset = record.u32(16);
    // In the ZIP64 form, fields filled with ones say that the real value stands elsewhere. This
    // test comes before the bounds test, which would otherwise call such an archive cut short.
    if (count == 0xFFFF || directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF)
        return refuse(tr("The archive is in the ZIP64 form, which is not read here."));
    // Both fields are held in 64 bits, so their sum cannot wrap round and slip under `end`.
    if (directoryOffset + directorySize > end)
        return refuse(tr("The archive was cut short: its directory lies beyond the end of the file."));
    if (count > limits.maxFiles)
        return refuse(tr("The archive lists %1 files; at most %2 are read.")
                          .arg(QString::number(count), QString::number(limits.maxFiles)));

    // Holds case-folded names, so "Log.txt" and "log.txt" count as the same file.
    QSet<QString> seen;
    qint64 total = 0;
    qint64 at = directoryOffset;
    const qint64 directoryEnd = directoryOffset + directorySize;
    for (qint64 index = 0; index < count; ++index) {
        // The length is tested first, so the signature is read only when all 46 fixed bytes lie
        // inside the directory.
        if (at + CentralHeaderSize > directoryEnd || Fields(archive, at).u32(0) != CentralHeaderSignature)
            return refuse(tr("The archive's directory is damaged: entry %1 of %2 is not where it should be.")
                              .arg(QString::number(index + 1), QString::number(count)));
        const Fields entry(archive, at);
        const std::uint16_t flags = entry.u16(8);
        const std::uint16_t method = entry.u16(10);
        const std::uint32_t crc = entry.u32(16);
        const qint64 compressedSize = entry.u32(20);
        const qint64 declaredSize = entry.u32(24);
        const qint64 nameLength = entry.u16(28);
        const qint64 extraLength = entry.u16(30);
        const qint64 commentLength = entry.u16(32);
        const qint64 localOffset = entry.u32(42);
        // The entry's variable parts follow its fixed one: with an 8-byte name and neither extra
        // field nor comment, the next entry starts 54 bytes further on.
        const qint64 next = at + CentralHeaderSize + nameLength + extraLength + commentLength;
        if (next > directoryEnd)
            return refuse(tr("The archive's directory is damaged: entry %1 runs past its end.")
                              .arg(QString::number(index + 1)));
        const QByteArray rawName = archive.mid(int(at + CentralHeaderSize), int(nameLength));
        const QString name = QString::fromUtf8(rawName);
        // fromUtf8 replaces invalid bytes instead of failing, so damage shows only when the name
        // is turned back into bytes and compared.
        if (name.toUtf8() != rawName)
            return refuse(tr("A file in the archive has a name that is not valid UTF-8."));
        const QString nameProblem = zipNameProblem(name);
        if (!nameProblem.isEmpty())
            return refuse(
                tr("The archive holds a file that cannot be unpacked safely: %1.").arg(nameProblem));
        const QString shown = QStringLiteral("\"%1\"").arg(name);
        if (seen.contains(name.toCaseFolded()))
            return refuse(tr("The archive names the file %1 twice.").arg(shown));
        seen.insert(name.toCaseFolded());
        if (flags & (EncryptedFlag | StrongEncryptionFlag))
            return refuse(tr("The file %1 in the archive is encrypted.").arg(shown));
        if (method != 0 && method != 8)
            return refuse(tr("The file %1 in the archive is compressed with method %2; only stored (0) and "
                             "deflated (8) files are read.")
                              .arg(shown, QString::number(method)));
        if (compressedSize == 0xFFFFFFFF || declaredSize == 0xFFFFFFFF || localOffset == 0xFFFFFFFF)
            return refuse(
                tr("The file %1 in the archive has ZIP64 sizes, which are not read here.").arg(shown));
        if (declaredSize > limits.maxFileSize)
            return refuse(
                tr("The file %1 in the archive declares %2 bytes; at most %3 are read.")
                    .arg(shown, QString::number(declaredSize), QString::number(limits.maxFileSize)));
        // Adds up declared sizes before unpacking. They stand for the real ones, because a file
        // whose unpacked size differs is refused further down.
        total += declaredSize;
        if (total > limits.maxTotalSize)
            return refuse(tr("The files in the archive declare more than %1 bytes together.")
                              .arg(QString::number(limits.maxTotalSize)));
        // A stored file must have two equal sizes. A deflated one gets the ratio plus 1024 bytes
        // of slack: 10 compressed bytes may declare up to 10 * 1032 + 1024 = 11344.
        if (method == 0 ? declaredSize != compressedSize
                        : declaredSize > compressedSize * MaxDeflateRatio + 1024)
            return refuse(tr("The file %1 in the archive declares %2 bytes, which its %3 stored bytes cannot "
                             "hold.")
                              .arg(shown, QString::number(declaredSize), QString::number(compressedSize)));

        // The local header: its own name and extra field come before the data.
        if (localOffset + LocalHeaderSize > directoryOffset
            || Fields(archive, localOffset).u32(0) != LocalHeaderSignature)
            return refuse(tr("The archive is damaged: the header of %1 is missing.").arg(shown));
        const Fields local(archive, localOffset);
        // The name and extra field lengths come from the local header, since its extra field may
        // differ in length from the directory's. A header at 0 with a 5-byte name and no extra
        // field puts the data at 35.
        const qint64 dataOffset = localOffset + LocalHeaderSize + local.u16(26) + local.u16(28);
        // The bound is tested before the name is cut out. Names are compared as raw bytes, which
        // ties the directory entry to the data it points at.
        if (dataOffset > directoryOffset
            || archive.mid(int(localOffset + LocalHeaderSize), local.u16(26)) != rawName)
            return refuse(tr("The archive is damaged: the header of %1 names another file.").arg(shown));
        if (dataOffset + compressedSize > directoryOffset)
            return refuse(tr("The archive was cut short: the data of %1 runs past its end.").arg(shown));

        ZipFile file;
        file.name = name;
        file.crc = crc;
        if (method == 0)
            file.data = archive.mid(int(dataOffset), int(compressedSize));
        else if (!inflateRaw(archive.constData() + dataOffset, compressedSize, declaredSize, file.data))
            return refuse(tr("The archive is damaged: %1 does not unpack to the %2 bytes it declares.")
                              .arg(shown, QString::number(declaredSize)));
        // The CRC covers the unpacked bytes, so one test serves both methods.
        if (zipCrc32(file.data.constData(), std::size_t(file.data.size())) != crc)
            return refuse(
                tr("The archive is damaged: the CRC of %1 does not match its contents.").arg(shown));
        contents.files.push_back(std::move(file));
        at = next;
    }
    return contents;
}
