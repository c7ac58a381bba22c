// The connection attempt to a network printer is bounded by the open options,
// against a port whose connection queue is full: the system then drops the
// attempt's packets unanswered, as for a printer that is switched off.
// (That is how Linux treats a full queue; this runs on POSIX only.)
#include <veracomms/veracomms.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace Kestrum {
namespace {

using namespace std::chrono_literals;

// A loopback port that listens with no room left in its queue, for as long as
// the object lives.
class SilentPort {
public:
    SilentPort()
    {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::listen(listener, 0) != 0
            || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("listen");
        number = ntohs(address.sin_port);
        // The first fills the queue, the others wait unanswered behind it.
        for (int i = 0; i < 3; ++i) {
            const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
            fillers.push_back(filler);
        }
    }
    ~SilentPort()
    {
        for (const int filler : fillers)
            ::close(filler);
        ::close(listener);
    }
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;

    std::uint16_t port() const { return number; }

private:
    int listener = -1;
    std::vector<int> fillers;
    std::uint16_t number = 0;
};

TEST(ConnectTimeout, IsTheOptionsAndFailsAsATimeout)
{
    const SilentPort silent;
    Comms comms;
    for (const unsigned timeoutMs : { 300u, 1200u }) {
        SCOPED_TRACE(timeoutMs);
        OpenOptions options;
        options.connectTimeoutMs = timeoutMs;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(comms.getEthernetPrinter("127.0.0.1", static_cast<Port>(silent.port()), options), nullptr);
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(lastOpenError(), ETIMEDOUT);
        EXPECT_GE(waited, std::chrono::milliseconds(timeoutMs));
        EXPECT_LT(waited, std::chrono::milliseconds(timeoutMs) + 800ms);
    }
}

} // namespace
} // namespace Kestrum
