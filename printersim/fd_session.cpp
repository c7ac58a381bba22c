#include "fd_session.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace printersim {

FdSession::FdSession(int fd, int wakeFd, bool isSocket)
    : fd(fd)
    , wakeFd(wakeFd)
    , isSocket(isSocket)
    , block(new char[BlockSize])
{
}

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

FdSession::Ready FdSession::waitUntil(short events, Kestrum::Deadline deadline)
{
    for (;;) {
        int timeout = -1;
        if (deadline != Kestrum::Deadline::max()) {
            const auto left
                = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            timeout = static_cast<int>(std::clamp<long long>(left.count(), 0, 1 << 30));
        }
        pollfd fds[2] = { { fd, events, 0 }, { wakeFd, POLLIN, 0 } };
        const int result = ::poll(fds, 2, timeout);
        if (result < 0) {
            if (errno == EINTR)
                continue;
            return Ready::Closed;
        }
        if (fds[1].revents & POLLIN)
            return Ready::Stopped;
        if (fds[0].revents & events)
            return Ready::Yes;
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))
            return Ready::Closed;
        if (result == 0)
            return Ready::Timeout;
    }
}

FdSession::Wait FdSession::waitForRequest()
{
    if (position < filled)
        return Wait::Readable;
    switch (waitFor(POLLIN, 0)) {
    case Ready::Yes:
        return Wait::Readable;
    case Ready::Stopped:
        return Wait::Stopped;
    default:
        return Wait::Closed;
    }
}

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
        const Ready ready = deadline ? waitUntil(POLLIN, *deadline) : waitFor(POLLIN, readTimeoutMs);
        if (ready != Ready::Yes)
            return false;
        // A large payload goes straight to its destination; everything else
        // through the block.
        const bool direct = count - done >= static_cast<std::size_t>(BlockSize);
        char* target = direct ? buffer + done : block.get();
        const auto wanted = direct ? count - done : static_cast<std::size_t>(BlockSize);
        const ssize_t got = ::read(fd, target, wanted);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0)
            return false;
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

std::string_view FdSession::pending(Kestrum::Deadline deadline)
{
    while (position == filled) {
        if (waitUntil(POLLIN, deadline) != Ready::Yes)
            return {};
        const ssize_t got = ::read(fd, block.get(), BlockSize);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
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
    position += static_cast<int>(std::min(count, static_cast<std::size_t>(filled - position)));
}

bool FdSession::write(const char* data, int count)
{
    if (count < 0)
        return false;
    int done = 0;
    while (done < count) {
        if (waitFor(POLLOUT, writeTimeoutMs) != Ready::Yes)
            return false;
        const auto left = static_cast<std::size_t>(count - done);
        const ssize_t put
            = isSocket ? ::send(fd, data + done, left, MSG_NOSIGNAL) : ::write(fd, data + done, left);
        if (put < 0 && (errno == EINTR || errno == EAGAIN))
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
    const linger immediately { 1, 0 };
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &immediately, sizeof immediately);
}

void FdSession::discardPending()
{
    position = 0;
    filled = 0;
    char sink[4096];
    for (;;) {
        pollfd p { fd, POLLIN, 0 };
        if (::poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN))
            return;
        if (::read(fd, sink, sizeof sink) <= 0)
            return;
    }
}

} // namespace printersim
