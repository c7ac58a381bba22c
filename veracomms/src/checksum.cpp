// The frame checksum as public API. It has a file of its own so that the
// framing objects that programs may link statically (see CMakeLists.txt) define
// nothing the shared library exports.
#include "crc32.h"

#include <veracomms/veracomms.h>

namespace Kestrum {

std::uint32_t crc32(const void* data, std::size_t size, std::uint32_t crc)
{
    Crc32 checksum;
    checksum.resume(crc);
    checksum.update(data, size);
    return checksum.value();
}

} // namespace Kestrum
