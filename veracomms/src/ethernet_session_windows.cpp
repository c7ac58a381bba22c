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

// The connection is dead for good: reset by the printer, or given up on. A
// send that ran into SO_SNDTIMEO reports WSAETIMEDOUT, after which Winsock
// leaves the socket in an undefined state, so that ends the session too.
// WSAENETRESET on a connected socket means keep-alive found the peer gone.
bool connectionGone(int error)
{
    return error == ECONNRESET || error == ECONNABORTED || error == EPIPE || error == ETIMEDOUT
        || error == ENOTCONN || error == ENETRESET;
}

// recv and WSASend take int and ULONG sizes; larger requests go in pieces.
constexpr std::size_t MaxTransfer = 1u << 30;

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
            error = awaitConnection(handle, connectTimeout);
    }
    if (error == 0 && !setBlocking(handle, true))
        error = ::WSAGetLastError();
    if (error != 0) {
        openErrno = errnoFromWinsockError(error);
        ::closesocket(handle);
        socket = -1;
        return false;
    }

    // A large request leaves in several writes; without this its checksum
    // would wait for the acknowledgement of the payload before it.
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
        const Deadline deadline
            = deadlineAfter(readTimeout.value_or(0) != 0 ? *readTimeout : DefaultDrainTimeoutMs);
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

// Every exchange asks for its timeouts; the socket is told only of changes.
bool EthernetSession::setWriteTimeout(unsigned milliseconds)
{
    if (writeTimeout == milliseconds)
        return true;
    const DWORD value = milliseconds;
    if (::setsockopt(
            handleOf(socket), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&value), sizeof value)
        != 0)
        return false;
    writeTimeout = milliseconds;
    return true;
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
    ::setsockopt(
        handleOf(socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&reset), sizeof reset);
    lose();
}

void EthernetSession::lose()
{
    connected = false;
    ::closesocket(handleOf(socket));
    socket = -1;
    position = 0;
    filled = 0;
}

long EthernetSession::receiveOnce(char* destination, std::size_t size, const Deadline* deadline)
{
    const int count = static_cast<int>(std::min(size, MaxTransfer));
    for (;;) {
        // Without a deadline the read timeout bounds this one receive, as
        // SO_RCVTIMEO does on POSIX; 0 leaves it unbounded.
        const unsigned timeout = readTimeout.value_or(0);
        if (deadline || timeout != 0) {
            const int events = waitFor(socket, POLLIN, deadline ? *deadline : deadlineAfter(timeout));
            if (events <= 0)
                return -1;
        }
        // Once the socket is readable, recv returns at once even though the
        // socket blocks: with data, 0 at the end, or an error.
        ++receiveCount;
        const int got = ::recv(handleOf(socket), destination, count, 0);
        if (got > 0)
            return got;
        if (got == 0)
            return -1; // the printer closed its side
        const int error = errnoFromWinsockError(::WSAGetLastError());
        if (error == EINTR)
            continue;
        failed(error);
        return -1;
    }
}

bool EthernetSession::sendGathered(const Block* blocks, std::size_t count, const Deadline* deadline)
{
    struct Piece {
        const char* data;
        std::size_t size;
    };
    Piece pieces[MaxGatheredBlocks];
    std::size_t used = 0;
    for (std::size_t i = 0; i < count; ++i)
        if (blocks[i].size > 0)
            pieces[used++] = { static_cast<const char*>(blocks[i].data), blocks[i].size };
    if (used == 0)
        return true;

    // Winsock has no per-call MSG_DONTWAIT: with a deadline the socket does
    // not block for the length of this write, so that each send takes only
    // what there is room for and the wait for more room is bounded by the
    // deadline, not restarted by every few bytes the printer takes.
    const SOCKET handle = handleOf(socket);
    if (deadline && !setBlocking(handle, false))
        return failed(errnoFromWinsockError(::WSAGetLastError()));
    const bool written = [&] {
        Piece* next = pieces;
        while (used > 0) {
            WSABUF gathered[MaxGatheredBlocks];
            DWORD offeredBlocks = 0;
            std::size_t offered = 0;
            for (std::size_t i = 0; i < used && offered < MaxTransfer; ++i) {
                const std::size_t size = std::min(next[i].size, MaxTransfer - offered);
                gathered[offeredBlocks].buf = const_cast<char*>(next[i].data);
                gathered[offeredBlocks].len = static_cast<ULONG>(size);
                ++offeredBlocks;
                offered += size;
            }
            DWORD put = 0;
            if (::WSASend(handle, gathered, offeredBlocks, &put, 0, nullptr, nullptr) != 0) {
                const int error = errnoFromWinsockError(::WSAGetLastError());
                if (error == EINTR)
                    continue;
                if (deadline && error == EWOULDBLOCK) {
                    // Readiness with an error is left to the next send to report.
                    if (millisecondsLeft(*deadline) > 0 && waitFor(socket, POLLOUT, *deadline) > 0)
                        continue;
                    abandon();
                    return false;
                }
                return failed(error);
            }
            if (put == 0)
                return false;
            // Step past what went out; a partial send resumes inside a block.
            std::size_t sent = put;
            while (used > 0 && sent >= next->size) {
                sent -= next->size;
                ++next;
                --used;
            }
            if (used > 0) {
                next->data += sent;
                next->size -= sent;
            }
        }
        return true;
    }();
    // The session's other calls expect a blocking socket, unless the write
    // has closed it.
    if (deadline && connected && !setBlocking(handle, true))
        return failed(errnoFromWinsockError(::WSAGetLastError()));
    return written;
}

} // namespace Kestrum
