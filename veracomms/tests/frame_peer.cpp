/*
 * Plays the printer's side of a connection on a background thread: it takes request frames from a
 * descriptor, records their text, hands them to the handler and writes back the bytes it returns.
 * listenTcp passes accepted connections to serveOne one at a time, while serve passes it a single
 * descriptor that the caller keeps. Waits for input also watch the stop pipe, so one byte there
 * ends the thread. Start a peer once, with either call, because both assign the same worker.
 */
#include "frame_peer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace Kestrum {

// Succeeds only with all count bytes. There is no timeout: the wait ends with data, end of stream,
// an error or a stop.
bool FdSession::read(char* buffer, int count)
{
    int done = 0;
    while (done < count) {
        pollfd entries[2] = { { fd, POLLIN, 0 }, { stopFd, POLLIN, 0 } };
        if (::poll(entries, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // Checked before the data, so a stop wins even when bytes are waiting.
        if (entries[1].revents)
            return false;
        const ssize_t got = ::read(fd, buffer + done, static_cast<std::size_t>(count - done));
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (got <= 0)
            return false;
        done += static_cast<int>(got);
    }
    return true;
}

bool FdSession::write(const char* data, int count)
{
    int done = 0;
    while (done < count) {
        // Without MSG_NOSIGNAL, writing to a connection the other side has closed would raise
        // SIGPIPE and could end the test process.
        const ssize_t put = ::send(fd, data + done, static_cast<std::size_t>(count - done), MSG_NOSIGNAL);
        // send works on sockets only; a pseudo-terminal gives ENOTSOCK and is written with plain
        // write instead.
        if (put < 0 && errno == ENOTSOCK) {
            const ssize_t plain = ::write(fd, data + done, static_cast<std::size_t>(count - done));
            if (plain <= 0)
                return false;
            done += static_cast<int>(plain);
            continue;
        }
        if (put <= 0)
            return false;
        done += static_cast<int>(put);
    }
    return true;
}

FramePeer::FramePeer(Handler handler)
    : handler(std::move(handler))
{
    if (::pipe2(stopPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
}

FramePeer::~FramePeer()
{
    stop();
    ::close(stopPipe[0]);
    ::close(stopPipe[1]);
}

// The order matters: wake the worker, join it, and only then close the listener it polls. A second
// call finds nothing to join or close, so the destructor may follow an explicit stop.
void FramePeer::stop()
{
    if (stopPipe[1] >= 0) {
        // The byte is never read back, so the pipe stays readable and each later wait ends at once
        // too.
        const char wake = 1;
        [[maybe_unused]] const auto ignored = ::write(stopPipe[1], &wake, 1);
    }
    if (worker.joinable())
        worker.join();
    if (listener >= 0) {
        ::close(listener);
        listener = -1;
    }
}

void FramePeer::listenTcp()
{
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in address is still 0, so bind picks a free one and getsockname reads it back.
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(listener, 8) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("listen");
    // Set before the thread starts, so port() needs no lock.
    tcpPort = ntohs(address.sin_port);
    worker = std::thread([this] {
        for (;;) {
            pollfd entries[2] = { { listener, POLLIN, 0 }, { stopPipe[0], POLLIN, 0 } };
            if (::poll(entries, 2, -1) < 0 && errno == EINTR)
                continue;
            if (entries[1].revents)
                return;
            const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            ++accepted;
            // Returns when this connection ends; until then further clients wait in the listen
            // queue.
            serveOne(connection, true);
        }
    });
}

void FramePeer::serve(int fd)
{
    worker = std::thread([this, fd] { serveOne(fd, false); });
}

void FramePeer::serveOne(int fd, bool owned)
{
    FdSession session(fd, stopPipe[0]);
    FrameLimits unlimited { 1 << 20, 1u << 30 };
    for (;;) {
        Command request;
        if (!receive(session, request, unlimited))
            break;
        {
            // The lock is released before the handler runs, so a handler may call requests()
            // without deadlock. Recording comes first, so a client that has its reply will find
            // its request in the list.
            std::lock_guard<std::mutex> lock(mutex);
            XmlVectorWriter text;
            request.document.save(text, "", pugi::format_raw | pugi::format_no_declaration);
            received.emplace_back(text.bytes.begin(), text.bytes.end());
        }
        const PeerReply reply = handler(request);
        if (!reply.bytes.empty()
            && !session.write(
                reinterpret_cast<const char*>(reply.bytes.data()), static_cast<int>(reply.bytes.size())))
            break;
        if (reply.closeAfter)
            break;
    }
    if (owned)
        ::close(fd);
}

std::vector<std::string> FramePeer::requests() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return received;
}

Pty::Pty()
{
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        throw std::runtime_error("pty");
    char name[128];
    if (::ptsname_r(master, name, sizeof name) != 0)
        throw std::runtime_error("ptsname");
    slavePath = name;
    // Kept open because on Linux reads from the master fail once no slave descriptor is left.
    slaveHold = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    termios mode {};
    ::tcgetattr(slaveHold, &mode);
    ::cfmakeraw(&mode);
    ::tcsetattr(slaveHold, TCSANOW, &mode);
}

Pty::~Pty()
{
    ::close(slaveHold);
    ::close(master);
}

bool Pty::waitForPending(int count) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        int pending = 0;
        // The match is exact: with more than count bytes waiting, the loop runs to the five-second
        // deadline and returns false.
        if (::ioctl(slaveHold, FIONREAD, &pending) == 0 && pending == count)
            return true;
        ::poll(nullptr, 0, 1);
    }
    return false;
}

std::string Pty::drainMaster() const
{
    std::string bytes;
    char block[4096];
    for (;;) {
        pollfd entry { master, POLLIN, 0 };
        if (::poll(&entry, 1, 0) <= 0 || !(entry.revents & POLLIN))
            return bytes;
        const ssize_t got = ::read(master, block, sizeof block);
        if (got <= 0)
            return bytes;
        bytes.append(block, static_cast<std::size_t>(got));
    }
}

} // namespace Kestrum
