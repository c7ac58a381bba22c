// What OpenOptions change about an open printer: every byte told to the
// traffic observer exactly as it moved, and one reply wait for every command.
#include "frame_peer.h"
#include "observed_session.h"
#include "printer_fixture.h"
#include "socket_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace Kestrum {
namespace {

using namespace std::chrono_literals;

// One failed transfer reduced to its direction and size. The equality lets a test compare a whole
// list of failures at once, so an extra or missing report fails as surely as a wrong one.
struct Failure {
    TrafficDirection direction;
    std::size_t size;
    bool operator==(const Failure& other) const { return direction == other.direction && size == other.size; }
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages, giving for
// example "received 500" instead of raw object bytes.
void PrintTo(const Failure& failure, std::ostream* out)
{
    *out << (failure.direction == TrafficDirection::Sent ? "sent " : "received ") << failure.size;
}

// What an observer was told, both ways.
struct TrafficLog {
    std::vector<std::uint8_t> sent;
    std::vector<std::uint8_t> received;
    std::vector<Failure> failures;

    // The returned observer holds its own shared_ptr to the log, so the log outlives whoever keeps
    // the observer, and use_count() shows how many observers are still held.
    static TrafficObserver into(const std::shared_ptr<TrafficLog>& log)
    {
        return [log](const Traffic& traffic) {
            // A failed transfer has no bytes to show, only the size it was for, so it has to leave
            // before the code below that dereferences the pointer.
            if (traffic.failed) {
                EXPECT_EQ(traffic.bytes, nullptr);
                log->failures.push_back({ traffic.direction, traffic.size });
                return;
            }
            ASSERT_NE(traffic.bytes, nullptr);
            ASSERT_GT(traffic.size, 0u);
            auto& bytes = traffic.direction == TrafficDirection::Sent ? log->sent : log->received;
            bytes.insert(bytes.end(), traffic.bytes, traffic.bytes + traffic.size);
        };
    }
};

// A Printer over an observed in-memory wire.
struct ObservedPrinter {
    // Member order matters: wire and log must exist before the printer's initialiser uses them.
    // Destruction runs in reverse, so the printer goes first and the fixed clock last.
    FixedEnvelopeClock clock;
    std::shared_ptr<MemoryWire> wire = std::make_shared<MemoryWire>();
    std::shared_ptr<TrafficLog> log = std::make_shared<TrafficLog>();
    Printer printer { std::make_unique<ObservedSession>(
        std::make_unique<MemorySession>(wire), TrafficLog::into(log)) };
};

// The binary-size element must agree with the payload appended after the text, so it is computed
// here: 70000 payload bytes give <binary-size>70000</binary-size>.
std::vector<std::uint8_t> replyWith(const std::string& body, const std::vector<std::uint8_t>& payload = {})
{
    return replyFrame(
        "<prn><binary-size>" + std::to_string(payload.size()) + "</binary-size>" + body + "</prn>", payload);
}

struct ExchangeCase {
    const char* name;
    std::vector<std::uint8_t> reply;
    std::function<bool(Printer&)> run;
};

void PrintTo(const ExchangeCase& c, std::ostream* out)
{
    *out << c.name;
}

class ObservedExchange : public ::testing::TestWithParam<ExchangeCase> { };

// Reply text is scanned where the transport holds it and payloads are read in
// blocks; a frame is written as gathered blocks or raw. The observer sees the
// bytes of every path, in order, each once.
TEST_P(ObservedExchange, ToldEveryByteBothWaysInOrder)
{
    ObservedPrinter observed;
    observed.wire->addReply(GetParam().reply);
    ASSERT_TRUE(GetParam().run(observed.printer));
    // written() joins all write calls, so the comparison checks bytes and order without depending
    // on how the frame was split into writes.
    EXPECT_EQ(observed.log->sent, observed.wire->written());
    // Equality with the whole reply also shows that the printer read the frame to its end,
    // including the four checksum bytes after the payload.
    EXPECT_EQ(observed.log->received, GetParam().reply);
    EXPECT_EQ(observed.log->failures, std::vector<Failure> {});
}

// RawBytes passes its length explicitly because the data contains a zero byte: six characters of
// "<prn/>" plus the five bytes 0 to 4 make 11. It expects no reply, so its received log must stay
// empty.
INSTANTIATE_TEST_SUITE_P(Commands, ObservedExchange,
    ::testing::Values(ExchangeCase { "ReplyText",
                          replyWith("<get-response><param id=\"id-model-name\">M1</param></get-response>"),
                          [](Printer& p) {
                              KeyValStore identity { { "id-model-name", "" } };
                              std::string error;
                              return p.readSettings(identity, error, 0);
                          } },
        ExchangeCase { "ReplyPayload",
            replyWith("<get-report-response/>", std::vector<std::uint8_t>(70000, 7)),
            [](Printer& p) {
                std::vector<std::uint8_t> report;
                std::string error;
                return p.getReport(report, error);
            } },
        ExchangeCase { "RequestPayload", replyWith("<update-glintmark-response/>"),
            [](Printer& p) {
                std::string error;
                return p.updateGlintmark(2, std::vector<std::uint8_t>(3000, 9), error);
            } },
        ExchangeCase { "RawBytes", {}, [](Printer& p) { return p.write("<prn/>\0\1\2\3\4", 11); } }),
    [](const ::testing::TestParamInfo<ExchangeCase>& info) { return std::string(info.param.name); });

// A transfer that fails is reported with what it was for, after the bytes that
// did move.
TEST(ObservedFailure, NamesTheDirectionAndTheBytesItWasFor)
{
    const std::vector<std::uint8_t> reply
        = replyWith("<get-report-response/>", std::vector<std::uint8_t>(500, 1));
    // Length of the reply's text part including its terminating zero. The document text holds no
    // zero itself, so the first one found is the terminator.
    const std::size_t text = std::find(reply.begin(), reply.end(), std::uint8_t { 0 }) - reply.begin() + 1;
    struct Case {
        const char* name;
        bool failWrites;
        std::size_t replyKept;
        Failure failure;
        std::size_t received;
    };
    // In the last case the text and 100 of 500 payload bytes are available. The payload is asked
    // for as one read of 500, which the memory session refuses as a whole, so the failure says 500
    // and only the text counts as received. Without any reply the failed read has size 0.
    const Case cases[] = {
        { "WriteRefused", true, 0, { TrafficDirection::Sent, 0 }, 0 },
        { "NoReply", false, 0, { TrafficDirection::Received, 0 }, 0 },
        { "ReplyCutInPayload", false, text + 100, { TrafficDirection::Received, 500 }, text },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObservedPrinter observed;
        observed.wire->failWrites = c.failWrites;
        observed.wire->addReply(std::vector<std::uint8_t>(reply.begin(), reply.begin() + c.replyKept));
        std::vector<std::uint8_t> report;
        std::string error;
        EXPECT_FALSE(observed.printer.getReport(report, error));
        Failure expected = c.failure;
        // The table's 0 is only a placeholder for a refused write; the real size is that of the
        // complete request frame, which is built here.
        if (c.failWrites)
            expected.size = requestFrame("<get-report/>").size();
        // Exactly one failure is expected, so a refused write must not be followed by a failed
        // attempt to read the reply.
        EXPECT_EQ(observed.log->failures, std::vector<Failure> { expected });
        EXPECT_EQ(
            observed.log->received, std::vector<std::uint8_t>(reply.begin(), reply.begin() + c.received));
        EXPECT_EQ(
            observed.log->sent, c.failWrites ? std::vector<std::uint8_t> {} : requestFrame("<get-report/>"));
    }
}

// The Comms member is built before the test body and destroyed after it, so the socket layer it
// holds on Winsock covers every peer and printer the body creates.
class OpenedWithOptions : public ::testing::Test {
protected:
    Comms comms;
};

// The options reach a printer that Comms opens, and the observer goes with it.
TEST_F(OpenedWithOptions, TrafficIsObservedOverTcpForAsLongAsThePrinterLives)
{
    const std::vector<std::uint8_t> reply
        = settingsReply("get-response", { { "id-model-name", std::string(5000, 'm') } });
    FramePeer peer([&](const Command&) { return PeerReply { reply }; });
    peer.listenTcp();
    const auto log = std::make_shared<TrafficLog>();
    OpenOptions options;
    options.traffic = TrafficLog::into(log);
    auto printer = comms.getEthernetPrinter("127.0.0.1", static_cast<Port>(peer.port()), options);
    ASSERT_NE(printer, nullptr);
    // Drops the test's own copy of the observer, so that the use counts below reflect only the log
    // variable and the printer.
    options.traffic = nullptr;

    KeyValStore values { { "id-model-name", "" } };
    std::string error;
    ASSERT_TRUE(printer->readSettings(values, error, 0));
    EXPECT_EQ(log->received, reply);
    // What went out is one whole request frame: the peer read its text, and its
    // checksum covers everything before it.
    ASSERT_GT(log->sent.size(), 4u);
    const std::size_t body = log->sent.size() - 4;
    std::uint32_t checksum = 0;
    // The checksum is stored lowest byte first, so the loop starts at the last byte: 78 56 34 12
    // (hex) becomes 0x12345678.
    for (int i = 3; i >= 0; --i)
        checksum = checksum << 8 | log->sent[body + i];
    EXPECT_EQ(checksum, crc32(log->sent.data(), body));
    ASSERT_EQ(peer.requests().size(), 1u);
    EXPECT_NE(std::string(log->sent.begin(), log->sent.end()).find(peer.requests()[0]), std::string::npos);

    EXPECT_EQ(log.use_count(), 2) << "the printer keeps its observer";
    printer.reset();
    EXPECT_EQ(log.use_count(), 1) << "and lets it go with the printer";
}

TEST_F(OpenedWithOptions, AFailedOpenKeepsNoObserver)
{
    const RefusingPort refusing;
    const auto log = std::make_shared<TrafficLog>();
    OpenOptions options;
    options.traffic = TrafficLog::into(log);
    EXPECT_EQ(comms.getEthernetPrinter("127.0.0.1", static_cast<Port>(refusing.port()), options), nullptr);
    EXPECT_EQ(lastOpenError(), ECONNREFUSED);
    EXPECT_EQ(comms.getUsbPrinter("/nonexistent/lp0", options), nullptr);
    // With the options' copy gone, a count of 1 proves that neither failed open kept the observer.
    options.traffic = nullptr;
    EXPECT_EQ(log.use_count(), 1);
    // A refused connection is not a transfer, so it must not appear as a failure either.
    EXPECT_TRUE(log->sent.empty() && log->received.empty() && log->failures.empty());
}

// A marker for silence; 0 would not do, as it means an immediate answer.
constexpr unsigned NoReply = ~0u;

struct ReplyWaitCase {
    const char* name;
    unsigned commandWaitMs; // what the command asks for (readSettings' timeout)
    unsigned replyTimeoutMs; // the option; 0: none
    unsigned replyAfterMs; // when the peer answers; NoReply: never
    bool answered;
    std::chrono::milliseconds within; // the exchange ends before this
};

void PrintTo(const ReplyWaitCase& c, std::ostream* out)
{
    *out << c.name;
}

// Adds the parameter through WithParamInterface because the fixture already derives from Test;
// TestWithParam would bring in a second Test base.
class ReplyWait : public OpenedWithOptions, public ::testing::WithParamInterface<ReplyWaitCase> { };

TEST_P(ReplyWait, IsTheOptionsInPlaceOfTheCommands)
{
    const ReplyWaitCase& param = GetParam();
    FramePeer peer([&](const Command&) {
        // An empty reply with closeAfter left false keeps the connection open, so the printer
        // meets silence and must time out rather than notice a close.
        if (param.replyAfterMs == NoReply)
            return PeerReply {};
        // The delay runs on the peer's own thread, while the printer is already waiting in
        // readSettings.
        std::this_thread::sleep_for(std::chrono::milliseconds(param.replyAfterMs));
        return PeerReply { settingsReply("get-response", { { "a", "1" } }) };
    });
    peer.listenTcp();
    OpenOptions options;
    options.replyTimeoutMs = param.replyTimeoutMs;
    auto printer = comms.getEthernetPrinter("127.0.0.1", static_cast<Port>(peer.port()), options);
    ASSERT_NE(printer, nullptr);
    KeyValStore values { { "a", "" } };
    std::string error;
    // Started after the connection is open, so only the exchange is measured.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(printer->readSettings(values, error, param.commandWaitMs), param.answered);
    EXPECT_LT(std::chrono::steady_clock::now() - start, param.within);
    EXPECT_EQ(printer->lastFailure(), param.answered ? Printer::Failure::None : Printer::Failure::NoAnswer);
}

// Each case would end differently if the wrong wait applied. A reply at 1000 ms is lost with the
// command's 200 but caught with the option's 5000. With option 0 the command's 200 stays, and the
// 900 ms limit shows that the exchange ended before the late reply. In the last case 300 replaces
// 20000, so silence must be reported within 5000 ms.
INSTANTIATE_TEST_SUITE_P(Waits, ReplyWait,
    ::testing::Values(ReplyWaitCase { "LongerThanTheCommands", 200, 5000, 1000, true, 4000ms },
        ReplyWaitCase { "NoneKeepsTheCommands", 200, 0, 1000, false, 900ms },
        ReplyWaitCase { "ShorterThanTheCommands", 20000, 300, NoReply, false, 5000ms }),
    [](const ::testing::TestParamInfo<ReplyWaitCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace Kestrum
