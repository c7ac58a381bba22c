#include "background_checksum.h"

#include <system_error>

namespace Kestrum {

BackgroundChecksum::BackgroundChecksum(const Crc32& start, const std::uint8_t* data, std::size_t size)
    : crc(start)
    , data(data)
    , size(size)
{
    try {
        result = std::async(std::launch::async, [crc = start, data, size]() mutable {
            crc.update(data, size);
            return crc.value();
        });
    } catch (const std::system_error&) {
        // No thread to be had: the caller's thread takes the checksum at the end.
    }
}

std::uint32_t BackgroundChecksum::value()
{
    if (result.valid())
        return result.get();
    crc.update(data, size);
    return crc.value();
}

} // namespace Kestrum
