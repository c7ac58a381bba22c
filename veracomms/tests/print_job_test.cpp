/*
 * Checks the exact bytes of a card job, both as printCard sends them and as printCardToMem appends
 * them to a buffer. Each case fills a Job and states the card element and payload it must produce;
 * requestFrame wraps these into the full frame, which is predictable because the fixture fixes the
 * clock. The Job owns the maps and sides that its options point to, so it has to stay in place
 * until the calls are done.
 */
#include "printer_fixture.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace Kestrum {
namespace {

// A job and the maps its pointers refer to.
struct Job {
    std::deque<KeyValStore> maps; // a deque keeps the addresses stable
    SideOptions sides[2];
    PrintOptions options;
    ImageData images;
    MagData mag;

    const KeyValStore* map(KeyValStore entries)
    {
        // References to deque elements survive push_back, so pointers handed out earlier stay
        // valid as a case adds more maps.
        maps.push_back(std::move(entries));
        return &maps.back();
    }
    SideOptions& side(int s)
    {
        // Links the side into the options on first use; later calls return the same side, so a
        // case can set its options one by one. The pointer leads into this Job, so a copy of the
        // Job would still point at the original's sides.
        options.sides[s] = &sides[s];
        return sides[s];
    }
};

struct JobCase {
    const char* name;
    std::function<void(Job&)> fill;
    std::string elements; // the card element as it must appear under prn
    std::vector<std::uint8_t> payload;
};

void PrintTo(const JobCase& c, std::ostream* os)
{
    *os << c.name;
}

class CardJob : public ::testing::TestWithParam<JobCase>, protected PrinterOnMemoryWire {
protected:
    // The job is filled in the fixture's own member, where its internal pointers stay valid for
    // the whole test.
    void SetUp() override { GetParam().fill(job); }
    Job job;
};

TEST_P(CardJob, PrintCardWritesTheFrameAndReadsNoReply)
{
    ASSERT_TRUE(printer.printCard(job.options, job.images, job.mag));
    EXPECT_EQ(wire->written(), requestFrame(GetParam().elements, GetParam().payload));
    // No reply is queued, and printCard has to succeed without trying to read one.
    EXPECT_EQ(wire->readCalls, 0);
    EXPECT_EQ(wire->lastWriteTimeout, 30000u);
}

TEST_P(CardJob, PrintCardToMemAppendsWhatPrintCardWrites)
{
    ASSERT_TRUE(printer.printCard(job.options, job.images, job.mag));
    // The buffer starts with three bytes, so clearing or overwriting it instead of appending would
    // show.
    std::vector<std::uint8_t> out = { 0xEE, 0x00, 0xEF };
    ASSERT_TRUE(printer.printCardToMem(job.options, job.images, job.mag, out));

    std::vector<std::uint8_t> expected = { 0xEE, 0x00, 0xEF };
    const auto written = wire->written();
    expected.insert(expected.end(), written.begin(), written.end());
    EXPECT_EQ(out, expected);
    // printCard accounts for two writes, plus one when there is a payload. A higher count means
    // that printCardToMem wrote to the wire.
    EXPECT_EQ(wire->writes.size(), 2u + (GetParam().payload.empty() ? 0u : 1u)) << "ToMem used the session";
}

INSTANTIATE_TEST_SUITE_P(Jobs, CardJob,
    ::testing::Values(JobCase { "empty", [](Job&) {}, "<card><card-options/></card>", {} },
        JobCase { "oneSidedYellowAndBlack",
            [](Job& j) {
                // An empty map still selects the panel: the pointer being set is what counts, not
                // the map's contents. The planes follow one another in the payload, 1 2 3 and then
                // F0.
                j.side(0).panelOptions[PanelY] = j.map({});
                j.side(0).panelOptions[PanelK] = j.map({});
                j.images.planes[0][PanelY] = { 1, 2, 3 };
                j.images.planes[0][PanelK] = { 0xF0 };
            },
            "<card><card-options/><side-options side=\"0\"><panel-options panel=\"y\"/>"
            "<panel-options panel=\"k\"/></side-options></card>",
            { 1, 2, 3, 0xF0 } },
        JobCase { "overcoatSendsOptionsButNotItsPlane",
            [](Job& j) {
                j.side(0).panelOptions[PanelO] = j.map({ { "width", "2" } });
                // These bytes must not reach the payload, which stays empty although the panel's
                // options are sent.
                j.images.planes[0][PanelO] = { 0x50, 0x51 };
            },
            "<card><card-options/><side-options side=\"0\"><panel-options panel=\"o\"><width>2</width>"
            "</panel-options></side-options></card>",
            {} },
        JobCase { "glintcodeWithoutOvercoatIsDropped",
            [](Job& j) {
                j.side(1).panelOptions[PanelM] = j.map({});
                // Side 1 has no overcoat options, so the frame must hold no glintcode element.
                j.side(1).glintcodeOptions = j.map({ { "slot", "3" } });
                j.images.planes[1][PanelM] = { 7 };
            },
            "<card><card-options/><side-options side=\"1\"><panel-options "
            "panel=\"m\"/></side-options></card>",
            { 7 } },
        JobCase { "glintcodeFollowsTheOvercoat",
            [](Job& j) {
                j.side(0).panelOptions[PanelO] = j.map({});
                j.side(0).glintcodeOptions = j.map({ { "slot", "3" } });
            },
            "<card><card-options/><side-options side=\"0\"><panel-options panel=\"o\"/>"
            "<glintcode-options><slot>3</slot></glintcode-options></side-options></card>",
            {} },
        JobCase { "tenBitTrackPacksMostSignificantBitFirst",
            [](Job& j) {
                j.options.magOptions = j.map({});
                j.options.trackOptions[0] = j.map({});
                // 1011000111 splits into 10110001, which is B1, and 11, which is padded with zeros
                // on the right to 11000000, C0. The num-bits value of 10 tells the padding from
                // the data.
                j.mag.tracks[0] = bitsOf("1011000111");
            },
            "<card><card-options/><mag-options><track-options track=\"1\"><num-bits>10</num-bits>"
            "</track-options></mag-options></card>",
            { 0xB1, 0xC0 } },
        JobCase { "noMagOptionsMeansNoTrackBytes",
            [](Job& j) {
                // Without magOptions the whole magnetic part is left out: neither the track's
                // options nor the bits of either track appear.
                j.options.trackOptions[0] = j.map({ { "format", "iso" } });
                j.mag.tracks[0] = bitsOf("1111");
                j.mag.tracks[2] = bitsOf("1");
            },
            "<card><card-options/></card>", {} },
        JobCase { "trackWithoutOptionsIsStillPacked",
            [](Job& j) {
                j.options.magOptions = j.map({ { "coercivity", "high" } });
                // The track has bits but no options, so it gets no track-options element, yet 01
                // is still packed as 01000000, which is 40.
                j.mag.tracks[1] = bitsOf("01");
            },
            "<card><card-options/><mag-options><coercivity>high</coercivity></mag-options></card>",
            { 0x40 } },
        JobCase { "twoSidesWithMagneticData",
            [](Job& j) {
                // Given with image-width first; the expected text has the options in key order,
                // copies first.
                j.options.cardOptions = { { "image-width", "1013" }, { "copies", "1" } };
                SideOptions& front = j.side(0);
                front.panelOptions[PanelY] = j.map({ { "width", "2" } });
                front.panelOptions[PanelC] = j.map({});
                front.panelOptions[PanelK] = j.map({ { "resolution", "300" } });
                front.panelOptions[5] = j.map({ { "unnamed", "slot" } }); // no panel of its own: ignored
                // Only the planes whose panels have options are sent, here 10 11, 30 and 40. The
                // second plane, 20, has no options and is skipped, as are the last two.
                j.images.planes[0] = { { { 0x10, 0x11 }, { 0x20 }, { 0x30 }, { 0x40 }, { 0x50 }, { 0x99 } } };
                j.side(1).panelOptions[PanelK] = j.map({});
                j.images.planes[1][PanelY] = { 0x60 }; // yellow not printed on the back
                j.images.planes[1][PanelK] = { 0x70, 0x71 };
                j.options.magOptions = j.map({ { "coercivity", "high" } });
                j.options.trackOptions[0] = j.map({ { "format", "iso" } });
                j.options.trackOptions[1] = j.map({ { "format", "iso" } }); // empty track: no element
                j.options.trackOptions[2] = j.map({});
                j.mag.tracks[0] = bitsOf("1011000111");
                // Nine bits take two bytes: 10000000 and a lone 1 padded to 10000000, so 80 80.
                // The payload order is front planes, back planes, then tracks, ten bytes in all.
                j.mag.tracks[2] = bitsOf("100000001");
            },
            "<card><card-options><copies>1</copies><image-width>1013</image-width></card-options>"
            "<side-options side=\"0\"><panel-options panel=\"y\"><width>2</width></panel-options>"
            "<panel-options panel=\"c\"/><panel-options panel=\"k\"><resolution>300</resolution>"
            "</panel-options></side-options>"
            "<side-options side=\"1\"><panel-options panel=\"k\"/></side-options>"
            "<mag-options><coercivity>high</coercivity>"
            "<track-options track=\"1\"><format>iso</format><num-bits>10</num-bits></track-options>"
            "<track-options track=\"3\"><num-bits>9</num-bits></track-options></mag-options></card>",
            { 0x10, 0x11, 0x30, 0x40, 0x70, 0x71, 0xB1, 0xC0, 0x80, 0x80 } },
        JobCase { "optionTextIsEscaped",
            [](Job& j) {
                // In element text the less-than sign and the ampersand must be escaped, while the
                // quotes stay as they are.
                j.options.cardOptions = { { "note", "a<b & \"c\"" } };
            },
            "<card><card-options><note>a&lt;b &amp; \"c\"</note></card-options></card>", {} }),
    [](const auto& info) { return std::string(info.param.name); });

class CardJobWrite : public ::testing::Test, protected PrinterOnMemoryWire { };

TEST_F(CardJobWrite, FailedWriteReturnsFalse)
{
    // Makes every write on the wire return false, so the very first one fails and printCard has to
    // pass that on.
    wire->failWrites = true;
    Job job;
    EXPECT_FALSE(printer.printCard(job.options, job.images, job.mag));
}

} // namespace
} // namespace Kestrum
