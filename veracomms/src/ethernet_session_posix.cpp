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
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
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

// The connection is dead for good: reset by the printer, or given up on.
bool connectionGone(int error)
{
    return error == ECONNRESET || error == ECONNABORTED || error == EPIPE || error == ETIMEDOUT
        || error == ENOTCONN;
}

// Every exchange asks for its timeouts; the socket is told only of changes.
bool setTimeoutOption(int socket, int option, unsigned milliseconds, std::optional<unsigned>& current)
{
    if (current == milliseconds)
        return true;
    const timeval value = toTimeval(milliseconds);
    if (::setsockopt(socket, SOL_SOCKET, option, &value, sizeof value) != 0)
        return false;
    current = milliseconds;
    return true;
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

EthernetSession::EthernetSession(const std::string& address, Port port, unsigned connectTimeoutMs)
    : buffer(new char[BufferSize])
    , connectTimeout(connectTimeoutMs)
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
        const int events = waitFor(socket, POLLOUT, deadlineAfter(connectTimeout));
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

    // A large request leaves in several writes; without this its checksum
    // would wait for the acknowledgement of the payload before it.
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
        const Deadline deadline
            = deadlineAfter(readTimeout.value_or(0) != 0 ? *readTimeout : DefaultDrainTimeoutMs);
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
    return setTimeoutOption(socket, SO_RCVTIMEO, milliseconds, readTimeout);
}

bool EthernetSession::setWriteTimeout(unsigned milliseconds)
{
    return setTimeoutOption(socket, SO_SNDTIMEO, milliseconds, writeTimeout);
}

bool EthernetSession::failed(int error)
{
    if (connectionGone(error))
        lose();
    return false;
}

void EthernetSession::abandon()
{
    const linger reset { 1, 0 };
    ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    lose();
}

void EthernetSession::lose()
{
    connected = false;
    ::close(socket);
    socket = -1;
    position = 0;
    filled = 0;
}

long EthernetSession::receiveOnce(char* destination, std::size_t size, const Deadline* deadline)
{
    for (;;) {
        if (deadline) {
            const int events = waitFor(socket, POLLIN, *deadline);
            if (events <= 0)
                return -1;
        }
        ++receiveCount;
        const ssize_t got = ::recv(socket, destination, size, deadline ? MSG_DONTWAIT : 0);
        if (got > 0)
            return static_cast<long>(got);
        if (got == 0)
            return -1; // the printer closed its side
        if (errno == EINTR || (deadline && (errno == EAGAIN || errno == EWOULDBLOCK)))
            continue;
        failed(errno);
        return -1;
    }
}

bool EthernetSession::sendGathered(const Block* blocks, std::size_t count, const Deadline* deadline)
{
    iovec pieces[MaxGatheredBlocks];
    std::size_t used = 0;
    for (std::size_t i = 0; i < count; ++i)
        if (blocks[i].size > 0)
            pieces[used++] = { const_cast<void*>(blocks[i].data), blocks[i].size };

    iovec* next = pieces;
    while (used > 0) {
        // The send timeout bounds all the waits within one call, however
        // often the printer takes a few bytes, so it is lowered to what is
        // left of the deadline once that is less. A transfer that keeps up
        // never has it changed and costs nothing more than the sends.
        if (deadline) {
            const int left = millisecondsLeft(*deadline);
            if (left == 0) {
                abandon();
                return false;
            }
            const auto bound = static_cast<unsigned>(left);
            if (writeTimeout.value_or(0) == 0 || *writeTimeout > bound) {
                if (!setTimeoutOption(socket, SO_SNDTIMEO, bound, writeTimeout))
                    return failed(errno);
            }
        }
        msghdr message {};
        message.msg_iov = next;
        message.msg_iovlen = used;
        const ssize_t put = ::sendmsg(socket, &message, MSG_NOSIGNAL);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            // Nothing went out within the timeout: the printer holds part of
            // a frame that will not be finished in time.
            if (deadline && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                abandon();
                return false;
            }
            return failed(errno);
        }
        if (put == 0)
            return false;
        // Step past what went out; a partial send resumes inside a block.
        auto sent = static_cast<std::size_t>(put);
        while (used > 0 && sent >= next->iov_len) {
            sent -= next->iov_len;
            ++next;
            --used;
        }
        if (used > 0) {
            next->iov_base = static_cast<char*>(next->iov_base) + sent;
            next->iov_len -= sent;
        }
    }
    return true;
}

} // namespace Kestrum
