/*
 * Runs zlib's CRC-32 over one memory block from zlib's own starting value.
 */
#include "zip_crc.h"

#include <zlib.h>

std::uint32_t zipCrc32(const void* data, std::size_t size)
{
    return std::uint32_t(crc32(crc32(0L, Z_NULL, 0), static_cast<const Bytef*>(data), uInt(size)));
}
