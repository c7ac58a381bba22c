/*
 * Reads and writes a descriptor with timeouts while also watching a wake descriptor, so that a
 * stop ends any wait. Small reads pass through one block, whose unread bytes lie between position
 * and filled; readExactly(), pending() and take() share it, and it is refilled only once empty.
 * All waits for the descriptor's data or room go through waitUntil(), except in discardPending(),
 * which does not block.
 */
#include "fd_session.h"

#include "descriptor_io.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace printersim {

FdSession::FdSession(int fd, int wakeFd, bool isSocket)
    : fd(fd)
    , wakeFd(wakeFd)
    , isSocket(isSocket)
    , block(new char[BlockSize])
{
}

// Only stored: the limit applies to each wait for more bytes, not to a read as a whole.
bool FdSession::setReadTimeout(unsigned milliseconds)
{
    readTimeoutMs = milliseconds;
    return true;
}

bool FdSession::setWriteTimeout(unsigned milliseconds)
{
    writeTimeoutMs = milliseconds;
    return true;
}

FdSession::Ready FdSession::waitFor(short events, unsigned milliseconds)
{
    // 0 waits without limit.
    if (milliseconds == 0)
        return waitUntil(events, Kestrum::Deadline::max());
    return waitUntil(events, Kestrum::deadlineAfter(milliseconds));
}

// The order of the checks matters. A stop wins over waiting data, and data wins over a failure, so
// bytes that arrived before a hang-up are still read.
FdSession::Ready FdSession::waitUntil(short events, Kestrum::Deadline deadline)
{
    for (;;) {
        int timeout = -1;
        if (deadline != Kestrum::Deadline::max()) {
            // Rounded up, so that 0.4 ms left waits 1 ms instead of polling with 0. A deadline
            // already past gives 0, which still notices data that is ready.
            const auto left
                = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            timeout = static_cast<int>(std::clamp<long long>(left.count(), 0, 1 << 30));
        }
        io::Watch watches[2] = { { fd, events }, { wakeFd, io::Readable } };
        const int result = io::wait(watches, 2, timeout);
        if (result < 0)
            return Ready::Closed;
        if (watches[1].ready & io::Readable)
            return Ready::Stopped;
        if (watches[0].ready & events)
            return Ready::Yes;
        if (watches[0].ready & io::Failed)
            return Ready::Closed;
        if (result == 0)
            return Ready::Timeout;
    }
}

FdSession::Wait FdSession::waitForRequest()
{
    // Bytes already in the block no longer show on the descriptor; waiting for them there could
    // block with a request in hand.
    if (position < filled)
        return Wait::Readable;
    switch (waitFor(io::Readable, 0)) {
    case Ready::Yes:
        return Wait::Readable;
    case Ready::Stopped:
        return Wait::Stopped;
    default:
        return Wait::Closed;
    }
}

// With a deadline the whole read is bounded; with null, readTimeoutMs starts afresh at each wait,
// so a slow but steady sender can take far longer. On failure the buffer may be partly filled, and
// those bytes are gone from the session.
bool FdSession::readExactly(char* buffer, std::size_t count, const Kestrum::Deadline* deadline)
{
    std::size_t done = 0;
    while (done < count) {
        if (position < filled) {
            const auto take = std::min(static_cast<std::size_t>(filled - position), count - done);
            std::memcpy(buffer + done, block.get() + position, take);
            position += static_cast<int>(take);
            done += take;
            continue;
        }
        const Ready ready
            = deadline ? waitUntil(io::Readable, *deadline) : waitFor(io::Readable, readTimeoutMs);
        if (ready != Ready::Yes)
            return false;
        // A large payload goes straight to its destination; everything else
        // through the block.
        const bool direct = count - done >= static_cast<std::size_t>(BlockSize);
        char* target = direct ? buffer + done : block.get();
        const auto wanted = direct ? count - done : static_cast<std::size_t>(BlockSize);
        bool retry = false;
        const long got = io::receive(fd, isSocket, target, wanted, &retry);
        if (retry)
            continue;
        if (got <= 0)
            return false;
        // A direct read leaves the block empty as it was; only a read into the block resets its
        // two positions.
        if (direct) {
            done += static_cast<std::size_t>(got);
        } else {
            position = 0;
            filled = static_cast<int>(got);
        }
    }
    return true;
}

bool FdSession::read(char* buffer, int count)
{
    return count >= 0 && readExactly(buffer, static_cast<std::size_t>(count), nullptr);
}

bool FdSession::readBy(char* buffer, std::size_t count, Kestrum::Deadline deadline)
{
    return readExactly(buffer, count, &deadline);
}

// Shows buffered bytes without consuming them; the caller passes take() the number it used. The
// view points into the block, so the next refill overwrites it. Timeout, stop and a closed peer
// all give an empty view.
std::string_view FdSession::pending(Kestrum::Deadline deadline)
{
    while (position == filled) {
        if (waitUntil(io::Readable, deadline) != Ready::Yes)
            return {};
        bool retry = false;
        const long got = io::receive(fd, isSocket, block.get(), BlockSize, &retry);
        if (retry)
            continue;
        if (got <= 0)
            return {};
        position = 0;
        filled = static_cast<int>(got);
    }
    return { block.get() + position, static_cast<std::size_t>(filled - position) };
}

void FdSession::take(std::size_t count)
{
    // Capped at what is buffered, so position cannot pass filled.
    position += static_cast<int>(std::min(count, static_cast<std::size_t>(filled - position)));
}

bool FdSession::write(const char* data, int count)
{
    if (count < 0)
        return false;
    int done = 0;
    while (done < count) {
        // Waits again after each partial send, so the write timeout limits a stall, not the whole
        // transfer. A stop also ends the write, possibly mid-frame.
        if (waitFor(io::Writable, writeTimeoutMs) != Ready::Yes)
            return false;
        const auto left = static_cast<std::size_t>(count - done);
        bool retry = false;
        const long put = io::send(fd, isSocket, data + done, left, &retry);
        if (retry)
            continue;
        if (put <= 0)
            return false;
        done += static_cast<int>(put);
    }
    return true;
}

void FdSession::resetOnClose()
{
    if (!isSocket)
        return;
    io::resetOnClose(fd);
}

// True when the full time has passed, false when a stop or a failed wait cut it short. A zero or
// negative duration returns true without looking at the stop signal.
bool FdSession::pause(std::chrono::milliseconds duration)
{
    const auto end = std::chrono::steady_clock::now() + duration;
    for (;;) {
        const auto left
            = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return true;
        io::Watch watch { wakeFd, io::Readable };
        const int result = io::wait(&watch, 1, static_cast<int>(std::min<long long>(left.count(), 1 << 30)));
        if (result < 0 || (watch.ready & io::Readable))
            return false;
    }
}

// Throws away the block and whatever has arrived so far, so the rest of a broken frame is not
// taken for the next request. Bytes that arrive later are not covered.
void FdSession::discardPending()
{
    position = 0;
    filled = 0;
    char sink[4096];
    for (;;) {
        io::Watch watch { fd, io::Readable };
        // A timeout of 0 only polls, so this returns once the descriptor has nothing more to read.
        if (io::wait(&watch, 1, 0) <= 0 || !(watch.ready & io::Readable))
            return;
        bool retry = false;
        if (io::receive(fd, isSocket, sink, sizeof sink, &retry) <= 0)
            return;
    }
}

} // namespace printersim
