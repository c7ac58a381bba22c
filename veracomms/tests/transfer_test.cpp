/*
 * Checks the printer calls that move binary data beside the XML: track reads, glintmark images,
 * reports and software updates. Most tests queue a reply on the in-memory wire, make the call, and
 * compare the bytes written with a complete expected frame before looking at the result, the error
 * text and the timeouts. The reply has to be queued before the call, which reads its answer from
 * there. Tables of cases cover the decoding of track bits and the rule that a payload is written
 * from the caller's own buffer.
 */
#include "printer_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace Kestrum {
namespace {

std::string repeat(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

// The bit count is passed as text so that cases can send one that is negative, not numeric or too
// large for any integer type.
std::string trackReply(int track, const std::string& numBits)
{
    return "<track-options track=\"" + std::to_string(track) + "\"><num-bits>" + numBits
        + "</num-bits></track-options>";
}

class MagReadRequest : public ::testing::Test, protected PrinterOnMemoryWire { };

TEST_F(MagReadRequest, SendsOptionsThenThreeTrackElements)
{
    reply("<mag-read-response/>");
    MagData data;
    std::string error;
    ASSERT_TRUE(printer.magRead({ { "direction", "1" } }, data, error));
    // An option becomes an element named after its key and comes before the tracks, and all three
    // tracks are asked for whatever the options say.
    EXPECT_EQ(wire->written(),
        requestFrame("<mag-read><direction>1</direction><track-options track=\"1\"/>"
                     "<track-options track=\"2\"/><track-options track=\"3\"/></mag-read>"));
    EXPECT_EQ(wire->lastReadTimeout, 40000u);
}

TEST_F(MagReadRequest, EmptyOptionsGiveTheDocumentedRequest)
{
    reply("");
    MagData data;
    std::string error;
    ASSERT_TRUE(printer.magRead({}, data, error));
    EXPECT_EQ(wire->written(),
        requestFrame("<mag-read><track-options track=\"1\"/><track-options track=\"2\"/>"
                     "<track-options track=\"3\"/></mag-read>"));
}

TEST_F(MagReadRequest, FailedExchangeEmptiesTracksButKeepsTheError)
{
    // The write itself fails, so no reply is ever looked at, and still the old bits of track 2
    // must go: a caller can't mistake them for a fresh read.
    wire->failWrites = true;
    MagData data;
    data.tracks[1] = bitsOf("101");
    std::string error = "before";
    EXPECT_FALSE(printer.magRead({}, data, error));
    EXPECT_TRUE(data.tracks[1].empty());
    EXPECT_EQ(error, "before");
}

struct MagReplyCase {
    const char* name;
    std::string response; // children of mag-read-response; empty string: no response element
    std::vector<std::uint8_t> payload;
    bool result;
    // Index 0 holds track 1. These are the expected bits after the call, whether it succeeds or
    // fails.
    std::array<std::vector<bool>, 3> tracks;
};

void PrintTo(const MagReplyCase& c, std::ostream* os)
{
    *os << c.name;
}

class MagReadReply : public ::testing::TestWithParam<MagReplyCase>, protected PrinterOnMemoryWire { };

TEST_P(MagReadReply, DecodesTracksWithinTheirBounds)
{
    const auto& c = GetParam();
    // Each case carries the same warning, so the error text shows how the call ended: it is handed
    // over on success, while a fault in the track data leaves "before" in place.
    reply("<error>Read warning</error>"
            + (c.response.empty() ? std::string()
                                  : "<mag-read-response>" + c.response + "</mag-read-response>"),
        c.payload);
    MagData data;
    data.tracks = { bitsOf("111"), bitsOf("111"), bitsOf("111") }; // replaced or emptied by every call
    std::string error = "before";
    EXPECT_EQ(printer.magRead({}, data, error), c.result);
    EXPECT_EQ(data.tracks[0], c.tracks[0]);
    EXPECT_EQ(data.tracks[1], c.tracks[1]);
    EXPECT_EQ(data.tracks[2], c.tracks[2]);
    EXPECT_EQ(error, c.result ? "Read warning" : "before");
}

// These 800 bits are enough for both 799 and 800, so the refusal of 800 comes from the length
// limit and not from a short payload.
const std::vector<std::uint8_t> HundredOnes(100, 0xFF);

// Bits are read from the highest down, and each track starts on a new byte. Ten bits take two
// bytes: 0xB1 gives 10110001 and the top of 0xC0 gives 11. A count of 17 needs three bytes, so two
// are too few. In laterMentionWins the first mention still uses up 0xF0, and the second reads 01
// from 0x40. In decodedTracksSurviveALaterFault track 1 gets 101 from 0xA0, then nine bits for
// track 2 find a single byte left; the call fails but keeps track 1.
INSTANTIATE_TEST_SUITE_P(Replies, MagReadReply,
    ::testing::Values(MagReplyCase { "noResponseGivesEmptyTracks", "", {}, true, {} },
        MagReplyCase {
            "tenBits", trackReply(2, "10"), { 0xB1, 0xC0 }, true, { { {}, bitsOf("1011000111"), {} } } },
        MagReplyCase { "zeroBitsConsumeNothing", trackReply(1, "0") + trackReply(2, "4"), { 0x90 }, true,
            { { {}, bitsOf("1001"), {} } } },
        MagReplyCase { "maximumLengthFits", trackReply(3, "799"), HundredOnes, true,
            { { {}, {}, std::vector<bool>(799, true) } } },
        MagReplyCase { "overMaximumLength", trackReply(3, "800"), HundredOnes, false, {} },
        MagReplyCase { "hugeCount", trackReply(1, "99999999999999999999"), HundredOnes, false, {} },
        MagReplyCase { "negativeCount", trackReply(1, "-8"), HundredOnes, false, {} },
        MagReplyCase { "nonNumericCountIsZero", trackReply(1, "many"), {}, true, {} },
        MagReplyCase { "shortPayload", trackReply(1, "17"), { 0xFF, 0xFF }, false, {} },
        MagReplyCase { "trackZero", trackReply(0, "8"), { 0xFF }, false, {} },
        MagReplyCase { "trackFour", trackReply(4, "8"), { 0xFF }, false, {} },
        MagReplyCase { "trackNotANumber",
            "<track-options track=\"one\"><num-bits>8</num-bits></track-options>", { 0xFF }, false, {} },
        MagReplyCase {
            "trackMissing", "<track-options><num-bits>8</num-bits></track-options>", { 0xFF }, false, {} },
        // 76 bits take 10 bytes and 37 bits the next 5, in reply order.
        MagReplyCase { "tracksOneAndThreeInOrder", trackReply(1, "76") + trackReply(3, "37"),
            { 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xF0, 0x0F, 0, 0, 0, 0x88 }, true,
            { { bitsOf(repeat("10", 36) + "1111"), {}, bitsOf("00001111" + repeat("0", 24) + "10001") } } },
        MagReplyCase { "laterMentionWins", trackReply(2, "4") + trackReply(2, "2"), { 0xF0, 0x40 }, true,
            { { {}, bitsOf("01"), {} } } },
        MagReplyCase { "decodedTracksSurviveALaterFault", trackReply(1, "3") + trackReply(2, "9"),
            { 0xA0, 0xFF }, false, { { bitsOf("101"), {}, {} } } },
        MagReplyCase { "otherElementsIgnored", "<noise track=\"9\"/>" + trackReply(1, "2"), { 0xC0 }, true,
            { { bitsOf("11"), {}, {} } } }),
    [](const auto& info) { return std::string(info.param.name); });

class Glintmark : public ::testing::Test, protected PrinterOnMemoryWire { };

TEST_F(Glintmark, UpdateSendsTheImageAsPayload)
{
    reply("");
    // The zero byte in the middle shows that the payload goes by its size and does not end at a
    // 0x00.
    const std::vector<std::uint8_t> image = { 0xFF, 0xD8, 0x00, 0xFF, 0xD9 };
    std::string error = "stale";
    ASSERT_TRUE(printer.updateGlintmark(-1, image, error));
    EXPECT_EQ(wire->written(), requestFrame("<update-glintmark><slot>-1</slot></update-glintmark>", image));
    EXPECT_EQ(wire->lastReadTimeout, 7000u);
    // A reply without an error element clears the old text.
    EXPECT_EQ(error, "");
}

TEST_F(Glintmark, PreviewTakesOverTheReplyPayload)
{
    reply("<error>Slot empty</error>", { 1, 2, 3 });
    // Longer than the reply's payload, so the comparison fails if any old byte is left behind.
    std::vector<std::uint8_t> image = { 9, 9, 9, 9 };
    std::string error;
    // An error reported by the printer does not make the call fail: the payload is still handed
    // over, next to the text.
    ASSERT_TRUE(printer.getGlintmarkPreview(2, image, error));
    EXPECT_EQ(wire->written(), requestFrame("<get-glintmark-preview><slot>2</slot></get-glintmark-preview>"));
    EXPECT_EQ(image, (std::vector<std::uint8_t> { 1, 2, 3 }));
    EXPECT_EQ(error, "Slot empty");
}

TEST_F(Glintmark, PreviewKeepsTheImageWhenTheReplyIsCut)
{
    auto frame = replyFrame("<prn><binary-size>10</binary-size></prn>", std::vector<std::uint8_t>(10, 1));
    // Eight bytes off the end take the four-byte checksum and four of the ten payload bytes, so
    // the announced size can't be met. Unlike the tracks of a failed magRead, the caller's image
    // must then stay as it was.
    frame.resize(frame.size() - 8);
    wire->addReply(frame);
    std::vector<std::uint8_t> image = { 9 };
    std::string error = "before";
    EXPECT_FALSE(printer.getGlintmarkPreview(2, image, error));
    EXPECT_EQ(image, (std::vector<std::uint8_t> { 9 }));
    EXPECT_EQ(error, "before");
}

class Report : public ::testing::TestWithParam<std::vector<std::uint8_t>>, protected PrinterOnMemoryWire { };

TEST_P(Report, ReplacesWhatTheVectorHeld)
{
    reply("", GetParam());
    // Eight old bytes against payloads of none and four: the vector has to shrink to exactly what
    // the printer sent.
    std::vector<std::uint8_t> report = { 7, 7, 7, 7, 7, 7, 7, 7 };
    std::string error = "stale";
    ASSERT_TRUE(printer.getReport(report, error));
    EXPECT_EQ(wire->written(), requestFrame("<get-report/>"));
    // The report gets a longer reply wait than the 7000 of the glintmark update.
    EXPECT_EQ(wire->lastReadTimeout, 20000u);
    EXPECT_EQ(report, GetParam());
    EXPECT_EQ(error, "");
}

INSTANTIATE_TEST_SUITE_P(Payloads, Report,
    ::testing::Values(std::vector<std::uint8_t> {}, std::vector<std::uint8_t> { 'P', 'K', 3, 4 }));

class SoftwareUpdate : public ::testing::Test, protected PrinterOnMemoryWire {
protected:
    // Starts true, so a test can see the call set it to false for a file that is no update.
    bool valid = true;
    std::string error = "before";
};

TEST_F(SoftwareUpdate, RawFilesAreFramedWithTheFileAsPayload)
{
    const std::vector<std::vector<std::uint8_t>> files = {
        {}, // empty: still a request, with no payload
        { 0x7F, 'E', 'L', 'F', 0x00, 0x01 }, // binary image
        bytesOf("<looks like xml but has no end"), // '<' without 0x00
        bytesOf(std::string("<prn><unclosed>\0\x01\x02", 18)), // unparsable text before 0x00
    };
    for (const auto& file : files) {
        // Each file gets a wire of its own, so the written bytes hold this request alone.
        PrinterOnMemoryWire fresh;
        fresh.reply("<error>Bad image</error>");
        std::string text = "before";
        bool flag = true;
        ASSERT_TRUE(fresh.printer.updateSoftware(file, text, &flag)) << file.size();
        EXPECT_EQ(fresh.wire->written(), requestFrame("<update-software/>", file)) << file.size();
        EXPECT_EQ(text, "Bad image");
        // The flag concerns the library's own look at the file. A raw image is passed on for the
        // printer to judge, so even "Bad image" leaves it true.
        EXPECT_TRUE(flag);
    }
}

TEST_F(SoftwareUpdate, ReadyFrameIsWrittenUnchangedThenOneReplyIsRead)
{
    // The file's own size, time and checksum are wrong on purpose: they must go out untouched.
    std::vector<std::uint8_t> file = bytesOf(
        "<?xml version=\"1.0\"?><prn><update-software/><binary-size>3</binary-size><time>5</time></prn>");
    // After the closing 0x00 come the three payload bytes, then four bytes in the place of the
    // checksum.
    file.insert(file.end(), { 0x00, 'a', 'b', 'c', 0xDE, 0xAD, 0xBE, 0xEF });
    reply("<error>Updating</error>");
    // Marks where the first reply ends; the read position must stop there, which proves that the
    // second reply was not consumed.
    const std::size_t firstReplyEnd = wire->reply.size();
    reply("<error>second reply must stay unread</error>");

    ASSERT_TRUE(printer.updateSoftware(file, error, &valid));
    // The whole file leaves in a single write, with no second frame put around it.
    ASSERT_EQ(wire->writes.size(), 1u);
    EXPECT_EQ(wire->writes[0], file);
    EXPECT_EQ(wire->replyPosition, firstReplyEnd);
    EXPECT_EQ(wire->lastReadTimeout, 7000u);
    EXPECT_EQ(wire->lastWriteTimeout, 30000u);
    EXPECT_EQ(error, "Updating");
    EXPECT_TRUE(valid);
}

TEST_F(SoftwareUpdate, WellFormedXmlThatIsNotAnUpdateSendsNothing)
{
    // The explicit length is needed to keep what follows the zero byte: 17 characters of XML, the
    // 0x00 and the four of "rest" make 22.
    const auto file = bytesOf(std::string("<prn><get/></prn>\0rest", 22));
    reply("<error>must not be read</error>");
    // The call returns true although nothing was sent, so only the flag tells a caller that the
    // file was turned down. With a null flag, as further down, there is no sign of it.
    ASSERT_TRUE(printer.updateSoftware(file, error, &valid));
    EXPECT_FALSE(valid);
    EXPECT_TRUE(wire->writes.empty());
    EXPECT_EQ(wire->readCalls, 0);
    EXPECT_EQ(error, "before");

    EXPECT_TRUE(printer.updateSoftware(file, error, nullptr)) << "no flag to set is not a fault";
}

TEST_F(SoftwareUpdate, ReadyFrameWithoutAnswerFails)
{
    // A ready frame, but no reply is queued: the file goes out once, the read then fails, and the
    // error text is left alone.
    auto file = bytesOf("<prn><update-software/></prn>");
    file.push_back(0);
    ASSERT_FALSE(printer.updateSoftware(file, error, &valid));
    EXPECT_EQ(wire->writes.size(), 1u);
    EXPECT_EQ(error, "before");
}

// A software file runs to 100 MiB: it goes out from the caller's own buffer,
// never from a copy, whether the library frames it or it is a frame already.
struct BorrowedPayloadCase {
    const char* name;
    std::vector<std::uint8_t> file;
    // Wraps the call under test, so that updateSoftware and updateGlintmark can share one table.
    std::function<bool(Printer&, const std::vector<std::uint8_t>&, std::string&)> send;
};

class BorrowedPayload : public ::testing::TestWithParam<BorrowedPayloadCase>,
                        protected PrinterOnMemoryWire { };

TEST_P(BorrowedPayload, IsWrittenFromTheCallersBuffer)
{
    const std::vector<std::uint8_t>& file = GetParam().file;
    reply("");
    std::string error;
    ASSERT_TRUE(GetParam().send(printer, file, error));
    bool fromCallersBuffer = false;
    // Entry i of writeAddresses belongs to entry i of writes. The frame's other parts may be
    // separate writes, so any entry may match, but it must both start at the caller's data and
    // hold the complete file; the address alone would also fit a partial write.
    for (std::size_t i = 0; i < wire->writes.size(); ++i)
        if (wire->writeAddresses[i] == reinterpret_cast<const char*>(file.data()))
            fromCallersBuffer = wire->writes[i] == file;
    EXPECT_TRUE(fromCallersBuffer);
}

std::vector<std::uint8_t> readyFrameFile()
{
    // Builds the text, its 0x00, the four payload bytes that binary-size announces and four
    // closing bytes.
    std::vector<std::uint8_t> file = bytesOf("<prn><update-software/><binary-size>4</binary-size></prn>");
    file.insert(file.end(), { 0x00, 1, 2, 3, 4, 0, 0, 0, 0 });
    return file;
}

INSTANTIATE_TEST_SUITE_P(Files, BorrowedPayload,
    ::testing::Values(BorrowedPayloadCase { "rawSoftwareImage", std::vector<std::uint8_t>(70000, 0x5A),
                          [](Printer& p, const std::vector<std::uint8_t>& f, std::string& e) {
                              return p.updateSoftware(f, e, nullptr);
                          } },
        BorrowedPayloadCase { "readyFrameFile", readyFrameFile(),
            [](Printer& p, const std::vector<std::uint8_t>& f, std::string& e) {
                return p.updateSoftware(f, e, nullptr);
            } },
        BorrowedPayloadCase { "glintmarkImage", std::vector<std::uint8_t>(70000, 0xD8),
            [](Printer& p, const std::vector<std::uint8_t>& f, std::string& e) {
                return p.updateGlintmark(1, f, e);
            } }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace Kestrum
