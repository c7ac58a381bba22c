// The USB session's read-ahead buffer, the reads served from it and the
// writes. They rest on readOnce and writeBy, which each platform's
// session file provides.
#include "usb_session.h"

#include <algorithm>
#include <cstring>

namespace Kestrum {

bool UsbSession::refill(Deadline deadline)
{
    const long got = readOnce(buffer.get(), BufferSize, deadline);
    position = 0;
    filled = got > 0 ? static_cast<int>(got) : 0;
    return got > 0;
}

bool UsbSession::readDirect(char* destination, std::size_t count, const Deadline* overall)
{
    std::size_t done = 0;
    while (done < count) {
        const long got
            = readOnce(destination + done, count - done, overall ? *overall : deadlineAfter(readTimeout));
        if (got <= 0)
            return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

bool UsbSession::readExactly(char* destination, std::size_t count, const Deadline* overall)
{
    if (!open)
        return false;
    std::size_t done = 0;
    for (;;) {
        const auto take = std::min(static_cast<std::size_t>(filled - position), count - done);
        std::memcpy(destination + done, buffer.get() + position, take);
        position += static_cast<int>(take);
        done += take;
        if (done == count)
            return true;
        // A large payload goes straight into the caller's memory rather than
        // through the read-ahead buffer.
        if (count - done >= static_cast<std::size_t>(BufferSize))
            return readDirect(destination + done, count - done, overall);
        if (!refill(overall ? *overall : deadlineAfter(readTimeout)))
            return false;
    }
}

bool UsbSession::read(char* destination, int count)
{
    return count >= 0 && readExactly(destination, static_cast<std::size_t>(count), nullptr);
}

bool UsbSession::readBy(char* destination, std::size_t count, Deadline deadline)
{
    return readExactly(destination, count, &deadline);
}

std::string_view UsbSession::pending(Deadline deadline)
{
    if (!open || (position == filled && !refill(deadline)))
        return {};
    return { buffer.get() + position, static_cast<std::size_t>(filled - position) };
}

void UsbSession::take(std::size_t count)
{
    position += static_cast<int>(std::min(count, static_cast<std::size_t>(filled - position)));
}

bool UsbSession::write(const char* data, int count)
{
    if (!open || count == 0)
        return open;
    if (count < 0)
        return false;
    // A plain write keeps the write timeout per chunk; whole requests go
    // through writeBlocksBy and its single deadline.
    std::size_t done = 0;
    const auto total = static_cast<std::size_t>(count);
    while (done < total) {
        const std::size_t chunk = std::min<std::size_t>(total - done, BufferSize);
        if (!writeBy(data + done, chunk, deadlineAfter(writeTimeout)))
            return false;
        done += chunk;
    }
    return true;
}

bool UsbSession::writeBlocksBy(const Block* blocks, std::size_t count, Deadline deadline)
{
    if (!open)
        return false;
    for (std::size_t i = 0; i < count; ++i)
        if (!writeBy(static_cast<const char*>(blocks[i].data), blocks[i].size, deadline))
            return false;
    return true;
}

} // namespace Kestrum
