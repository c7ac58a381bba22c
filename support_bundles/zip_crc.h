// The checksum every ZIP entry carries (CRC-32 as zlib computes it; not the
// printer frames' CRC-32/BZIP2), for the writer, the reader and the bundle's
// manifest alike.
#pragma once

#include <cstddef>
#include <cstdint>

std::uint32_t zipCrc32(const void* data, std::size_t size);
