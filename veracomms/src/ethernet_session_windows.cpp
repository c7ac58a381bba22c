// The TCP session on Winsock. It mirrors the POSIX session: a bounded
// non-blocking connect, the same receive buffer and drain before closing;
// Winsock's error codes are reported as the errno values the header promises.
#include "ethernet_session.h"

#include "open_error.h"
#include "poll_wait.h"
#include "winsock_errors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <winsock2.h>
#include <ws2tcpip.h>

namespace Kestrum {

namespace {

constexpr int DrainBlock = 255;

SOCKET handleOf(int socket)
{
    return static_cast<SOCKET>(socket);
}

bool setBlocking(SOCKET socket, bool blocking)
{
    u_long nonBlocking = blocking ? 0 : 1;
    return ::ioctlsocket(socket, FIONBIO, &nonBlocking) == 0;
}

bool parseAddress(const std::string& text, in_addr& address)
{
    // inet_pton takes exactly four decimal parts and nothing after them,
    // unlike inet_addr, which also accepts shorthand forms.
    if (::inet_pton(AF_INET, text.c_str(), &address) != 1)
        return false;
    return address.s_addr != htonl(INADDR_ANY) && address.s_addr != htonl(INADDR_NONE);
}

// WSAPoll does not report a refused connection on every Windows release;
// select does, through the exception set.
int awaitConnection(SOCKET socket, unsigned milliseconds)
{
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(socket, &writable);
    FD_SET(socket, &failed);
    timeval limit {};
    limit.tv_sec = static_cast<long>(milliseconds / 1000);
    limit.tv_usec = static_cast<long>((milliseconds % 1000) * 1000);
    const int ready = ::select(0, nullptr, &writable, &failed, &limit);
    if (ready == 0)
        return WSAETIMEDOUT;
    if (ready == SOCKET_ERROR)
        return ::WSAGetLastError();
    int error = 0;
    int length = sizeof error;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0)
        return ::WSAGetLastError();
    return error;
}

bool setTimeout(int socket, int option, unsigned milliseconds)
{
    const DWORD value = milliseconds;
    return ::setsockopt(
               handleOf(socket), SOL_SOCKET, option, reinterpret_cast<const char*>(&value), sizeof value)
        == 0;
}

// One receive, after waiting up to timeout milliseconds (0: no limit) for data.
int receiveWithin(int socket, unsigned timeout, char* destination, int count, unsigned long& receiveCount)
{
    if (timeout != 0 && waitFor(socket, POLLIN, deadlineAfter(timeout)) <= 0)
        return -1;
    ++receiveCount;
    return ::recv(handleOf(socket), destination, count, 0);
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
    peer.sin_port = htons(static_cast<u_short>(port));
    if (!parseAddress(address, peer.sin_addr)) {
        openErrno = EINVAL;
        return false;
    }

    const SOCKET handle
        = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (handle == INVALID_SOCKET) {
        openErrno = errnoFromWinsockError(::WSAGetLastError());
        return false;
    }
    socket = static_cast<int>(handle);

    int error = 0;
    if (!setBlocking(handle, false)) {
        error = ::WSAGetLastError();
    } else if (::connect(handle, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        error = ::WSAGetLastError();
        if (error == WSAEWOULDBLOCK)
            error = awaitConnection(handle, ConnectTimeoutMs);
    }
    if (error == 0 && !setBlocking(handle, true))
        error = ::WSAGetLastError();
    if (error != 0) {
        openErrno = errnoFromWinsockError(error);
        ::closesocket(handle);
        socket = -1;
        return false;
    }

    // Requests are written in up to three pieces; without this the checksum
    // would wait for the acknowledgement of the text.
    const BOOL noDelay = TRUE;
    ::setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
    openErrno = 0;
    return true;
}

EthernetSession::~EthernetSession()
{
    if (socketsReady && connected && socket >= 0)
        drainAndClose();
    else if (socket >= 0)
        ::closesocket(handleOf(socket));
}

void EthernetSession::drainAndClose()
{
    const SOCKET handle = handleOf(socket);
    if (::shutdown(handle, SD_SEND) == 0) {
        // Wait for the printer to close its side, so that it sees an orderly
        // end rather than a reset. The whole wait is bounded, not each call.
        const Deadline deadline = deadlineAfter(readTimeout != 0 ? readTimeout : DefaultDrainTimeoutMs);
        char scratch[DrainBlock];
        for (;;) {
            const int events = waitFor(socket, POLLIN, deadline);
            if (events <= 0)
                break;
            // Readable: recv returns at once, with data, 0 at the end, or an error.
            const int got = ::recv(handle, scratch, sizeof scratch, 0);
            if (got <= 0)
                break;
        }
        const linger lingerOption { 1, 30 };
        ::setsockopt(
            handle, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&lingerOption), sizeof lingerOption);
    }
    ::closesocket(handle);
}

// Winsock leaves a socket in an undefined state after a receive that ran into
// SO_RCVTIMEO, so the read timeout is a wait for data before each receive
// instead, and the session stays usable after a timed-out read.
bool EthernetSession::setReadTimeout(unsigned milliseconds)
{
    if (!connected)
        return false;
    readTimeout = milliseconds;
    return true;
}

bool EthernetSession::setWriteTimeout(unsigned milliseconds)
{
    return setTimeout(socket, SO_SNDTIMEO, milliseconds);
}

bool EthernetSession::refill()
{
    position = 0;
    filled = 0;
    const int got = receiveWithin(socket, readTimeout, buffer.get(), BufferSize, receiveCount);
    if (got <= 0)
        return false;
    filled = got;
    return true;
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
        const int got = receiveWithin(socket, readTimeout, destination + done, count - done, receiveCount);
        if (got <= 0)
            return false;
        done += got;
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
        const int put = ::send(handleOf(socket), data + done, count - done, 0);
        if (put <= 0)
            return false;
        done += put;
    }
    return true;
}

} // namespace Kestrum
