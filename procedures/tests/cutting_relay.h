// A loopback TCP relay to the simulated printer that loses the printer after
// the caller has sent a given number of bytes: both sides are reset, as when a
// cable is pulled in the middle of a transfer. One connection; POSIX only.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <thread>

// The constructor opens the listener and starts one thread that runs relay(); the destructor stops
// and joins it. Ports, limit and listener are set before the thread starts, so `stopping` is the
// only member both threads use while one of them may change it.
class CuttingRelay {
public:
    CuttingRelay(std::uint16_t targetPort, std::uint64_t cutAfter)
        : targetPort(targetPort)
        , cutAfter(cutAfter)
    {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        // Port 0 lets the system pick a free port; getsockname then reads back which one. If a
        // step fails, listenPort stays 0 and no thread is started.
        sockaddr_in address = loopback(0);
        socklen_t size = sizeof address;
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0
            || ::listen(listener, 1) != 0
            || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        listenPort = ntohs(address.sin_port);
        thread = std::thread([this] { relay(); });
    }

    ~CuttingRelay()
    {
        // The order matters: the flag ends the relay's loops, the join waits for them, and only
        // then is the listener closed, since the thread may still be polling it.
        stopping = true;
        if (thread.joinable())
            thread.join();
        if (listener >= 0)
            ::close(listener);
    }

    CuttingRelay(const CuttingRelay&) = delete;
    CuttingRelay& operator=(const CuttingRelay&) = delete;

    std::uint16_t port() const { return listenPort; } // 0 when it could not listen

private:
    static sockaddr_in loopback(std::uint16_t port)
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }

    static void reset(int socket)
    {
        // Lingering on with a time of 0 makes close() drop unsent data and send a TCP reset
        // instead of an orderly end.
        const linger abort { 1, 0 };
        ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        ::close(socket);
    }

    bool waitReadable(int socket)
    {
        // Polls in 50 ms slices so that a destructor call is noticed even if nobody ever connects.
        while (!stopping) {
            pollfd one { socket, POLLIN, 0 };
            if (::poll(&one, 1, 50) > 0)
                return true;
        }
        return false;
    }

    void relay()
    {
        if (!waitReadable(listener))
            return;
        const int caller = ::accept(listener, nullptr, nullptr);
        const int printer = ::socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in target = loopback(targetPort);
        if (caller < 0 || printer < 0
            || ::connect(printer, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
            // The caller is reset here too, so it sees a lost connection rather than waiting on a
            // relay that has no printer.
            if (caller >= 0)
                reset(caller);
            if (printer >= 0)
                ::close(printer);
            return;
        }
        // Counts only bytes from the caller; the printer's answers pass through without bringing
        // the cut nearer.
        std::uint64_t forwarded = 0;
        char buffer[64 * 1024];
        while (!stopping && forwarded < cutAfter) {
            pollfd both[] = { { caller, POLLIN, 0 }, { printer, POLLIN, 0 } };
            if (::poll(both, 2, 50) <= 0)
                continue;
            for (int side = 0; side < 2; ++side) {
                if (!(both[side].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const int from = side == 0 ? caller : printer;
                const int to = side == 0 ? printer : caller;
                // Caps the read so that no byte beyond the limit is passed on. With cutAfter
                // 100000, a full first read of 65536 leaves at most 34464 for the next. The loop
                // condition and taking the caller's side first keep the subtraction from going
                // below zero.
                std::size_t wanted = sizeof buffer;
                if (side == 0 && cutAfter - forwarded < wanted)
                    wanted = std::size_t(cutAfter - forwarded);
                const ssize_t got = ::recv(from, buffer, wanted, 0);
                // An orderly close (0), an error or a short send all count as the end.
                // MSG_NOSIGNAL turns a write to a closed socket into an error instead of a SIGPIPE
                // that would kill the test process.
                if (got <= 0 || ::send(to, buffer, std::size_t(got), MSG_NOSIGNAL) != got) {
                    // Setting the count to the limit also ends the outer loop, since break leaves
                    // only the inner one.
                    forwarded = cutAfter;
                    break;
                }
                if (side == 0)
                    forwarded += std::uint64_t(got);
            }
        }
        // Reached at the limit, on a lost side and on stopping alike, so both ends see a reset in
        // each case.
        reset(caller);
        reset(printer);
    }

    std::uint16_t targetPort;
    std::uint64_t cutAfter;
    int listener = -1;
    std::uint16_t listenPort = 0;
    std::atomic<bool> stopping { false };
    std::thread thread;
};
