// A small writer of ZIP archives (no ZIP64, no encryption): enough for the
// simulated printer's diagnostic report and for support bundles, which hold
// a few files each. zip_reader.h reads what it writes.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

class ZipWriter {
public:
    enum class Method : std::uint16_t {
        Stored = 0,
        Deflated = 8,
    };

    // `modified` stamps every entry (stored in the archive's local-time-free DOS form, UTC).
    explicit ZipWriter(std::time_t modified = std::time(nullptr));

    // Adds one file. Deflated falls back to Stored when compression does not
    // make the file smaller. False when the archive would outgrow the format
    // (an entry or the archive over 4 GiB, more than 65535 entries, a name over 65535 bytes).
    bool addFile(
        const std::string& name, const std::vector<std::uint8_t>& data, Method method = Method::Deflated);
    bool addFile(const std::string& name, const std::string& text, Method method = Method::Deflated);

    // The archive: local entries, central directory and its end record.
    std::vector<std::uint8_t> finish() const;

private:
    struct Entry {
        std::string name;
        std::uint16_t method;
        std::uint32_t crc;
        std::uint32_t compressedSize;
        std::uint32_t size;
        std::uint32_t localHeaderOffset;
    };

    std::vector<std::uint8_t> body;
    std::vector<Entry> entries;
    std::uint16_t dosTime = 0;
    std::uint16_t dosDate = 0;
};
