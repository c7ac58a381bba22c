/*
 * Sends the printer's control commands over an in-memory wire and compares both the request bytes
 * and the caller's variables with tables of expected values. Each test queues a canned reply or a
 * fault before the call, because the call writes its request and reads the answer in one go.
 * Together the tests pin one contract: after a good exchange the outputs follow the reply, and
 * after a failed or refused one they keep what the caller put in. A further table covers
 * enumeration values that have no protocol text.
 */
#include "printer_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace Kestrum {
namespace {

using ControlCall = std::function<bool(Printer&, std::string&)>;

// One command with the exact request and timeouts it must produce. The call is wrapped in a lambda
// so that commands with different argument lists fit one table.
struct ControlCase {
    const char* name;
    ControlCall call;
    std::string elements; // the command's own elements under prn
    unsigned readTimeout;
    unsigned writeTimeout;
};

// Google Test finds this overload by argument lookup and uses it in failure messages, where it
// would otherwise dump the bytes of the struct.
void PrintTo(const ControlCase& c, std::ostream* os)
{
    *os << c.name;
}

// Google Test builds a new fixture object for each case, so replies queued and writes recorded by
// one case do not reach the next.
class ControlRequest : public ::testing::TestWithParam<ControlCase>, protected PrinterOnMemoryWire { };

TEST_P(ControlRequest, SendsItsDocumentAndHandsBackThePrinterError)
{
    // An error reported by the printer is still a good exchange: the call returns true and the
    // text arrives through the error argument.
    reply("<error>Cover open</error>");
    std::string error = "before";
    ASSERT_TRUE(GetParam().call(printer, error));
    // The whole frame is compared, so an extra element, a changed order or different spacing fails
    // as much as a wrong value does.
    EXPECT_EQ(wire->written(), requestFrame(GetParam().elements));
    EXPECT_EQ(error, "Cover open");
    EXPECT_EQ(wire->lastReadTimeout, GetParam().readTimeout);
    EXPECT_EQ(wire->lastWriteTimeout, GetParam().writeTimeout);
}

TEST_P(ControlRequest, ReplyWithoutErrorClearsTheErrorText)
{
    reply("");
    // A reply without an error element must overwrite this text with an empty one, or the caller
    // would take an old error for a current one.
    std::string error = "stale";
    ASSERT_TRUE(GetParam().call(printer, error));
    EXPECT_EQ(error, "");
}

TEST_P(ControlRequest, FailedExchangeLeavesTheErrorText)
{
    wire->addReply(std::string("<prn></prn>")); // no terminator: the read runs dry
    // The opposite of the stale-text test: without a complete reply nothing is known about the
    // printer, so the text must stay as it was.
    std::string error = "before";
    EXPECT_FALSE(GetParam().call(printer, error));
    EXPECT_EQ(error, "before");
}

// The table's lambdas capture nothing, yet two commands need an output argument to refer to. These
// objects are shared by the cases that use them, and no test looks at their contents.
CardPosition ignoredPosition;
KeyValStore ignoredResults;

// The read timeout depends on the command: 7000 for most, 12000 for clearing errors and
// calibrating, 40000 for moving a card. waitForPrinter alone also raises the write timeout, to
// 100000. forceError has no table of texts: the number goes out in decimal as given, so -3 becomes
// "-3" and 4107 is sent too.
INSTANTIATE_TEST_SUITE_P(AllControlCommands, ControlRequest,
    ::testing::Values(
        ControlCase { "clearErrorRetry",
            [](Printer& p, std::string& e) {
                return p.clearError(ClearErrorAction::RetryCurrentPrintJob, e);
            },
            "<error-clear><action>retry-current-print-job</action></error-clear>", 12000, 30000 },
        ControlCase { "clearErrorCancel",
            [](Printer& p, std::string& e) {
                return p.clearError(ClearErrorAction::CancelCurrentPrintJob, e);
            },
            "<error-clear><action>cancel-current-print-job</action></error-clear>", 12000, 30000 },
        ControlCase { "forceErrorNegative",
            [](Printer& p, std::string& e) { return p.forceError(static_cast<ErrorType>(-3), e); },
            "<force-error><code>-3</code></force-error>", 7000, 30000 },
        ControlCase { "forceErrorOutsideAnyTable",
            [](Printer& p, std::string& e) { return p.forceError(static_cast<ErrorType>(4107), e); },
            "<force-error><code>4107</code></force-error>", 7000, 30000 },
        ControlCase { "powerDownReboot",
            [](Printer& p, std::string& e) { return p.powerDown(PowerDownAction::Reboot, e); },
            "<power-down><action>reboot</action></power-down>", 7000, 30000 },
        ControlCase { "powerDownStandby",
            [](Printer& p, std::string& e) { return p.powerDown(PowerDownAction::Standby, e); },
            "<power-down><action>standby</action></power-down>", 7000, 30000 },
        ControlCase { "save", [](Printer& p, std::string& e) { return p.save(e); }, "<save/>", 7000, 30000 },
        ControlCase { "loadDefault", [](Printer& p, std::string& e) { return p.load(Store::Default, e); },
            "<load><store>default</store></load>", 7000, 30000 },
        ControlCase { "testPrintSkew",
            [](Printer& p, std::string& e) { return p.testPrint(TestId::SkewTest, e); },
            "<test-print><test-id>skew-test</test-id></test-print>", 7000, 30000 },
        ControlCase { "moveCardEject",
            [](Printer& p, std::string& e) { return p.moveCard(MoveCardAction::Eject, ignoredPosition, e); },
            "<card-move><action>eject</action></card-move>", 40000, 30000 },
        ControlCase { "waitForPrinter", [](Printer& p, std::string& e) { return p.waitForPrinter(e); },
            "<wait-for-printer/>", 100000, 100000 },
        ControlCase { "calibrateDyeCtrl",
            [](Printer& p, std::string& e) { return p.calibrateDyeCtrl(ignoredResults, e); },
            "<calibrate-dye-ctrl/>", 12000, 30000 }),
    [](const auto& info) { return std::string(info.param.name); });

// No expected values here, since each case must end the same way: false, nothing sent, error
// untouched.
struct OutOfTableCase {
    const char* name;
    ControlCall call;
};

void PrintTo(const OutOfTableCase& c, std::ostream* os)
{
    *os << c.name;
}

// Values outside an enumeration's table must not reach the printer at all.
class OutOfTableValue : public ::testing::TestWithParam<OutOfTableCase>, protected PrinterOnMemoryWire { };

TEST_P(OutOfTableValue, SendsNothingAndReturnsFalse)
{
    // A good reply lies ready, so a call that wrongly went ahead would succeed and change the
    // error text instead of failing for lack of an answer.
    reply("<error>must not be read</error>");
    std::string error = "before";
    EXPECT_FALSE(GetParam().call(printer, error));
    // False alone would not tell a refusal from a failed exchange; no writes and no reads show
    // that the value was stopped before the wire was touched.
    EXPECT_TRUE(wire->writes.empty());
    EXPECT_EQ(wire->readCalls, 0);
    EXPECT_EQ(error, "before");
}

// The positive values are the first ones past each table: 2 after the two members of
// ClearErrorAction, 4 after the four of PowerDownAction, 6 after the six of MoveCardAction. The -1
// covers the lower end, which a check against the upper limit alone would let through.
INSTANTIATE_TEST_SUITE_P(EveryEnumeration, OutOfTableValue,
    ::testing::Values(
        OutOfTableCase { "clearError2",
            [](Printer& p, std::string& e) { return p.clearError(static_cast<ClearErrorAction>(2), e); } },
        OutOfTableCase { "clearErrorNegative",
            [](Printer& p, std::string& e) { return p.clearError(static_cast<ClearErrorAction>(-1), e); } },
        OutOfTableCase { "powerDown4",
            [](Printer& p, std::string& e) { return p.powerDown(static_cast<PowerDownAction>(4), e); } },
        OutOfTableCase {
            "load2", [](Printer& p, std::string& e) { return p.load(static_cast<Store>(2), e); } },
        OutOfTableCase {
            "testPrint2", [](Printer& p, std::string& e) { return p.testPrint(static_cast<TestId>(2), e); } },
        OutOfTableCase { "moveCard6",
            [](Printer& p, std::string& e) {
                CardPosition position = CardPosition::EncoderModule;
                const bool result = p.moveCard(static_cast<MoveCardAction>(6), position, e);
                // The shared test body checks only the returned bool, so a changed position is
                // reported as true and fails the case there.
                return result || position != CardPosition::EncoderModule;
            } }),
    [](const auto& info) { return std::string(info.param.name); });

struct PositionCase {
    const char* name;
    std::string response; // under prn, after binary-size
    CardPosition expected;
};

void PrintTo(const PositionCase& c, std::ostream* os)
{
    *os << c.name;
}

class MoveCardPosition : public ::testing::TestWithParam<PositionCase>, protected PrinterOnMemoryWire { };

TEST_P(MoveCardPosition, DecodesTheReplyTextExactly)
{
    reply(GetParam().response);
    // None of the cases expects 99, so a call that leaves the position unwritten fails even where
    // Other is the right answer.
    CardPosition position = static_cast<CardPosition>(99);
    std::string error;
    ASSERT_TRUE(printer.moveCard(MoveCardAction::ToStandby, position, error));
    EXPECT_EQ(position, GetParam().expected);
}

// The text is matched without trimming or case folding: "Source" and " source" both give Other. A
// missing response element gives Other as well, not the caller's old value, and an error in the
// same reply does not stop the position from being stored.
INSTANTIATE_TEST_SUITE_P(ReplyTexts, MoveCardPosition,
    ::testing::Values(
        PositionCase { "source", "<card-move-response><position>source</position></card-move-response>",
            CardPosition::Source },
        PositionCase { "standby", "<card-move-response><position>standby</position></card-move-response>",
            CardPosition::Standby },
        PositionCase { "encoderModule",
            "<card-move-response><position>encoder-module</position></card-move-response>",
            CardPosition::EncoderModule },
        PositionCase { "capitalisedIsOther",
            "<card-move-response><position>Source</position></card-move-response>", CardPosition::Other },
        PositionCase { "paddedIsOther",
            "<card-move-response><position> source</position></card-move-response>", CardPosition::Other },
        PositionCase {
            "emptyIsOther", "<card-move-response><position/></card-move-response>", CardPosition::Other },
        PositionCase { "noResponseIsOther", "", CardPosition::Other },
        PositionCase { "writtenDespiteError",
            "<error>Card jam</error><card-move-response><position>standby</position></card-move-response>",
            CardPosition::Standby }),
    [](const auto& info) { return std::string(info.param.name); });

class ControlOutputs : public ::testing::Test, protected PrinterOnMemoryWire { };

TEST_F(ControlOutputs, MoveCardKeepsPositionWhenTheExchangeFails)
{
    wire->failWrites = true;
    // Starts away from Other, so that a fallback written on the failure path would be noticed.
    CardPosition position = CardPosition::EncoderModule;
    std::string error;
    EXPECT_FALSE(printer.moveCard(MoveCardAction::Flip, position, error));
    EXPECT_EQ(position, CardPosition::EncoderModule);
}

TEST_F(ControlOutputs, CalibrateDyeCtrlMergesEntriesThatCarryAnId)
{
    // What counts is the id attribute, not the element's name: the "any" element is taken and the
    // dye without an id is skipped. An empty id is a valid key and an empty element gives an empty
    // value. Of two entries with one id the later wins, so "gain" goes from "old" to "15".
    reply("<calibrate-dye-ctrl-response><dye id=\"gain\">14</dye><dye>no id</dye><any id=\"\">empty key</any>"
          "<dye id=\"offset\"/><dye id=\"gain\">15</dye></calibrate-dye-ctrl-response>");
    // "kept" is not in the reply and must survive, which shows that the results are merged into
    // the map and not put in place of it.
    KeyValStore results { { "kept", "1" }, { "gain", "old" } };
    std::string error = "stale";
    ASSERT_TRUE(printer.calibrateDyeCtrl(results, error));
    EXPECT_EQ(
        results, (KeyValStore { { "kept", "1" }, { "gain", "15" }, { "", "empty key" }, { "offset", "" } }));
    EXPECT_EQ(error, "");
}

TEST_F(ControlOutputs, CalibrateDyeCtrlKeepsResultsWhenTheChecksumIsWrong)
{
    auto frame = replyFrame(
        "<prn><calibrate-dye-ctrl-response><v id=\"a\">1</v></calibrate-dye-ctrl-response></prn>");
    // Flips one bit in the last checksum byte. The document stays well formed and holds a usable
    // entry, so only the checksum can cause the refusal.
    frame.back() ^= 0x01;
    wire->addReply(frame);
    // Shares its key with the reply, so storing values before the checksum is verified would turn
    // "0" into "1".
    KeyValStore results { { "a", "0" } };
    std::string error = "before";
    EXPECT_FALSE(printer.calibrateDyeCtrl(results, error));
    EXPECT_EQ(results, (KeyValStore { { "a", "0" } }));
    EXPECT_EQ(error, "before");
}

} // namespace
} // namespace Kestrum
