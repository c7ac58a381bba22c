// A printer that takes a request a few bytes at a time cannot hold the caller:
// the request has a bound as a whole, over TCP and over the USB device alike,
// while a printer that reads slowly but steadily still gets all of it.
#include "envelope.h"
#include "ethernet_session.h"
#include "frame_peer.h"
#include "usb_session.h"

#include <veracomms/veracomms.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace Kestrum {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr unsigned WriteTimeoutMs = 500;
// Many times what the line's buffers hold, and a bound of about two seconds
// with the write timeout.
constexpr std::size_t PayloadBytes = 192 * 1024;
// Small buffers on both ends of the TCP line, as a printer's would be, so that
// the kernel cannot take the request off the sender's hands at once.
constexpr int SocketBufferBytes = 8 * 1024;

enum class Transport { Tcp, Usb };

// The printer's end: a socket, or the master side of a pseudo-terminal.
// readSome returns the bytes read, 0 at the end or on failure, and -1 when
// there was nothing after all.
#ifdef _WIN32
using Descriptor = SOCKET;
constexpr Descriptor NoDescriptor = INVALID_SOCKET;

bool readable(Descriptor fd)
{
    WSAPOLLFD entry {};
    entry.fd = fd;
    entry.events = POLLIN;
    return ::WSAPoll(&entry, 1, 0) > 0 && (entry.revents & (POLLIN | POLLHUP));
}

long readSome(Descriptor fd, char* into, std::size_t size)
{
    const int got = ::recv(fd, into, static_cast<int>(size), 0);
    return got >= 0 ? got : 0;
}

void closeDescriptor(Descriptor fd)
{
    ::closesocket(fd);
}
#else
using Descriptor = int;
constexpr Descriptor NoDescriptor = -1;

bool readable(Descriptor fd)
{
    pollfd entry { fd, POLLIN, 0 };
    return ::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLIN | POLLHUP));
}

long readSome(Descriptor fd, char* into, std::size_t size)
{
    const ssize_t got = ::read(fd, into, size);
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return -1;
    return got >= 0 ? static_cast<long>(got) : 0;
}

void closeDescriptor(Descriptor fd)
{
    ::close(fd);
}
#endif

template <typename Value> void setOption(Descriptor fd, int level, int option, Value value)
{
    ::setsockopt(fd, level, option, reinterpret_cast<const char*>(&value), sizeof value);
}

// The printer's end of the line, read on a thread of its own: every period
// it takes up to burst bytes, until hurry() lets it take everything at once.
// After a few seconds it catches up by itself, so that a send with no bound
// of its own ends there, too late, rather than hanging the test. At the end of
// the stream it closes its side, as a printer would.
class PacedReader {
public:
    PacedReader(Descriptor fd, milliseconds period, std::size_t burst)
        : fd(fd)
        , period(period)
        , burst(burst)
        , worker([this] { run(); })
    {
    }
    ~PacedReader()
    {
        stopping = true;
        worker.join();
    }
    PacedReader(const PacedReader&) = delete;
    PacedReader& operator=(const PacedReader&) = delete;

    void hurry() { hurried = true; }

private:
    void run()
    {
        constexpr auto CatchUpAfter = std::chrono::seconds(5);
        const auto start = Clock::now();
        std::vector<char> block(64 * 1024);
        std::size_t got = 0;
        while (!stopping) {
            std::size_t allowed = block.size();
            if (!hurried) {
                const auto elapsed = Clock::now() - start;
                const auto due = static_cast<std::size_t>(elapsed / period + 1) * burst;
                if (elapsed < CatchUpAfter)
                    allowed = std::min(allowed, due > got ? due - got : 0);
            }
            if (allowed > 0 && readable(fd)) {
                const long n = readSome(fd, block.data(), allowed);
                if (n > 0) {
                    got += static_cast<std::size_t>(n);
                    continue;
                }
                if (n == 0) {
                    ::shutdown(fd, 1); // no more writes, on either system
                    return;
                }
            }
            std::this_thread::sleep_for(milliseconds(1));
        }
    }

    Descriptor fd;
    milliseconds period;
    std::size_t burst;
    std::atomic<bool> stopping { false };
    std::atomic<bool> hurried { false };
    std::thread worker;
};

// A session and the descriptor the printer reads its requests from.
class Line {
public:
    explicit Line(Transport transport)
    {
#ifndef _WIN32
        if (transport == Transport::Usb) {
            pty = std::make_unique<Pty>();
            session = std::make_unique<UsbSession>(pty->slavePath);
            peer = pty->master;
            return;
        }
#endif
        (void)transport;
        const Descriptor listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        // Set before listening, so that the accepted socket advertises a
        // small window from the start, and where the system lets a test say
        // so, in segments the size of a real link's: loopback's 64 KiB
        // segments do not fit such a window.
        setOption(listener, SOL_SOCKET, SO_RCVBUF, SocketBufferBytes);
#ifdef TCP_MAXSEG
        setOption(listener, IPPROTO_TCP, TCP_MAXSEG, 1024);
#endif
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::listen(listener, 1) != 0
            || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("listen");
        auto tcp = std::make_unique<EthernetSession>("127.0.0.1", static_cast<Port>(ntohs(address.sin_port)));
        setOption(static_cast<Descriptor>(tcp->descriptor()), SOL_SOCKET, SO_SNDBUF, SocketBufferBytes);
        session = std::move(tcp);
        peer = ::accept(listener, nullptr, nullptr);
        closeDescriptor(listener);
        ownsPeer = true;
    }
    ~Line()
    {
        session.reset();
        if (ownsPeer && peer != NoDescriptor)
            closeDescriptor(peer);
    }
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    std::unique_ptr<Session> session;
    Descriptor peer = NoDescriptor;

private:
    // Starts the socket layer where there is one to start.
    Comms comms;
#ifndef _WIN32
    std::unique_ptr<Pty> pty;
#endif
    bool ownsPeer = false;
};

struct RequestCase {
    const char* name;
    Transport transport;
    milliseconds period;
    std::size_t burst;
    bool delivered;
};

void PrintTo(const RequestCase& param, std::ostream* out)
{
    *out << param.name;
}

class BoundedRequest : public ::testing::TestWithParam<RequestCase> { };

TEST_P(BoundedRequest, EndsWithinItsBoundAndLeavesTheSessionUsableOrClosed)
{
    const RequestCase& param = GetParam();
    Line line(param.transport);
    ASSERT_TRUE(line.session->isOpen());
    ASSERT_NE(line.peer, NoDescriptor);
    PacedReader reader(line.peer, param.period, param.burst);

    Command command;
    command.root().append_child("update-software");
    command.payload.assign(PayloadBytes, 0x5a);
    command.writeTimeoutMs = WriteTimeoutMs;
    std::vector<std::uint8_t> frame;
    appendFrame(command, frame);
    const auto bound = milliseconds(WriteTimeoutMs + floorTransferMs(frame.size()));

    const auto start = Clock::now();
    const bool sent = send(*line.session, command);
    const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - start);

    EXPECT_EQ(sent, param.delivered);
    EXPECT_LT(took.count(), (bound + std::chrono::seconds(1)).count())
        << "ms, against a bound of " << bound.count();
    if (param.delivered) {
        // Taking longer than the write timeout is what the bound allows for.
        EXPECT_GT(took.count(), WriteTimeoutMs);
    }

    // The printer catches up; a session that stayed open must carry the next
    // request, one that gave up must say so.
    reader.hurry();
    if (line.session->isOpen()) {
        Command next;
        next.root().append_child("get-status");
        next.writeTimeoutMs = WriteTimeoutMs;
        EXPECT_TRUE(send(*line.session, next)) << "the session claims to be open";
    }
    // Closed while the printer still reads, so that it sees the stream end.
    line.session.reset();
}

// A trickle moves often enough to satisfy any per-call timeout and would take
// about six seconds; a steady reader takes about one, longer than the write
// timeout but well inside the bound.
const RequestCase Cases[] = {
    { "TcpTrickle", Transport::Tcp, milliseconds(250), 8192, false },
    { "TcpSteady", Transport::Tcp, milliseconds(40), 8192, true },
#ifndef _WIN32
    // The pseudo-terminal standing in for the device is a POSIX one.
    { "UsbTrickle", Transport::Usb, milliseconds(250), 8192, false },
    { "UsbSteady", Transport::Usb, milliseconds(40), 8192, true },
#endif
};

INSTANTIATE_TEST_SUITE_P(SlowPrinters, BoundedRequest, ::testing::ValuesIn(Cases),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace Kestrum
