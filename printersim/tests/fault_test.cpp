// The library against a misbehaving printer: every fault the simulator can
// inject ends the exchange with false (or, where a good reply still follows,
// with the answer), within the reply timeout, without touching the caller's
// error text; and the printer answers the next connection as usual.
#include "fault_injector.h"
#include "sim_client.h"

#include <veracomms/veracomms.h>

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <tuple>

namespace printersim::test {
namespace {

using Clock = std::chrono::steady_clock;

// Both reads use this timeout. The elapsed-time check allows four times as much, 6000 ms, so it
// bounds the exchange without demanding an exact duration.
constexpr unsigned ReplyTimeoutMs = 1500;

using Failure = Kestrum::Printer::Failure;

// In the table below, rows that are still answered expect Failure::None, while the others expect
// DamagedReply or NoAnswer. A reply that came but was unusable is thus told apart from one that
// never came.
struct FaultCase {
    Fault fault;
    bool answered; // a complete, correct reply still arrives
    Failure cause; // what the printer names as the reason afterwards
};

class InjectedFault : public OnEachTransport<FaultCase> { };

// The fault is injected once the first connection is open. A second connection then reads a
// different setting with nothing injected, which shows that the fault did not outlast the first
// exchange.
TEST_P(InjectedFault, EndsTheExchangeInTimeAndLeavesThePrinterUsable)
{
    const FaultCase fault = std::get<0>(GetParam());
    {
        // This printer lives only until the end of the inner block, so it is destroyed before the
        // second one is opened.
        auto printer = open();
        ASSERT_TRUE(printer);
        simulator->injectFault(fault.fault);
        Kestrum::KeyValStore settings { { "id-model-name", "" } };
        // A marker: a failed read must leave it alone, and a successful one must replace it with
        // the empty string, so a wrong write shows in either branch.
        std::string error = "untouched";
        const auto start = Clock::now();
        const bool ok = printer->readSettings(settings, error, ReplyTimeoutMs);
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(ReplyTimeoutMs) * 4);
        EXPECT_EQ(ok, fault.answered);
        EXPECT_EQ(printer->lastFailure(), fault.cause);
        if (ok) {
            EXPECT_EQ(settings.at("id-model-name"), simulator->setting("id-model-name"));
            EXPECT_EQ(error, "");
        } else {
            EXPECT_EQ(error, "untouched");
        }
    }
    auto printer = open();
    ASSERT_TRUE(printer);
    Kestrum::KeyValStore settings { { "id-printer-serial", "" } };
    std::string error;
    EXPECT_TRUE(printer->readSettings(settings, error, ReplyTimeoutMs));
    EXPECT_EQ(settings.at("id-printer-serial"), simulator->setting("id-printer-serial"));
}

// "drop-in-text" -> "DropInText", for test names.
std::string faultLabel(Fault fault)
{
    // GoogleTest accepts only letters, digits and underscores in parameter names, so hyphens are
    // dropped. Each one raises the flag that capitalises the next character; the flag starts
    // raised for the first word.
    std::string label;
    bool startOfWord = true;
    for (const char c : std::string(faultName(fault))) {
        if (c == '-') {
            startOfWord = true;
            continue;
        }
        // std::toupper is undefined for negative values other than EOF, and plain char may be
        // signed, hence the inner cast.
        label += startOfWord ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        startOfWord = false;
    }
    return label;
}

INSTANTIATE_TEST_SUITE_P(Faults, InjectedFault,
    ::testing::Combine(::testing::Values(FaultCase { Fault::DropInText, false, Failure::DamagedReply },
                           FaultCase { Fault::DropInPayload, false, Failure::DamagedReply },
                           FaultCase { Fault::DropInChecksum, false, Failure::DamagedReply },
                           FaultCase { Fault::FlipChecksumBit, false, Failure::DamagedReply },
                           FaultCase { Fault::NoTerminator, false, Failure::DamagedReply },
                           FaultCase { Fault::OversizeText, false, Failure::DamagedReply },
                           FaultCase { Fault::OversizePayload, false, Failure::DamagedReply },
                           FaultCase { Fault::GarbageBeforeReply, true, Failure::None },
                           FaultCase { Fault::Trickle, true, Failure::None },
                           FaultCase { Fault::NoReply, false, Failure::NoAnswer },
                           FaultCase { Fault::NoiseBurst, false, Failure::DamagedReply }),
        ::testing::Values(Transport::Tcp, Transport::Pty)),
    [](const auto& info) {
        return std::string(faultLabel(std::get<0>(info.param).fault))
            + transportName(std::get<1>(info.param));
    });

// A forced error is what every later reply reports, until it is cleared.
TEST(ForcedError, IsReportedUntilCleared)
{
    Simulator simulator;
    ASSERT_TRUE(simulator.start());
    Kestrum::Comms comms;
    auto printer = comms.getEthernetPrinter("127.0.0.1", static_cast<Kestrum::Port>(simulator.tcpPort()));
    ASSERT_TRUE(printer);
    std::string error;
    ASSERT_TRUE(printer->forceError(static_cast<Kestrum::ErrorType>(4711), error));

    Kestrum::KeyValStore settings { { "id-model-name", "" } };
    // The read returns true although error gets filled: the result says that the exchange worked,
    // while error carries the state the printer reports.
    ASSERT_TRUE(printer->readSettings(settings, error, 0));
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test for the code and the tab after it.
    EXPECT_EQ(error.rfind("4711\t", 0), 0u) << error;
    EXPECT_FALSE(settings.at("id-model-name").empty()) << "a printer in error still answers";

    ASSERT_TRUE(printer->clearError(Kestrum::ClearErrorAction::RetryCurrentPrintJob, error));
    // The read before left the 4711 text in error, so an empty string here shows that clearError
    // replaced it.
    EXPECT_EQ(error, "");
    ASSERT_TRUE(printer->readSettings(settings, error, 0));
    EXPECT_EQ(error, "");
}

} // namespace
} // namespace printersim::test
