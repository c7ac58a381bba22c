// A simulator that must serve a fixed port passes over loopback addresses
// another program holds, and says so plainly when it finds none free.
#include "loopback_address.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace printersim {
namespace {

// Another program's listener on address:port.
class HeldAddress {
public:
    // With port 0 the system picks a free port, which boundPort then reports. A failed bind or
    // listen only leaves held false, so callers must check it before relying on the address.
    HeldAddress(const std::string& address, std::uint16_t port)
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local {};
        local.sin_family = AF_INET;
        local.sin_port = htons(port);
        ::inet_pton(AF_INET, address.c_str(), &local.sin_addr);
        held = ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 && ::listen(fd, 1) == 0;
        // The structure still holds port 0 after binding; getsockname fills in the port really
        // assigned. For a fixed port the requested value is already right.
        if (held && port == 0) {
            socklen_t size = sizeof local;
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size);
        }
        boundPort = ntohs(local.sin_port);
    }
    // Closing the socket gives the address up, so the object must outlive the search that is meant
    // to find it taken.
    ~HeldAddress() { ::close(fd); }
    bool held = false;
    std::uint16_t boundPort = 0;

private:
    int fd = -1;
};

// Hands out the given addresses in turn, the last one for ever.
AddressSource inTurn(std::vector<std::string> addresses)
{
    // The lambda owns the list and its own counter, and is mutable so that the counter can
    // advance. Four addresses are read at indexes 0, 1, 2, 3, 3 and so on. The list must not be
    // empty, because size() - 1 would wrap round.
    return [addresses, next = std::size_t(0)]() mutable {
        return addresses[std::min(next++, addresses.size() - 1)];
    };
}

TEST(LoopbackAddress, PassesOverAddressesOthersHold)
{
    const HeldAddress first("127.77.0.2", 0);
    ASSERT_TRUE(first.held);
    const std::uint16_t port = first.boundPort;
    // The same port can be held separately on each loopback address, so the second listener reuses
    // the port picked for the first.
    const HeldAddress second("127.77.0.3", port);
    ASSERT_TRUE(second.held);

    std::string address, error;
    auto simulator = startOnLoopback(
        {}, port, &address, &error, inTurn({ "127.77.0.2", "127.77.0.3", "127.77.0.2", "127.77.0.4" }));
    ASSERT_TRUE(simulator) << error;
    EXPECT_EQ(address, "127.77.0.4");
    EXPECT_EQ(simulator->tcpPort(), port);
}

TEST(LoopbackAddress, NamesThePortWhenEveryAddressIsHeld)
{
    const HeldAddress held("127.77.0.5", 0);
    ASSERT_TRUE(held.held);
    std::string address = "unchanged", error;
    // This source repeats its one held address without end, so the search must give up by itself.
    // On failure the address output keeps its old value.
    EXPECT_FALSE(startOnLoopback({}, held.boundPort, &address, &error, inTurn({ "127.77.0.5" })));
    EXPECT_EQ(address, "unchanged");
    EXPECT_NE(error.find("port " + std::to_string(held.boundPort)), std::string::npos) << error;
}

TEST(LoopbackAddress, SimulatorsSideBySideTakeAddressesOfTheirOwn)
{
    // Supplies a port number for the simulators and keeps holding it on its own address for the
    // whole test.
    const HeldAddress probe("127.77.0.6", 0);
    ASSERT_TRUE(probe.held);
    std::vector<std::unique_ptr<Simulator>> simulators;
    std::vector<std::string> addresses;
    // Each simulator stays alive in the vector and keeps its address taken, so the twenty searches
    // on one port must end at twenty different addresses. No source is passed, which puts the
    // default one to the test.
    for (int i = 0; i < 20; ++i) {
        std::string address, error;
        simulators.push_back(startOnLoopback({}, probe.boundPort, &address, &error));
        ASSERT_TRUE(simulators.back()) << error;
        EXPECT_EQ(std::count(addresses.begin(), addresses.end(), address), 0) << address;
        addresses.push_back(address);
    }
}

} // namespace
} // namespace printersim
