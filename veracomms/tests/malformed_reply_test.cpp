/*
 * Runs each printer command against each malformed reply and checks that a failing command leaves
 * the caller's error text alone. Two tables, one of reply bytes and one of command calls, are
 * crossed by index. A test queues one reply on the memory wire, runs one command and then looks at
 * the error text and the read position. A read beyond the queued bytes fails in MemorySession, so
 * a short reply looks like a lost connection.
 */
#include "printer_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

namespace Kestrum {
namespace {

// Replies a broken or hostile printer might send. Whatever arrives, a command
// either fails cleanly (error text untouched) or succeeds; it never crashes or
// reads past what it received. The asan preset makes the second part visible.
struct BadReply {
    const char* name;
    std::vector<std::uint8_t> bytes;
};

std::vector<std::uint8_t> truncated(std::vector<std::uint8_t> frame, std::size_t keep)
{
    // The minimum stops resize from growing a short frame with zeros.
    frame.resize(std::min(frame.size(), keep));
    return frame;
}

// In payloadShorterThanDeclared the text takes 40 bytes and its terminating zero one more, so
// keeping 50 leaves 9 of the 64 declared payload bytes and no checksum. In countBeyondPayload 700
// bits would need 88 bytes but one is sent. The count 2147483647 is the largest 32-bit int, so
// rounding it up to whole bytes in that type would overflow.
const std::vector<BadReply> badReplies = {
    { "nothing", {} },
    { "noRoot", replyFrame("<other/>") },
    { "emptyRoot", replyFrame("<prn/>") },
    { "notXml", replyFrame("<<<>>>") },
    { "wrongTypes",
        replyFrame(
            "<prn><binary-size>lots</binary-size><error><nested/></error><card-move-response><position><x/>"
            "</position></card-move-response><mag-read-response><track-options track=\"x\"><num-bits>y"
            "</num-bits></track-options></mag-read-response></prn>") },
    { "hugeBinarySize", replyFrame("<prn><binary-size>18446744073709551615</binary-size></prn>") },
    { "negativeBinarySize", replyFrame("<prn><binary-size>-1</binary-size></prn>") },
    { "payloadShorterThanDeclared",
        truncated(replyFrame("<prn><binary-size>64</binary-size></prn>", std::vector<std::uint8_t>(64, 0x5A)),
            50) },
    { "hugeTrackCount",
        replyFrame(
            "<prn><binary-size>2</binary-size><mag-read-response><track-options track=\"1\"><num-bits>"
            "2147483647</num-bits></track-options><track-options track=\"2147483647\"/></mag-read-response>"
            "</prn>",
            { 0xFF, 0xFF }) },
    { "countBeyondPayload",
        replyFrame("<prn><binary-size>1</binary-size><mag-read-response><track-options track=\"2\"><num-bits>"
                   "700</num-bits></track-options></mag-read-response></prn>",
            { 0xFF }) },
    { "manyResponseChildren",
        replyFrame("<prn><calibrate-dye-ctrl-response>" + std::string(600, ' ')
            + "<a id=\"\"/><b id=\"x\"/><c/>"
              "</calibrate-dye-ctrl-response></prn>") },
};

struct Command_ {
    const char* name;
    // Returns the command's own result. Other outputs are locals of the lambda, so nothing carries
    // over between runs.
    std::function<bool(Printer&, std::string&)> run;
};

const std::vector<Command_> commands = {
    { "moveCard",
        [](Printer& p, std::string& e) {
            CardPosition position;
            return p.moveCard(MoveCardAction::Initialise, position, e);
        } },
    { "calibrateDyeCtrl",
        [](Printer& p, std::string& e) {
            KeyValStore results;
            return p.calibrateDyeCtrl(results, e);
        } },
    { "magRead",
        [](Printer& p, std::string& e) {
            MagData data;
            return p.magRead({ { "direction", "0" } }, data, e);
        } },
    { "getGlintmarkPreview",
        [](Printer& p, std::string& e) {
            std::vector<std::uint8_t> image;
            return p.getGlintmarkPreview(1, image, e);
        } },
    { "getReport",
        [](Printer& p, std::string& e) {
            std::vector<std::uint8_t> report;
            return p.getReport(report, e);
        } },
    { "updateSoftwareFrame",
        [](Printer& p, std::string& e) {
            // Document text and its terminating zero, with neither payload nor checksum after
            // them.
            std::vector<std::uint8_t> file = bytesOf("<prn><update-software/></prn>");
            file.push_back(0);
            return p.updateSoftware(file, e, nullptr);
        } },
};

class MalformedReply : public ::testing::TestWithParam<std::tuple<std::size_t, std::size_t>>,
                       protected PrinterOnMemoryWire { };

TEST_P(MalformedReply, FailsCleanlyOrAnswers)
{
    const auto& [replyIndex, commandIndex] = GetParam();
    wire->addReply(badReplies[replyIndex].bytes);
    std::string error = "before";
    if (!commands[commandIndex].run(printer, error)) {
        // Checked only on failure, because a command that succeeds may set the error text.
        EXPECT_EQ(error, "before");
    }
    EXPECT_LE(wire->replyPosition, wire->reply.size());
}

// Ranges come from the table sizes, so a new row in either table is picked up without further
// change. Row names are joined into test names such as noRoot_moveCard, so they must be unique and
// hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(RepliesTimesCommands, MalformedReply,
    ::testing::Combine(::testing::Range<std::size_t>(0, badReplies.size()),
        ::testing::Range<std::size_t>(0, commands.size())),
    [](const auto& info) {
        return std::string(badReplies[std::get<0>(info.param)].name) + "_"
            + commands[std::get<1>(info.param)].name;
    });

} // namespace
} // namespace Kestrum
