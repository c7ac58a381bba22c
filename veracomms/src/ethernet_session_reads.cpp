// The TCP session's read-ahead buffer, the reads served from it and the
// writes. They rest on receiveOnce and sendGathered, which each
// platform's session file provides.
#include "ethernet_session.h"

#include <algorithm>
#include <cstring>

namespace Kestrum {

// Discards whatever is buffered, so callers come here only once position has reached filled. A
// failed receive leaves the buffer empty.
bool EthernetSession::refill(const Deadline* deadline)
{
    position = 0;
    filled = 0;
    const long got = receiveOnce(buffer.get(), BufferSize, deadline);
    if (got <= 0)
        return false;
    filled = static_cast<int>(got);
    return true;
}

// Drains the buffer first, then receives until count bytes are in place. On failure the bytes
// already copied out count as consumed, so a retry does not return them again.
bool EthernetSession::readExactly(char* destination, std::size_t count, const Deadline* deadline)
{
    if (!socketsReady || !connected)
        return false;
    std::size_t done = 0;
    for (;;) {
        const auto take = std::min(static_cast<std::size_t>(filled - position), count - done);
        std::memcpy(destination + done, buffer.get() + position, take);
        position += static_cast<int>(take);
        done += take;
        if (done == count)
            return true;
        // A remainder below BufferSize goes through the buffer, which keeps any surplus for the
        // next read. With 1000 bytes buffered and 100000 wanted, 99000 remain and are received
        // directly; if 40000 arrive, the last 59000 come through refill.
        if (count - done < static_cast<std::size_t>(BufferSize)) {
            if (!refill(deadline))
                return false;
            continue;
        }
        // A large payload goes straight into the caller's memory.
        const long got = receiveOnce(destination + done, count - done, deadline);
        if (got <= 0)
            return false;
        done += static_cast<std::size_t>(got);
        if (done == count)
            return true;
    }
}

bool EthernetSession::read(char* destination, int count)
{
    return count >= 0 && readExactly(destination, static_cast<std::size_t>(count), nullptr);
}

bool EthernetSession::readBy(char* destination, std::size_t count, Deadline deadline)
{
    return readExactly(destination, count, &deadline);
}

std::string_view EthernetSession::pending(Deadline deadline)
{
    // Receives only when nothing is buffered, so repeated calls with no take or read between them
    // return the same bytes. The view points into the buffer, which the next refill overwrites.
    if (!socketsReady || !connected || (position == filled && !refill(&deadline)))
        return {};
    return { buffer.get() + position, static_cast<std::size_t>(filled - position) };
}

void EthernetSession::take(std::size_t count)
{
    // Clamped so that position cannot pass filled, which would make the unread size wrap.
    position += static_cast<int>(std::min(count, static_cast<std::size_t>(filled - position)));
}

bool EthernetSession::writeBlocksBy(const Block* blocks, std::size_t count, Deadline deadline)
{
    return sendBlocks(blocks, count, &deadline);
}

bool EthernetSession::sendBlocks(const Block* blocks, std::size_t count, const Deadline* deadline)
{
    if (!socketsReady || !connected)
        return false;
    // Ten blocks go out as eight, then two, under one deadline.
    for (std::size_t done = 0; done < count; done += MaxGatheredBlocks)
        if (!sendGathered(blocks + done, std::min(MaxGatheredBlocks, count - done), deadline))
            return false;
    return true;
}

bool EthernetSession::write(const char* data, int count)
{
    if (count < 0)
        return false;
    const Block block { data, static_cast<std::size_t>(count) };
    return sendBlocks(&block, 1, nullptr);
}

} // namespace Kestrum
