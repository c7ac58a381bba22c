// A printer that answers too slowly to time out any single read, or talks
// garbage instead of answering, still cannot hold the caller: every reply has
// a bound as a whole, over TCP and over the USB device alike. The printer is
// served again afterwards.
#include "fault_injector.h"
#include "sim_client.h"

#include "envelope.h"
#include "ethernet_session.h"
#include "usb_session.h"

#include <veracomms/veracomms.h>

#include <gtest/gtest.h>

#include <chrono>
#include <tuple>

namespace printersim::test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Shorter than the simulator's stall, whose bytes come 100 ms apart: only a
// bound on the whole reply ends these waits in time.
constexpr unsigned ReadTimeoutMs = 400;

struct BoundCase {
    Fault fault;
};

class BoundedReply : public OnEachTransport<BoundCase> {
protected:
    std::unique_ptr<Kestrum::Session> openSession()
    {
        if (transport() == Transport::Tcp)
            return std::make_unique<Kestrum::EthernetSession>(
                "127.0.0.1", static_cast<Kestrum::Port>(simulator->tcpPort()));
        return std::make_unique<Kestrum::UsbSession>(simulator->ptyPath());
    }
};

// The report reply carries a payload, so the stall can sit in any part of it.
TEST_P(BoundedReply, FailsWithinTheBoundAndThePrinterIsServedAgain)
{
    auto session = openSession();
    ASSERT_TRUE(session->isOpen());
    simulator->injectFault(std::get<0>(GetParam()).fault);
    Kestrum::Command command;
    command.root().append_child("get-report");
    command.readTimeoutMs = ReadTimeoutMs;

    const auto start = Clock::now();
    EXPECT_FALSE(Kestrum::transact(*session, command));
    const auto took = Clock::now() - start;

    // First byte, text and payload each get the read timeout; the report is a
    // few KiB, a few tens of ms at the floor rate.
    const auto bound = milliseconds(3 * ReadTimeoutMs + Kestrum::floorTransferMs(64 * 1024) + 250);
    EXPECT_LT(took, bound) << std::chrono::duration_cast<milliseconds>(took).count() << " ms";
    session.reset();
    if (transport() == Transport::Pty) {
        // A device cannot be hung up on: wait out the rest of the stalled
        // reply, as a user unplugging nothing would have to.
        Client(*simulator, transport()).readRaw(300);
    }

    auto printer = open();
    ASSERT_TRUE(printer);
    Kestrum::KeyValStore settings { { "id-printer-serial", "" } };
    std::string error;
    EXPECT_TRUE(printer->readSettings(settings, error, 0));
    EXPECT_EQ(settings.at("id-printer-serial"), simulator->setting("id-printer-serial"));
}

INSTANTIATE_TEST_SUITE_P(Stalls, BoundedReply,
    ::testing::Combine(
        ::testing::Values(BoundCase { Fault::TrickleBeforeReply }, BoundCase { Fault::FloodBeforeReply },
            BoundCase { Fault::TrickleInText }, BoundCase { Fault::TrickleInPayload }),
        ::testing::Values(Transport::Tcp, Transport::Pty)),
    [](const auto& info) {
        std::string name = faultName(std::get<0>(info.param).fault);
        name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
        return name + transportName(std::get<1>(info.param));
    });

} // namespace
} // namespace printersim::test
