// Winsock forms of the simulator's descriptor calls. Only sockets exist here:
// a pseudo-terminal has no Windows counterpart, and the stop signal is a UDP
// socket that sends itself one datagram.
#include "descriptor_io.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <filesystem>
#include <random>
#include <system_error>

namespace printersim::io {

namespace {

// Winsock keeps one last error per thread, so this has to run before another socket call on the
// same thread can replace it.
std::string lastSocketError()
{
    return std::system_category().message(::WSAGetLastError());
}

// These errors mean that nothing moved this time, not that the connection is broken. receive and
// send pass them on through *retry, so that the caller waits and tries again.
bool retryable(int error)
{
    return error == WSAEWOULDBLOCK || error == WSAEINTR || error == WSAEINPROGRESS;
}

SOCKET newSocket(int type, int protocol)
{
    // Not inherited by programs the simulator's host starts.
    return ::WSASocketW(
        AF_INET, type, protocol, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
}

} // namespace

SocketLayer::SocketLayer()
{
    WSADATA data {};
    // The result is remembered because WSAStartup calls are counted: only a successful one may be
    // balanced by WSACleanup in the destructor.
    started = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

SocketLayer::~SocketLayer()
{
    if (started)
        ::WSACleanup();
}

// Returns the number of ready descriptors, 0 on a timeout, or -1 on failure or for more than the 8
// watches the array holds. A negative timeout waits without limit.
int wait(Watch* watches, int count, int timeoutMs)
{
    WSAPOLLFD fds[8] {};
    if (count > 8)
        return -1;
    for (int i = 0; i < count; ++i) {
        fds[i].fd = static_cast<SOCKET>(watches[i].descriptor);
        fds[i].events = static_cast<short>(((watches[i].events & Readable) ? POLLRDNORM : 0)
            | ((watches[i].events & Writable) ? POLLWRNORM : 0));
    }
    const int result = ::WSAPoll(fds, static_cast<ULONG>(count), timeoutMs);
    // Failed is reported even when the caller did not ask for it, because poll sets the error,
    // hang-up and invalid flags regardless of the requested events.
    for (int i = 0; i < count; ++i)
        watches[i].ready = static_cast<short>(((fds[i].revents & POLLRDNORM) ? Readable : 0)
            | ((fds[i].revents & POLLWRNORM) ? Writable : 0)
            | ((fds[i].revents & (POLLERR | POLLHUP | POLLNVAL)) ? Failed : 0));
    return result == SOCKET_ERROR ? -1 : result;
}

// Gives the byte count, 0 when the peer closed in order, or -1 on an error. Check *retry first,
// since a retryable error also returns -1. The unnamed flag is ignored, as every descriptor here
// is a socket.
long receive(int descriptor, bool, char* buffer, std::size_t count, bool* retry)
{
    // recv takes an int length. A request for 3 GiB is cut to 1 GiB, so callers must loop until
    // they have everything.
    const int wanted = count > 1u << 30 ? 1 << 30 : static_cast<int>(count);
    const int got = ::recv(static_cast<SOCKET>(descriptor), buffer, wanted, 0);
    *retry = got == SOCKET_ERROR && retryable(::WSAGetLastError());
    return got;
}

// May take fewer bytes than offered, so the caller has to advance by the result and send the rest.
long send(int descriptor, bool, const char* data, std::size_t count, bool* retry)
{
    const int wanted = count > 1u << 30 ? 1 << 30 : static_cast<int>(count);
    const int put = ::send(static_cast<SOCKET>(descriptor), data, wanted, 0);
    *retry = put == SOCKET_ERROR && retryable(::WSAGetLastError());
    return put;
}

void closeDescriptor(int descriptor, bool)
{
    if (descriptor >= 0)
        ::closesocket(static_cast<SOCKET>(descriptor));
}

void resetOnClose(int socket)
{
    // Lingering switched on with a time of zero makes the later closesocket drop unsent data and
    // reset the connection, so this must be set before closing.
    const linger immediately { 1, 0 };
    ::setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_LINGER,
        reinterpret_cast<const char*>(&immediately), sizeof immediately);
}

// Returns -1 with *error filled in on failure; *boundPort is written only on success. Port 0 lets
// the system choose one, which getsockname then reads back.
int openListener(const std::string& address, std::uint16_t port, std::uint16_t* boundPort, std::string* error)
{
    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_port = ::htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1) {
        *error = "not an IPv4 address: " + address;
        return -1;
    }
    const SOCKET fd = newSocket(SOCK_STREAM, IPPROTO_TCP);
    // The error text is built before closesocket, which could replace the last error.
    auto fail = [&](const std::string& what) {
        *error = what + ": " + lastSocketError();
        if (fd != INVALID_SOCKET)
            ::closesocket(fd);
        return -1;
    };
    if (fd == INVALID_SOCKET)
        return fail("cannot create a socket");
    // Windows' SO_REUSEADDR would let two listeners share a port; exclusive
    // use makes a taken port fail the bind, as it does on POSIX.
    const BOOL yes = TRUE;
    ::setsockopt(fd, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
        return fail("cannot bind " + address + ":" + std::to_string(port));
    if (::listen(fd, 16) != 0)
        return fail("cannot listen on " + address + ":" + std::to_string(port));
    int length = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    *boundPort = ::ntohs(local.sin_port);
    return static_cast<int>(fd);
}

int acceptConnection(int listener)
{
    const SOCKET socket = ::accept(static_cast<SOCKET>(listener), nullptr, nullptr);
    if (socket == INVALID_SOCKET)
        return -1;
    // Small writes go out at once instead of being gathered, so a reply trickled byte by byte is
    // not merged by Nagle's algorithm.
    const BOOL yes = TRUE;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&yes), sizeof yes);
    return static_cast<int>(socket);
}

// Builds a loopback UDP socket connected to its own address, so raise can send without naming a
// destination and datagrams from other senders are not delivered.
bool StopSignal::open()
{
    // Opening again first releases the earlier socket, which would otherwise leak.
    close();
    const SOCKET fd = newSocket(SOCK_DGRAM, IPPROTO_UDP);
    if (fd == INVALID_SOCKET)
        return false;
    sockaddr_in self {};
    self.sin_family = AF_INET;
    self.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    int length = sizeof self;
    // The order matters: sin_port is still 0, so bind picks a free port, getsockname writes it
    // into self, and connect then aims at it.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&self), sizeof self) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&self), &length) != 0
        || ::connect(fd, reinterpret_cast<sockaddr*>(&self), sizeof self) != 0) {
        ::closesocket(fd);
        return false;
    }
    handle = static_cast<int>(fd);
    return true;
}

void StopSignal::raise()
{
    // The datagram is never read, so the socket stays readable for every
    // later wait, as a raised signal should.
    const char one = 1;
    if (handle >= 0)
        ::send(static_cast<SOCKET>(handle), &one, 1, 0);
}

void StopSignal::close()
{
    if (handle >= 0)
        ::closesocket(static_cast<SOCKET>(handle));
    // With the handle back at -1, a second close or a later raise does nothing.
    handle = -1;
}

std::string makePrivateFolder(const std::string& prefix, std::string* error)
{
    // The user's temporary folder lies in the user's profile, whose access
    // list already keeps other users out; a new folder inherits it.
    std::error_code ec;
    const auto base = std::filesystem::temp_directory_path(ec);
    std::mt19937 random(std::random_device {}());
    // create_directory returns false without an error when the folder already exists, so the loop
    // tries another number. A real error sets ec and ends the loop at once, as does a failure to
    // find the temporary folder.
    for (int attempt = 0; !ec && attempt < 100; ++attempt) {
        const auto folder = base / (prefix + "-" + std::to_string(random()));
        if (std::filesystem::create_directory(folder, ec))
            return folder.string();
    }
    if (error)
        *error = "cannot create a temporary output folder";
    // An empty string signals failure; the error pointer may be null.
    return {};
}

std::tm utcTime(std::time_t moment)
{
    // Windows takes the result first and the time second. Filling a local structure avoids the
    // shared buffer that gmtime returns.
    std::tm parts {};
    ::gmtime_s(&parts, &moment);
    return parts;
}

} // namespace printersim::io
