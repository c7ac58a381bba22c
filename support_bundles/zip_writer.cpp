/*
 * Builds a ZIP archive in memory in two stages. addFile appends a local header and the file's data
 * to `body` and remembers the same figures in `entries`; finish copies `body` and writes the
 * central directory from `entries`, then the end record. All entries share the time stamp worked
 * out in the constructor. When addFile returns false nothing has been added, and since finish
 * works on a copy, more files may be added after it and finish called again.
 */
#include "zip_writer.h"

#include "zip_crc.h"

#include <zlib.h>

#include <limits>

namespace {

constexpr std::uint32_t LocalHeaderSignature = 0x04034b50;
constexpr std::uint32_t CentralHeaderSignature = 0x02014b50;
constexpr std::uint32_t EndOfCentralDirectorySignature = 0x06054b50;
constexpr std::uint16_t VersionNeeded = 20; // 2.0: deflate
constexpr std::uint16_t VersionMadeBy = (3 << 8) | 20; // Unix, so the permissions below apply
constexpr std::uint16_t Utf8NamesFlag = 1 << 11;
constexpr std::uint32_t RegularFileMode = 0100644u;
// Held in 64 bits so that sums of sizes can be compared with it before they are narrowed.
constexpr std::uint64_t Max32 = std::numeric_limits<std::uint32_t>::max();

// Writes the low byte first whatever the host's byte order: 0x0800 becomes 00 08.
void put16(std::vector<std::uint8_t>& out, std::uint16_t value)
{
    out.push_back(std::uint8_t(value));
    out.push_back(std::uint8_t(value >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    put16(out, std::uint16_t(value));
    put16(out, std::uint16_t(value >> 16));
}

void putBytes(std::vector<std::uint8_t>& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
}

// Raw deflate (no zlib header), as ZIP method 8 stores it. Empty on failure.
std::vector<std::uint8_t> deflateRaw(const std::vector<std::uint8_t>& data)
{
    z_stream stream {};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // deflateBound gives the most the output can need, so one call with Z_FINISH is enough and the
    // buffer is trimmed afterwards.
    std::vector<std::uint8_t> out(deflateBound(&stream, uLong(data.size())));
    // zlib's field is not const by default, but deflate only reads the input.
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = uInt(data.size());
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    const int status = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return status == Z_STREAM_END ? out : std::vector<std::uint8_t>();
}

struct CivilTime {
    long long year;
    unsigned month; // 1 to 12
    unsigned day;
    unsigned secondOfDay;
};

// UTC date and time of a moment, computed rather than asked of the C library
// so that every platform stamps alike and no thread-unsafe gmtime is needed
// (the days-to-civil conversion of the proleptic Gregorian calendar).
CivilTime utcParts(std::time_t moment)
{
    const long long seconds = moment;
    long long days = seconds / 86400;
    long long rest = seconds % 86400;
    // Division rounds toward zero, so a moment before 1970 needs correcting: -1 gives day 0 and
    // rest -1, which becomes day -1 and second 86399.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Counts days from 1 March of year 0 instead of 1 January 1970. With years starting in March,
    // the leap day is the last day of its year and needs no case of its own.
    days += 719468;
    // An era is 400 years, or 146097 days; the adjustment rounds negative days down. Moment 0
    // traced: days 719468, era 4, dayOfEra 135080, yearOfEra 369, dayOfYear 306, monthIndex 10,
    // which is 1 January, and 369 + 1600 + 1 = 1970.
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long monthIndex = (5 * dayOfYear + 2) / 153;
    const auto day = unsigned(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    const auto month = unsigned(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    // January and February close the March-based year, so they belong to the next calendar year.
    const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    return { year, month, day, unsigned(rest) };
}

} // namespace

ZipWriter::ZipWriter(std::time_t modified)
{
    const CivilTime parts = utcParts(modified);
    if (parts.year < 1980 || parts.year > 2107) { // the years a DOS date holds
        // Month 1 and day 1 with zero year bits mean 1 January 1980; dosTime keeps its initial 0,
        // midnight.
        dosDate = (1 << 5) | 1;
        return;
    }
    const unsigned hour = parts.secondOfDay / 3600;
    const unsigned minute = parts.secondOfDay / 60 % 60;
    const unsigned second = parts.secondOfDay % 60;
    // Seconds are kept in steps of two, so 57 is stored as 28 and reads back as 56.
    dosTime = std::uint16_t((hour << 11) | (minute << 5) | (second / 2));
    dosDate = std::uint16_t(((parts.year - 1980) << 9) | (parts.month << 5) | parts.day);
}

bool ZipWriter::addFile(const std::string& name, const std::string& text, Method method)
{
    return addFile(name, std::vector<std::uint8_t>(text.begin(), text.end()), method);
}

bool ZipWriter::addFile(const std::string& name, const std::vector<std::uint8_t>& data, Method method)
{
    // These limits also make the later casts to 16 and 32 bits lossless.
    if (name.size() > 0xFFFF || entries.size() >= 0xFFFF || data.size() > Max32)
        return false;
    std::vector<std::uint8_t> deflated;
    if (method == Method::Deflated) {
        deflated = deflateRaw(data);
        // An empty result means deflate failed. A tie goes to Stored as well, and so does an empty
        // file, whose deflate stream is longer than its 0 bytes.
        if (deflated.empty() || deflated.size() >= data.size())
            method = Method::Stored;
    }
    const std::vector<std::uint8_t>& stored = method == Method::Deflated ? deflated : data;
    const std::uint64_t headerSize = 30 + name.size();
    // Tested before anything is appended, so a refusal leaves the writer unchanged; it also keeps
    // header offsets within 32 bits.
    if (body.size() + headerSize + stored.size() > Max32)
        return false;

    Entry entry;
    entry.name = name;
    entry.method = std::uint16_t(method);
    entry.crc = zipCrc32(data.data(), data.size());
    entry.compressedSize = std::uint32_t(stored.size());
    entry.size = std::uint32_t(data.size());
    // Must be taken before the header is appended, while the end of `body` is still where this
    // entry starts.
    entry.localHeaderOffset = std::uint32_t(body.size());

    put32(body, LocalHeaderSignature);
    put16(body, VersionNeeded);
    put16(body, Utf8NamesFlag);
    put16(body, entry.method);
    put16(body, dosTime);
    put16(body, dosDate);
    // The CRC and sizes can stand in the local header because the data was compressed before the
    // header is written.
    put32(body, entry.crc);
    put32(body, entry.compressedSize);
    put32(body, entry.size);
    put16(body, std::uint16_t(name.size()));
    put16(body, 0); // no extra field
    putBytes(body, name);
    body.insert(body.end(), stored.begin(), stored.end());
    entries.push_back(std::move(entry));
    return true;
}

std::vector<std::uint8_t> ZipWriter::finish() const
{
    std::vector<std::uint8_t> archive = body;
    const auto directoryOffset = std::uint32_t(archive.size());
    for (const Entry& entry : entries) {
        put32(archive, CentralHeaderSignature);
        put16(archive, VersionMadeBy);
        put16(archive, VersionNeeded);
        put16(archive, Utf8NamesFlag);
        put16(archive, entry.method);
        put16(archive, dosTime);
        put16(archive, dosDate);
        put32(archive, entry.crc);
        put32(archive, entry.compressedSize);
        put32(archive, entry.size);
        put16(archive, std::uint16_t(entry.name.size()));
        put16(archive, 0); // extra field
        put16(archive, 0); // comment
        put16(archive, 0); // disk number
        put16(archive, 0); // internal attributes
        // The Unix mode goes in the upper half of the external attributes: 0100644 is 0x81A4,
        // written as 0x81A40000.
        put32(archive, RegularFileMode << 16);
        put32(archive, entry.localHeaderOffset);
        putBytes(archive, entry.name);
    }
    // Measured before the end record is added, which is not part of the directory.
    const auto directorySize = std::uint32_t(archive.size() - directoryOffset);
    put32(archive, EndOfCentralDirectorySignature);
    put16(archive, 0); // this disk
    put16(archive, 0); // disk of the directory
    // The entry count on this disk, then in total; readZip refuses an archive where the two
    // differ.
    put16(archive, std::uint16_t(entries.size()));
    put16(archive, std::uint16_t(entries.size()));
    put32(archive, directorySize);
    put32(archive, directoryOffset);
    put16(archive, 0); // comment
    return archive;
}
