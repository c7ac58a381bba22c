/*
 * Checks the frame format from both sides: requests as bytes and as a sequence of writes, replies
 * against the limits on text, stray bytes and payload. A frame is the XML text, a zero byte, an
 * optional payload and a four-byte checksum over all of that. The tests script a shared in-memory
 * wire, hand it to a session and inspect it after the call. Later tests cover payload lifetime
 * when a send fails, and objects that have been moved from.
 */
#include "background_checksum.h"
#include "envelope.h"
#include "memory_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace Kestrum {
namespace {

// The time element would make each frame different, so tests that compare text pin the clock. The
// setting is global, not per session, so it has to be taken back after each test.
class FixedClock : public ::testing::Test {
protected:
    void SetUp() override
    {
        setEnvelopeClock([] { return std::int64_t { 1700000000 }; });
    }
    // Runs after a failed assertion too, so the fixed time does not leak into later tests.
    void TearDown() override { setEnvelopeClock({}); }
};

TEST_F(FixedClock, SaveFrameMatchesTheDocumentedBytes)
{
    Command command;
    command.root().append_child("save");
    std::vector<std::uint8_t> frame;
    appendFrame(command, frame);

    const std::string text
        = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><prn><save/><binary-size>0</binary-size>"
          "<time>1700000000</time></prn>";
    // Stops here if the literal was edited, since the iterator ranges below count on 107
    // characters. The frame is then 107 + 1 + 4 = 112 bytes.
    ASSERT_EQ(text.size(), 107u);
    ASSERT_EQ(frame.size(), 107u + 1 + 4);
    EXPECT_EQ(std::string(frame.begin(), frame.begin() + 107), text);
    // The zero that ends the text, then the checksum with its low byte first: 1E 56 B6 D5 stands
    // for 0xD5B6561E.
    const std::vector<std::uint8_t> tail(frame.end() - 5, frame.end());
    EXPECT_EQ(tail, (std::vector<std::uint8_t> { 0x00, 0x1E, 0x56, 0xB6, 0xD5 }));
}

} // namespace
} // namespace Kestrum

namespace Kestrum {
namespace {

std::uint32_t checksumOf(const std::string& text)
{
    Crc32 crc;
    crc.reset();
    crc.update(text.data(), text.size());
    return crc.value();
}

TEST(Crc32, CatalogueCheckValues)
{
    // This is the check value of the CRC-32 that takes bits from the top, as bzip2 does. The
    // reflected form used by zlib gives 0xCBF43926 for the same digits, so the two cannot be
    // exchanged.
    EXPECT_EQ(checksumOf("123456789"), 0xFC891918u);
    // With no input the starting register of all ones is merely inverted, which gives zero.
    EXPECT_EQ(checksumOf(""), 0x00000000u);
}

// A reply document of exactly the given text length, counted from its '<'.
std::string replyTextOfLength(std::size_t length)
{
    const std::string head = "<prn><error>";
    const std::string tail = "</error></prn>";
    // The tags take 12 + 14 = 26 characters, so a length of 6000 needs 5974 of filler. Lengths
    // under 26 would wrap the unsigned subtraction.
    return head + std::string(length - head.size() - tail.size(), 'e') + tail;
}

struct ReplyCase {
    const char* name;
    std::vector<std::uint8_t> wire;
    bool accepted;
};

class ReceiveLimits : public ::testing::TestWithParam<ReplyCase> { };

TEST_P(ReceiveLimits, AcceptsOrRefusesTheReply)
{
    // Shared between test and session, so the test can still look at the wire while the session
    // uses it.
    auto wire = std::make_shared<MemoryWire>();
    wire->addReply(GetParam().wire);
    MemorySession session(wire);
    Command command;
    EXPECT_EQ(receive(session, command), GetParam().accepted);
}

std::vector<std::uint8_t> withStrayPrefix(const std::string& prefix, std::vector<std::uint8_t> frame)
{
    // The prefix goes in front of a finished frame, so the checksum does not cover it.
    frame.insert(frame.begin(), prefix.begin(), prefix.end());
    return frame;
}

std::vector<std::uint8_t> withFlippedChecksum(std::vector<std::uint8_t> frame)
{
    frame.back() ^= 0x01;
    return frame;
}

// The limits are tested on both sides: 6000 characters pass and 6001 do not, MaxStrayBytes pass
// and one more does not. The unparsable reply carries a correct checksum, so the parser has to
// refuse it. A document without a prn element is accepted, because receive judges the frame and
// the XML, not what the document says.
INSTANTIATE_TEST_SUITE_P(Frames, ReceiveLimits,
    ::testing::Values(ReplyCase { "Text6000", replyFrame(replyTextOfLength(6000)), true },
        ReplyCase { "Text6001", replyFrame(replyTextOfLength(6001)), false },
        // The stray bytes are not part of the checksum and not of the 6000.
        ReplyCase { "StrayBytesBeforeText",
            withStrayPrefix("\r\n\x01junk>", replyFrame(replyTextOfLength(6000))), true },
        ReplyCase { "WrongChecksum", withFlippedChecksum(replyFrame("<prn/>")), false },
        ReplyCase { "NoTerminator", std::vector<std::uint8_t> { '<', 'p', 'r', 'n', '/', '>' }, false },
        ReplyCase { "Unparsable", replyFrame("<prn><get-response></prn>"), false },
        ReplyCase { "NoPrnElement", replyFrame("<other/>"), true },
        ReplyCase { "OnlyStrayBytes", std::vector<std::uint8_t>(100, 'x'), false },
        ReplyCase { "StrayBytesUpToTheCap",
            withStrayPrefix(std::string(MaxStrayBytes, 'x'), replyFrame("<prn/>")), true },
        ReplyCase { "StrayBytesBeyondTheCap",
            withStrayPrefix(std::string(MaxStrayBytes + 1, 'x'), replyFrame("<prn/>")), false }),
    [](const ::testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

TEST(ReceivePayload, LargestAllowedPayloadIsReadAndChecked)
{
    std::vector<std::uint8_t> payload(MaxReplyPayload);
    // Marks one byte in 4093 with the low byte of its index, 253 at 4093 and 250 at 8186. The step
    // is odd, so the marks shift against power-of-two blocks and a misplaced block shows up in the
    // comparison.
    for (std::size_t i = 0; i < payload.size(); i += 4093)
        payload[i] = static_cast<std::uint8_t>(i);
    auto wire = std::make_shared<MemoryWire>();
    // The announced size, 100 * 1024 * 1024, must equal the payload built above, or the checksum
    // would be looked for in the wrong place.
    wire->addReply(replyFrame("<prn><binary-size>104857600</binary-size></prn>", payload));
    MemorySession session(wire);
    Command command;
    ASSERT_TRUE(receive(session, command));
    EXPECT_EQ(command.payload, payload);
}

TEST(ReceivePayload, OversizePayloadIsRefusedBeforeReadingIt)
{
    // One byte over the limit.
    const std::string text = "<prn><binary-size>104857601</binary-size></prn>";
    auto wire = std::make_shared<MemoryWire>();
    wire->addReply(text);
    // addReply takes a string as it is, so the zero that ends the text is added by hand.
    wire->reply.push_back(0);
    wire->reply.resize(wire->reply.size() + 64, 0xAB); // the start of a payload
    MemorySession session(wire);
    Command command;
    EXPECT_FALSE(receive(session, command));
    // Only the text and its zero were consumed; the 64 bytes after them are still on the wire.
    EXPECT_EQ(wire->replyPosition, text.size() + 1);
}

// A reply's promise of a large payload is not taken on trust: room is made
// as the bytes arrive, so a short reply that announces 100 MiB costs little.
struct PromiseCase {
    const char* name;
    std::size_t arrived; // payload bytes that come before the reply breaks off
    std::size_t maxRoom;
};

class PayloadPromise : public ::testing::TestWithParam<PromiseCase> { };

TEST_P(PayloadPromise, RoomGrowsWithWhatArrives)
{
    auto wire = std::make_shared<MemoryWire>();
    wire->addReply("<prn><binary-size>104857600</binary-size></prn>");
    wire->reply.push_back(0);
    wire->reply.resize(wire->reply.size() + GetParam().arrived, 0x5A);
    MemorySession session(wire);
    Command command;
    EXPECT_FALSE(receive(session, command));
    // Capacity, not size, shows what was set aside. With 3 MiB arrived the limit is 12 MiB, which
    // leaves room for growth by doubling but not for the announced 100 MiB.
    EXPECT_LE(command.payload.capacity(), GetParam().maxRoom);
}

INSTANTIATE_TEST_SUITE_P(Announced100MiB, PayloadPromise,
    ::testing::Values(PromiseCase { "NothingArrives", 0, 64 * 1024 },
        PromiseCase { "ThreeMiBArrive", 3 << 20, 4 * (3 << 20) }),
    [](const auto& info) { return std::string(info.param.name); });

// The error string is the printer's to fill, and only after a good exchange.
struct ErrorCase {
    const char* name;
    std::vector<std::uint8_t> reply;
    bool result;
    std::string errorAfter;
};

class ErrorString : public ::testing::TestWithParam<ErrorCase> { };

TEST_P(ErrorString, FollowsTheReply)
{
    auto wire = std::make_shared<MemoryWire>();
    wire->addReply(GetParam().reply);
    // The printer takes over the session, while the test keeps its own hold on the wire.
    Printer printer(std::make_unique<MemorySession>(wire));
    KeyValStore settings { { "a", "" } };
    std::string error = "earlier text";
    EXPECT_EQ(printer.readSettings(settings, error, 0), GetParam().result);
    EXPECT_EQ(error, GetParam().errorAfter);
}

// The result tells whether the exchange worked, not whether the printer is content: a reported jam
// returns true. The bad-checksum case carries an error text of its own, which must not reach the
// caller.
INSTANTIATE_TEST_SUITE_P(Replies, ErrorString,
    ::testing::Values(
        ErrorCase { "PrinterError", replyFrame("<prn><error>1\tJam\tCard jam\t1\t1</error></prn>"), true,
            "1\tJam\tCard jam\t1\t1" },
        ErrorCase { "NoErrorElement", replyFrame("<prn><get-response/></prn>"), true, "" },
        ErrorCase { "WrongChecksum", withFlippedChecksum(replyFrame("<prn><error>ignored</error></prn>")),
            false, "earlier text" },
        ErrorCase { "NoReply", {}, false, "earlier text" }),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

TEST_F(FixedClock, ResendingOneCommandRefreshesTheEnvelopeFields)
{
    auto wire = std::make_shared<MemoryWire>();
    MemorySession session(wire);
    Command command;
    command.root().append_child("save");
    ASSERT_TRUE(send(session, command));
    command.payload = { 1, 2, 3 };
    setEnvelopeClock([] { return std::int64_t { 1700000005 }; });
    ASSERT_TRUE(send(session, command));

    // The first send accounts for writes 0 and 1, so index 2 is the text of the second.
    ASSERT_EQ(wire->writes.size(), 5u); // text, checksum; then text, payload, checksum
    // Drops the zero that ends the text.
    const std::string second(wire->writes[2].begin(), wire->writes[2].end() - 1);
    // One binary-size and one time element: a resend has to replace the old fields, not append
    // another pair to the same document.
    EXPECT_EQ(second,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><prn><save/><binary-size>3</binary-size>"
        "<time>1700000005</time></prn>");
}

// A transport that gathers blocks sees how a request is cut into system calls.
class GatheringSession : public MemorySession {
public:
    using MemorySession::MemorySession;
    bool writeBlocksBy(const Block* blocks, std::size_t count, Deadline deadline) override
    {
        // Single blocks are left out, so the count shows only the calls in which blocks could
        // share a system call.
        if (count > 1)
            gathered.emplace_back(count);
        // The base version passes the blocks on one by one, so the wire still records a write per
        // block.
        return Session::writeBlocksBy(blocks, count, deadline);
    }
    std::vector<std::size_t> gathered; // blocks per call that handed over several
};

struct CallCase {
    const char* name;
    std::size_t payload;
    std::size_t gatheredCalls; // calls that handed over several blocks at once
    std::size_t writes; // writes the session received in all
};

class RequestCalls : public ::testing::TestWithParam<CallCase> { };

// A small request leaves in one call; a large one in its text, its payload
// blocks and a last block that carries the checksum with it.
TEST_P(RequestCalls, SmallFramesLeaveInOneCall)
{
    auto wire = std::make_shared<MemoryWire>();
    GatheringSession session(wire);
    Command command;
    command.root().append_child("update-software");
    command.payload.assign(GetParam().payload, 0x42);
    ASSERT_TRUE(send(session, command));
    EXPECT_EQ(session.gathered.size(), GetParam().gatheredCalls);
    EXPECT_EQ(wire->writes.size(), GetParam().writes);
    const auto written = wire->written();
    Crc32 crc;
    // Covers everything before the last four bytes, the zero after the text included.
    crc.update(written.data(), written.size() - 4);
    const std::uint32_t value = crc.value();
    EXPECT_TRUE(std::equal(written.end() - 4, written.end(),
        std::vector<std::uint8_t> { std::uint8_t(value), std::uint8_t(value >> 8), std::uint8_t(value >> 16),
            std::uint8_t(value >> 24) }
            .begin()));
}

// A transfer that fails part-way returns only once nothing reads the payload
// any more: a caller may free it at once (ASan sees a late read).
TEST(RequestCalls, FailedLargeSendLeavesThePayloadAlone)
{
    class FailingAfter : public MemorySession {
    public:
        using MemorySession::MemorySession;
        bool write(const char* data, int count) override
        {
            // The counter goes up before the comparison, so two writes pass and the third fails
            // without reaching the wire, as would any after it.
            return ++calls < 3 && MemorySession::write(data, count);
        }
        int calls = 0;
    };
    auto wire = std::make_shared<MemoryWire>();
    FailingAfter session(wire);
    Command command;
    command.root().append_child("update-software");
    {
        // Four times the size at which the checksum moves to a second thread, so that thread may
        // still be reading when the write fails. The vector dies at the end of this block, right
        // after send returns.
        const std::vector<std::uint8_t> file(BackgroundChecksum::MinimumBytes * 4, 0x42);
        // The command refers to the file's bytes instead of copying them, which is why their
        // lifetime matters here.
        command.borrowPayload(file);
        EXPECT_FALSE(send(session, command));
    }
    // Exactly three: once a write has failed, no other is attempted.
    EXPECT_EQ(session.calls, 3);
}

// The writes can be counted by hand. Without a payload there are two, text and checksum, handed
// over together. ProgressBlockBytes + 1 gives text, one full block, one byte and the checksum,
// four in all, of which the last two share a call. The largest case gives 1 + 8 + 1 + 1 = 11.
INSTANTIATE_TEST_SUITE_P(Sizes, RequestCalls,
    ::testing::Values(CallCase { "NoPayload", 0, 1, 2 },
        CallCase { "LargestOneCall", OneWriteFrameBytes, 1, 3 },
        // text; one full block; the rest with the checksum
        CallCase { "TwoBlocks", ProgressBlockBytes + 1, 1, 4 },
        // text; eight full blocks; the last, then the checksum taken on a
        // second thread while the blocks went out
        CallCase { "ChecksummedAside", BackgroundChecksum::MinimumBytes + 3, 1,
            3 + BackgroundChecksum::MinimumBytes / ProgressBlockBytes }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MovedFrom, PrinterSendsNothingAndAnswersFalse)
{
    auto wire = std::make_shared<MemoryWire>();
    // Queued for the target's call at the end; the source must leave it unread.
    wire->addReply(replyFrame("<prn/>"));
    Printer source(std::make_unique<MemorySession>(wire));
    Printer target = std::move(source);

    KeyValStore settings { { "a", "kept" } };
    KeyLimitStore limits { { "a", { "1", "2", "3" } } };
    std::string error = "kept";
    EXPECT_FALSE(source.write("x", 1));
    EXPECT_FALSE(source.readSettings(settings, error, 0));
    EXPECT_FALSE(source.writeSettings(settings, error, 0));
    EXPECT_FALSE(source.readSettingLimits(limits, error, 0));
    EXPECT_TRUE(wire->writes.empty());
    // The maps are both input and output, so a refused call must leave the caller's entries in
    // place.
    EXPECT_EQ(settings.at("a"), "kept");
    EXPECT_EQ(limits.at("a").maxLength, "3");
    EXPECT_EQ(error, "kept");

    // The session moved along with the printer: the same wire now carries a request and yields the
    // reply.
    EXPECT_TRUE(target.readSettings(settings, error, 0));
    EXPECT_FALSE(wire->writes.empty());
}

TEST(MovedFrom, CommsOpensNoPrinter)
{
    Comms source;
    Comms target = std::move(source);
    const std::string file = ::testing::TempDir() + "moved_from_comms.prn";
    EXPECT_EQ(source.getFilePrinter(file), nullptr);
    EXPECT_EQ(source.getEthernetPrinter("127.0.0.1", Port::Raw), nullptr);
    EXPECT_EQ(source.getUsbPrinter("/dev/null"), nullptr);
    EXPECT_TRUE(source.getUsbPrinterInfos().empty());
    EXPECT_NE(target.getFilePrinter(file), nullptr);

    Comms assigned;
    // Assignment replaces an object that was itself usable, a different path from the move
    // construction above. The target becomes the emptied one and must refuse in its turn.
    assigned = std::move(target);
    EXPECT_EQ(target.getFilePrinter(file), nullptr);
    EXPECT_NE(assigned.getFilePrinter(file), nullptr);
}

} // namespace
} // namespace Kestrum
