// Plain loopback TCP endpoints for the benchmark references: a peer that
// answers every request of a known size with prepared bytes, and a client that
// does the same exchange with bare socket calls. The library's exchanges are
// measured against the same peer (or the simulator) on the same loopback.
#pragma once

#include "session.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace loopback {

inline void setNoDelay(int fd)
{
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

inline bool sendAll(int fd, const std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t put = ::send(fd, data, size, MSG_NOSIGNAL);
        if (put <= 0)
            return false;
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

// Reads and drops size bytes through a scratch block.
inline bool receiveAndDrop(int fd, std::size_t size, std::vector<std::uint8_t>& scratch)
{
    while (size > 0) {
        const ssize_t got = ::recv(fd, scratch.data(), std::min(size, scratch.size()), 0);
        if (got <= 0)
            return false;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

inline bool receiveAll(int fd, std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t got = ::recv(fd, data, std::min<std::size_t>(size, 1 << 20), 0);
        if (got <= 0)
            return false;
        data += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// Keeps the calling thread off the last processor it may use, and hands that
// one processor to another thread, for as long as it lives. A round trip
// between two threads on one processor takes about half as long as between
// two, and the scheduler picks either from run to run; with the client and
// the peer held apart, as a real printer is, a round trip's time repeats.
class ProcessorsApart {
public:
    ProcessorsApart()
    {
        if (::sched_getaffinity(0, sizeof callerMask, &callerMask) != 0 || CPU_COUNT(&callerMask) < 2)
            return;
        int last = CPU_SETSIZE - 1;
        while (!CPU_ISSET(last, &callerMask))
            --last;
        CPU_ZERO(&peerMask);
        CPU_SET(last, &peerMask);
        cpu_set_t rest = callerMask;
        CPU_CLR(last, &rest);
        pinned = ::sched_setaffinity(0, sizeof rest, &rest) == 0;
    }
    ~ProcessorsApart()
    {
        if (pinned)
            ::sched_setaffinity(0, sizeof callerMask, &callerMask);
    }
    ProcessorsApart(const ProcessorsApart&) = delete;
    ProcessorsApart& operator=(const ProcessorsApart&) = delete;

    // Called on the other thread.
    void takeTheLastProcessor() const
    {
        if (pinned)
            ::sched_setaffinity(0, sizeof peerMask, &peerMask);
    }

private:
    cpu_set_t callerMask {};
    cpu_set_t peerMask {};
    bool pinned = false;
};

// Serves one connection: reads requestSize bytes, writes the reply, and again
// until the client goes away. Apart: the peer and the thread that makes it
// run on processors of their own (see ProcessorsApart).
class Peer {
public:
    enum class Placement { AnyProcessor, Apart };

    Peer(std::size_t requestSize, std::vector<std::uint8_t> reply, Placement placement = Placement::AnyProcessor)
        : requestSize(requestSize)
        , reply(std::move(reply))
    {
        if (placement == Placement::Apart)
            apart = std::make_unique<ProcessorsApart>();
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::listen(listener, 1) != 0
            || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            std::abort();
        port = ntohs(address.sin_port);
        worker = std::thread([this] {
            if (apart)
                apart->takeTheLastProcessor();
            serve();
        });
    }
    ~Peer()
    {
        ::shutdown(listener, SHUT_RDWR);
        worker.join();
        ::close(listener);
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    std::uint16_t port = 0;

private:
    void serve()
    {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        setNoDelay(fd);
        std::vector<std::uint8_t> scratch(1 << 20);
        while (receiveAndDrop(fd, requestSize, scratch) && sendAll(fd, reply.data(), reply.size())) { }
        ::close(fd);
    }

    std::size_t requestSize;
    std::vector<std::uint8_t> reply;
    std::unique_ptr<ProcessorsApart> apart;
    int listener = -1;
    std::thread worker;
};

// The reference: the same bytes through bare socket calls.
class BareClient {
public:
    explicit BareClient(std::uint16_t port)
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in peer {};
        peer.sin_family = AF_INET;
        peer.sin_port = htons(port);
        peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0)
            std::abort();
        setNoDelay(fd);
    }
    ~BareClient() { ::close(fd); }
    BareClient(const BareClient&) = delete;
    BareClient& operator=(const BareClient&) = delete;

    // Writes the request, then reads replySize bytes into reply (resized to fit).
    bool exchange(
        const std::vector<std::uint8_t>& request, std::vector<std::uint8_t>& reply, std::size_t replySize)
    {
        reply.resize(replySize);
        return sendAll(fd, request.data(), request.size()) && receiveAll(fd, reply.data(), replySize);
    }

private:
    int fd = -1;
};

// Counts the bytes an exchange moves, to size the bare reference exactly.
class CountingSession : public Kestrum::Session {
public:
    explicit CountingSession(std::unique_ptr<Kestrum::Session> inner)
        : inner(std::move(inner))
    {
    }
    bool read(char* buffer, int count) override
    {
        const bool ok = inner->read(buffer, count);
        if (ok)
            bytesRead += static_cast<std::size_t>(count);
        return ok;
    }
    bool write(const char* data, int count) override
    {
        const bool ok = inner->write(data, count);
        if (ok)
            bytesWritten += static_cast<std::size_t>(count);
        return ok;
    }
    bool setReadTimeout(unsigned ms) override { return inner->setReadTimeout(ms); }
    bool setWriteTimeout(unsigned ms) override { return inner->setWriteTimeout(ms); }
    bool isOpen() const override { return inner->isOpen(); }

    // The inner session's own block-wise reading and gathered writes, so that
    // counting does not change how the bytes move or how long they may take.
    std::string_view pending(Kestrum::Deadline deadline) override { return inner->pending(deadline); }
    void take(std::size_t count) override
    {
        inner->take(count);
        bytesRead += count;
    }
    bool readBy(char* buffer, std::size_t count, Kestrum::Deadline deadline) override
    {
        const bool ok = inner->readBy(buffer, count, deadline);
        if (ok)
            bytesRead += count;
        return ok;
    }
    bool writeBlocksBy(const Block* blocks, std::size_t count, Kestrum::Deadline deadline) override
    {
        const bool ok = inner->writeBlocksBy(blocks, count, deadline);
        for (std::size_t i = 0; ok && i < count; ++i)
            bytesWritten += blocks[i].size;
        return ok;
    }

    std::size_t bytesRead = 0;
    std::size_t bytesWritten = 0;

private:
    std::unique_ptr<Kestrum::Session> inner;
};

} // namespace loopback
