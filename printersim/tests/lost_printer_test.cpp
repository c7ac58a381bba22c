// A printer that goes away in the middle of an exchange (USB cable pulled,
// switched off, connection reset) is reported as lost: the error text says so,
// the printer reports itself closed and later commands fail at once without
// sending. A printer that merely does not answer in time is not lost.
#include "sim_client.h"

#include <veracomms/veracomms.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace printersim::test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr unsigned ReplyTimeoutMs = 3000;

enum class Loss {
    Reset, // the peer resets the connection mid-reply
    Unplug, // the device goes away while a reply is awaited
    Silence, // no reply at all: a timeout, not a loss
};

struct LossCase {
    const char* name;
    Transport transport;
    Loss loss;
};

class LostPrinter : public ::testing::TestWithParam<LossCase> {
protected:
    void SetUp() override
    {
        std::string error;
        simulator = startSimulator(GetParam().transport, error);
        ASSERT_TRUE(simulator) << error;
        printer = openPrinter(comms, *simulator, GetParam().transport);
        ASSERT_TRUE(printer);
    }
    void TearDown() override
    {
        if (unplugger.joinable())
            unplugger.join();
    }

    // Takes the device away once the request has arrived, as a pulled cable
    // would: the simulator's end of the pseudo-terminal closes.
    void unplugAfterRequest()
    {
        unplugger = std::thread([this] {
            const auto giveUp = Clock::now() + milliseconds(ReplyTimeoutMs);
            while (simulator->requests().empty() && Clock::now() < giveUp)
                std::this_thread::sleep_for(milliseconds(5));
            simulator->stop();
        });
    }

    Kestrum::Comms comms;
    std::unique_ptr<Simulator> simulator;
    std::unique_ptr<Kestrum::Printer> printer;
    std::thread unplugger;
};

TEST_P(LostPrinter, IsNamedAndClosedOnlyWhenReallyGone)
{
    switch (GetParam().loss) {
    case Loss::Reset:
        simulator->injectFault(Fault::ResetInText);
        break;
    case Loss::Unplug:
        simulator->injectFault(Fault::NoReply);
        unplugAfterRequest();
        break;
    case Loss::Silence:
        simulator->injectFault(Fault::NoReply);
        break;
    }
    const bool lost = GetParam().loss != Loss::Silence;
    Kestrum::KeyValStore settings { { "id-model-name", "" } };
    std::string error = "earlier text";
    const auto start = Clock::now();
    EXPECT_FALSE(printer->readSettings(settings, error, lost ? ReplyTimeoutMs : 300));
    if (lost) {
        EXPECT_LT(Clock::now() - start, milliseconds(ReplyTimeoutMs)) << "noticed before the timeout";
    }
    EXPECT_EQ(error, lost ? Kestrum::Printer::DisconnectedError : "earlier text");
    EXPECT_EQ(printer->isOpen(), !lost);

    if (lost) {
        if (unplugger.joinable())
            unplugger.join();
        const std::size_t journalled = simulator->requests().size();
        error.clear();
        const auto again = Clock::now();
        EXPECT_FALSE(printer->readSettings(settings, error, ReplyTimeoutMs));
        EXPECT_LT(Clock::now() - again, milliseconds(100)) << "a lost printer fails at once";
        EXPECT_EQ(error, Kestrum::Printer::DisconnectedError);
        EXPECT_EQ(simulator->requests().size(), journalled) << "nothing was sent";
    }
}

INSTANTIATE_TEST_SUITE_P(Losses, LostPrinter,
    ::testing::Values(LossCase { "ResetTcp", Transport::Tcp, Loss::Reset },
        LossCase { "UnplugPty", Transport::Pty, Loss::Unplug },
        LossCase { "SilenceTcp", Transport::Tcp, Loss::Silence },
        LossCase { "SilencePty", Transport::Pty, Loss::Silence }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace printersim::test
