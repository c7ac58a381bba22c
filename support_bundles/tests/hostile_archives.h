// Archives made with our own writer and then damaged by hand, field by
// field, as a hostile or broken sender would.
#pragma once

#include "zip_writer.h"

#include <QByteArray>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using NamedFiles = std::vector<std::pair<std::string, std::string>>;

inline QByteArray zipOf(const NamedFiles& files, ZipWriter::Method method = ZipWriter::Method::Deflated)
{
    ZipWriter writer(1700000000);
    for (const auto& [name, data] : files)
        writer.addFile(name, data, method);
    const std::vector<std::uint8_t> archive = writer.finish();
    return QByteArray(reinterpret_cast<const char*>(archive.data()), int(archive.size()));
}

inline std::uint32_t field32(const QByteArray& bytes, int at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData()) + at;
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16
        | std::uint32_t(p[3]) << 24;
}

inline void put16(QByteArray& bytes, int at, std::uint16_t value)
{
    bytes[at] = char(value & 0xFF);
    bytes[at + 1] = char(value >> 8);
}

inline void put32(QByteArray& bytes, int at, std::uint32_t value)
{
    put16(bytes, at, std::uint16_t(value));
    put16(bytes, at + 2, std::uint16_t(value >> 16));
}

// Where the central directory header of the first file starts.
inline int centralHeader(const QByteArray& archive)
{
    const int end = archive.size() - 22;
    return int(field32(archive, end + 16));
}
