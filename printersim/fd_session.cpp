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
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        const int timeout = milliseconds == 0 ? -1 : static_cast<int>(std::max<long long>(0, left.count()));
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

bool FdSession::read(char* buffer, int count)
{
    if (count < 0)
        return false;
    int done = 0;
    while (done < count) {
        if (position < filled) {
            const int take = std::min(filled - position, count - done);
            std::memcpy(buffer + done, block.get() + position, static_cast<std::size_t>(take));
            position += take;
            done += take;
            continue;
        }
        if (waitFor(POLLIN, readTimeoutMs) != Ready::Yes)
            return false;
        // A large payload goes straight to its destination; everything else
        // through the block, so the request text costs one call per block,
        // not one per byte.
        const bool direct = count - done >= BlockSize;
        char* target = direct ? buffer + done : block.get();
        const auto wanted = static_cast<std::size_t>(direct ? count - done : BlockSize);
        const ssize_t got = ::read(fd, target, wanted);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0)
            return false;
        if (direct) {
            done += static_cast<int>(got);
        } else {
            position = 0;
            filled = static_cast<int>(got);
        }
    }
    if (count == 1)
        textBytes.push_back(buffer[0]);
    return true;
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

std::string FdSession::takeTextBytes()
{
    std::string taken;
    taken.swap(textBytes);
    return taken;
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
