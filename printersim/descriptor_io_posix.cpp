/*
 * Carries out the simulator's socket, polling and stop-signal calls with Linux system calls on
 * plain file descriptors. Listeners and accepted connections are handed out as ints that the
 * caller must close, while a StopSignal owns its descriptor. Watching that descriptor in wait
 * beside a connection lets raise end the wait at once. Failures come back as return values, and
 * retry marks the reads and writes worth repeating.
 */
#include "descriptor_io.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace printersim::io {

SocketLayer::SocketLayer() = default;
SocketLayer::~SocketLayer() = default;

int wait(Watch* watches, int count, int timeoutMs)
{
    // Fixed room for 8 watches; a larger count is refused before anything is polled.
    pollfd fds[8];
    if (count > 8)
        return -1;
    for (int i = 0; i < count; ++i)
        fds[i] = { watches[i].descriptor,
            static_cast<short>(((watches[i].events & Readable) ? POLLIN : 0)
                | ((watches[i].events & Writable) ? POLLOUT : 0)),
            0 };
    int result;
    do
        result = ::poll(fds, static_cast<nfds_t>(count), timeoutMs);
    while (result < 0 && errno == EINTR);
    // Failed can appear without being asked for, and together with Readable when a peer hangs up
    // with data still unread.
    for (int i = 0; i < count; ++i)
        watches[i].ready = static_cast<short>(((fds[i].revents & POLLIN) ? Readable : 0)
            | ((fds[i].revents & POLLOUT) ? Writable : 0)
            | ((fds[i].revents & (POLLERR | POLLHUP | POLLNVAL)) ? Failed : 0));
    return result;
}

long receive(int descriptor, bool, char* buffer, std::size_t count, bool* retry)
{
    // read serves sockets and terminals alike, so the socket flag is not needed here.
    const ssize_t got = ::read(descriptor, buffer, count);
    *retry = got < 0 && (errno == EINTR || errno == EAGAIN);
    return static_cast<long>(got);
}

long send(int descriptor, bool isSocket, const char* data, std::size_t count, bool* retry)
{
    // MSG_NOSIGNAL: a peer that went away must not end the simulator with SIGPIPE.
    const ssize_t put
        = isSocket ? ::send(descriptor, data, count, MSG_NOSIGNAL) : ::write(descriptor, data, count);
    *retry = put < 0 && (errno == EINTR || errno == EAGAIN);
    return static_cast<long>(put);
}

void closeDescriptor(int descriptor, bool)
{
    if (descriptor >= 0)
        ::close(descriptor);
}

void resetOnClose(int socket)
{
    // Lingering switched on with a time of 0 makes the later close drop unsent data and send a
    // reset.
    const linger immediately { 1, 0 };
    ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &immediately, sizeof immediately);
}

int openListener(const std::string& address, std::uint16_t port, std::uint16_t* boundPort, std::string* error)
{
    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1) {
        *error = "not an IPv4 address: " + address;
        return -1;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The message is built before the close, which could change errno.
    auto fail = [&](const std::string& what) {
        *error = what + ": " + std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        return -1;
    };
    if (fd < 0)
        return fail("cannot create a socket");
    // Only lets a restarted simulator take its port back from connections
    // still in TIME_WAIT; a live listener on the port still refuses the bind.
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
        return fail("cannot bind " + address + ":" + std::to_string(port));
    if (::listen(fd, 16) != 0)
        return fail("cannot listen on " + address + ":" + std::to_string(port));
    // With port 0 the system picks the port at bind, so the real number has to be read back.
    socklen_t length = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    *boundPort = ntohs(local.sin_port);
    return fd;
}

int acceptConnection(int listener)
{
    const int socket = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (socket < 0)
        return -1;
    // Replies go out in a few writes; do not let them wait for acknowledgements.
    const int yes = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    return socket;
}

bool StopSignal::open()
{
    // Opening again first releases the earlier descriptor.
    close();
    handle = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return handle >= 0;
}

void StopSignal::raise()
{
    // An eventfd takes an 8-byte number. Nothing here reads it back, so the descriptor stays
    // readable for every wait that watches it.
    const std::uint64_t one = 1;
    if (handle >= 0) [[maybe_unused]]
        const auto written = ::write(handle, &one, sizeof one);
}

void StopSignal::close()
{
    if (handle >= 0)
        ::close(handle);
    // Makes a second close, such as the destructor's, do nothing.
    handle = -1;
}

std::string makePrivateFolder(const std::string& prefix, std::string* error)
{
    std::error_code ec;
    // mkdtemp replaces the six X in place, so the string must be writable and afterwards holds the
    // real path.
    std::string pattern = (std::filesystem::temp_directory_path(ec) / (prefix + "-XXXXXX")).string();
    if (ec || !::mkdtemp(pattern.data())) {
        if (error)
            *error = "cannot create a temporary output folder";
        return {};
    }
    return pattern;
}

std::tm utcTime(std::time_t moment)
{
    std::tm parts {};
    ::gmtime_r(&moment, &parts);
    return parts;
}

} // namespace printersim::io
