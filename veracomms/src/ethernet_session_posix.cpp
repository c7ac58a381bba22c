#include "ethernet_session.h"

#include "open_error.h"
#include "poll_wait.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Kestrum {

namespace {

constexpr int DrainBlock = 255;

timeval toTimeval(unsigned milliseconds)
{
    timeval value {};
    value.tv_sec = static_cast<time_t>(milliseconds / 1000);
    value.tv_usec = static_cast<suseconds_t>((milliseconds % 1000) * 1000);
    return value;
}

bool setBlocking(int fd, bool blocking)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0)
        return false;
    return ::fcntl(fd, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK) == 0;
}

bool parseAddress(const std::string& text, in_addr& address)
{
    // inet_pton takes exactly four decimal parts and nothing after them,
    // unlike inet_addr, which also accepts shorthand forms and ignores
    // anything after a space.
    if (::inet_pton(AF_INET, text.c_str(), &address) != 1)
        return false;
    return address.s_addr != htonl(INADDR_ANY) && address.s_addr != htonl(INADDR_NONE);
}

} // namespace

bool EthernetSession::acceptableAddress(const std::string& address)
{
    in_addr parsed {};
    return parseAddress(address, parsed);
}

EthernetSession::EthernetSession(const std::string& address, Port port)
    : buffer(new char[BufferSize])
{
    if (!socketsReady)
        return;
    connected = connectTo(address, port);
    recordOpenError(openErrno);
}

bool EthernetSession::connectTo(const std::string& address, Port port)
{
    sockaddr_in peer {};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<std::uint16_t>(port));
    if (!parseAddress(address, peer.sin_addr)) {
        openErrno = EINVAL;
        return false;
    }

    socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
    if (socket < 0) {
        openErrno = errno;
        socket = -1;
        return false;
    }

    int result = ::connect(socket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
    if (result != 0 && errno == EINPROGRESS) {
        const int events = waitFor(socket, POLLOUT, deadlineAfter(ConnectTimeoutMs));
        int error = ETIMEDOUT;
        if (events > 0) {
            socklen_t length = sizeof error;
            if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                error = errno;
        }
        result = error == 0 ? 0 : -1;
        errno = error;
    }
    if (result != 0 || !setBlocking(socket, true)) {
        openErrno = errno;
        ::close(socket);
        socket = -1;
        return false;
    }

    // Requests are written in up to three pieces; without this the checksum
    // would wait for the acknowledgement of the text.
    const int noDelay = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    openErrno = 0;
    return true;
}

EthernetSession::~EthernetSession()
{
    if (socketsReady && connected && socket >= 0)
        drainAndClose();
    else if (socket >= 0)
        ::close(socket);
}

void EthernetSession::drainAndClose()
{
    if (::shutdown(socket, SHUT_WR) == 0) {
        // Wait for the printer to close its side, so that it sees an orderly
        // end rather than a reset. The whole wait is bounded, not each call,
        // so a peer that keeps talking cannot hold the caller.
        const Deadline deadline = deadlineAfter(readTimeout != 0 ? readTimeout : DefaultDrainTimeoutMs);
        char scratch[DrainBlock];
        for (;;) {
            const int events = waitFor(socket, POLLIN, deadline);
            if (events <= 0)
                break;
            const ssize_t got = ::recv(socket, scratch, sizeof scratch, MSG_DONTWAIT);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                break;
        }
        const linger lingerOption { 1, 30 };
        ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &lingerOption, sizeof lingerOption);
    }
    ::close(socket);
}

bool EthernetSession::setReadTimeout(unsigned milliseconds)
{
    const timeval value = toTimeval(milliseconds);
    if (::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value) != 0)
        return false;
    readTimeout = milliseconds;
    return true;
}

bool EthernetSession::setWriteTimeout(unsigned milliseconds)
{
    const timeval value = toTimeval(milliseconds);
    return ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof value) == 0;
}

bool EthernetSession::refill()
{
    position = 0;
    filled = 0;
    for (;;) {
        ++receiveCount;
        const ssize_t got = ::recv(socket, buffer.get(), BufferSize, 0);
        if (got > 0) {
            filled = static_cast<int>(got);
            return true;
        }
        if (got == 0 || errno != EINTR)
            return false;
    }
}

bool EthernetSession::read(char* destination, int count)
{
    if (!socketsReady || !connected || count < 0)
        return false;
    int done = 0;
    for (;;) {
        const int take = std::min(filled - position, count - done);
        std::memcpy(destination + done, buffer.get() + position, static_cast<std::size_t>(take));
        position += take;
        done += take;
        if (done == count)
            return true;
        if (count - done < BufferSize) {
            if (!refill())
                return false;
            continue;
        }
        // A large payload goes straight into the caller's memory.
        ++receiveCount;
        const ssize_t got = ::recv(socket, destination + done, static_cast<std::size_t>(count - done), 0);
        if (got > 0)
            done += static_cast<int>(got);
        else if (got == 0 || errno != EINTR)
            return false;
        if (done == count)
            return true;
    }
}

bool EthernetSession::write(const char* data, int count)
{
    if (!socketsReady || !connected || count < 0)
        return false;
    int done = 0;
    while (done < count) {
        const ssize_t put = ::send(socket, data + done, static_cast<std::size_t>(count - done), MSG_NOSIGNAL);
        if (put > 0)
            done += static_cast<int>(put);
        else if (put == 0 || errno != EINTR)
            return false;
    }
    return true;
}

} // namespace Kestrum
