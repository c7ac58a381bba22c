// The checksum of a large request payload, taken on a second thread while the
// caller's thread writes the payload out. The checksum travels after the
// payload, so nothing waits for it until the last block; a long transfer then
// costs the caller its writes, and the checksum uses a core that would
// otherwise wait on the transport.
#pragma once

#include "crc32.h"

#include <cstddef>
#include <cstdint>
#include <future>

namespace Kestrum {

class BackgroundChecksum {
public:
    // Payloads below this are checksummed block by block on the caller's
    // thread: starting a thread would cost more than it saves.
    static constexpr std::size_t MinimumBytes = 8 * 1024 * 1024;

    // Continues crc over size bytes at data, which must stay in place until
    // value() has returned or this object is destroyed.
    BackgroundChecksum(const Crc32& crc, const std::uint8_t* data, std::size_t size);
    BackgroundChecksum(const BackgroundChecksum&) = delete;
    BackgroundChecksum& operator=(const BackgroundChecksum&) = delete;

    // The finished checksum; waits for the helper thread. Called once.
    std::uint32_t value();

private:
    Crc32 crc;
    const std::uint8_t* data;
    std::size_t size;
    // Invalid when no thread could be started; value() then does the work.
    // Destroying it waits for the helper thread (std::async's future does),
    // so the bytes are never read after a failed transfer has returned.
    std::future<std::uint32_t> result;
};

} // namespace Kestrum
