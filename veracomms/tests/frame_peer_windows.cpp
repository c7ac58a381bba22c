// The scripted peer on Winsock, for the TCP tests under Windows. A loopback
// connection stands in for the stop pipe: a byte written to one end wakes
// whatever waits on the other. The peer holds its own start-up of the socket
// layer, so tests that never build a Comms can still connect to it.
#include "frame_peer.h"

#include <stdexcept>
#include <winsock2.h>

namespace Kestrum {

namespace {

SOCKET handleOf(int socket)
{
    // SOCKET is an unsigned type wider than int on 64-bit Windows, while the shared interface
    // keeps sockets as int, so each Winsock call converts back through here.
    return static_cast<SOCKET>(socket);
}

sockaddr_in loopbackAddress()
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Listens on a free loopback port; returns the socket and fills in the port.
SOCKET listenOnLoopback(std::uint16_t& port)
{
    // The address carries port 0, which makes bind choose a free port; getsockname then writes the
    // chosen one into the same address, in network byte order.
    const SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = loopbackAddress();
    int length = sizeof address;
    if (listener == INVALID_SOCKET
        || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(listener, 8) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("listen");
    port = ntohs(address.sin_port);
    return listener;
}

void connectedPair(int ends[2])
{
    std::uint16_t port = 0;
    const SOCKET listener = listenOnLoopback(port);
    const SOCKET writer = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = loopbackAddress();
    address.sin_port = htons(port);
    if (writer == INVALID_SOCKET
        || ::connect(writer, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("connect");
    // One thread can both connect and accept, because the listener's backlog completes the
    // connection before accept is called. The pair outlives the listener: ends[0] is the waiting
    // end and ends[1] the waking end.
    const SOCKET reader = ::accept(listener, nullptr, nullptr);
    ::closesocket(listener);
    if (reader == INVALID_SOCKET)
        throw std::runtime_error("accept");
    ends[0] = static_cast<int>(reader);
    ends[1] = static_cast<int>(writer);
}

// Waits until fd is readable; false when the stop end woke first or the wait failed.
bool readableBeforeStop(int fd, int stopFd)
{
    WSAPOLLFD entries[2] = { { handleOf(fd), POLLIN, 0 }, { handleOf(stopFd), POLLIN, 0 } };
    // A timeout of -1 waits without limit. If both ends are ready the stop end wins, so pending
    // data cannot delay a stop. A hang-up on fd also counts as readable, and the following recv
    // reports it.
    if (::WSAPoll(entries, 2, -1) <= 0)
        return false;
    return entries[1].revents == 0;
}

} // namespace

bool FdSession::read(char* buffer, int count)
{
    int done = 0;
    while (done < count) {
        // Each recv may deliver only part of the count, so every round waits again. For a count of
        // 10 and a first recv of 4, the next asks for 6 at buffer + 4. A closed connection gives 0
        // and ends the read as a failure.
        if (!readableBeforeStop(fd, stopFd))
            return false;
        const int got = ::recv(handleOf(fd), buffer + done, count - done, 0);
        if (got <= 0)
            return false;
        done += got;
    }
    return true;
}

bool FdSession::write(const char* data, int count)
{
    int done = 0;
    while (done < count) {
        const int put = ::send(handleOf(fd), data + done, count - done, 0);
        if (put <= 0)
            return false;
        done += put;
    }
    return true;
}

FramePeer::FramePeer(Handler handler)
    : handler(std::move(handler))
{
    // Winsock must be started before connectedPair creates its sockets.
    WSADATA data {};
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0)
        throw std::runtime_error("WSAStartup");
    connectedPair(stopPipe);
}

FramePeer::~FramePeer()
{
    // The worker polls stopPipe[0], so it has to be joined before the pair is closed; WSACleanup
    // comes after the last socket call.
    stop();
    ::closesocket(handleOf(stopPipe[0]));
    ::closesocket(handleOf(stopPipe[1]));
    ::WSACleanup();
}

void FramePeer::stop()
{
    // Nothing reads this byte, so the stop end stays readable. One byte therefore ends both the
    // session in serveOne and the accept loop around it.
    const char wake = 1;
    ::send(handleOf(stopPipe[1]), &wake, 1, 0);
    if (worker.joinable())
        worker.join();
    // Closed only after the join, since the worker polls and accepts on it. The -1 keeps a second
    // call, such as the destructor's, from closing it again.
    if (listener >= 0) {
        ::closesocket(handleOf(listener));
        listener = -1;
    }
}

void FramePeer::listenTcp()
{
    // Listening starts and tcpPort is set before the thread exists, so a client can connect as
    // soon as this returns.
    listener = static_cast<int>(listenOnLoopback(tcpPort));
    worker = std::thread([this] {
        for (;;) {
            if (!readableBeforeStop(listener, stopPipe[0]))
                return;
            const SOCKET connection = ::accept(handleOf(listener), nullptr, nullptr);
            if (connection == INVALID_SOCKET)
                continue;
            ++accepted;
            serveOne(static_cast<int>(connection), true);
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
            // The request is stored before the reply goes out, so a client holding its reply finds
            // the request in requests(). The lock ends before the handler runs; a handler calling
            // requests() would otherwise deadlock.
            std::lock_guard<std::mutex> lock(mutex);
            XmlVectorWriter text;
            request.document.save(text, "", pugi::format_raw | pugi::format_no_declaration);
            received.emplace_back(text.bytes.begin(), text.bytes.end());
        }
        const PeerReply reply = handler(request);
        // An empty reply sends nothing and the loop waits for the next request.
        if (!reply.bytes.empty()
            && !session.write(
                reinterpret_cast<const char*>(reply.bytes.data()), static_cast<int>(reply.bytes.size())))
            break;
        if (reply.closeAfter)
            break;
    }
    if (owned)
        ::closesocket(handleOf(fd));
}

std::vector<std::string> FramePeer::requests() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return received;
}

} // namespace Kestrum
