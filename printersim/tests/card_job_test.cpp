/*
 * Checks how a card job's XML and its payload are matched up: the XML says which planes and tracks
 * exist, and the payload holds their bytes back to back with no markers of its own. Small helpers
 * build the XML from nested pieces, and decode() parses it and runs the decoder. The first tests
 * follow single bytes and bits to their place in the result; the table at the end holds jobs that
 * must be refused, each with a part of the expected reason.
 */
#include "card_job.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace printersim {
namespace {

// A card image of 4 x 2 pixels keeps plane sizes readable: a colour plane
// takes 8 bytes, a black plane 2 bytes at 300 DPI (one byte per row) and
// 4 bytes at 600 DPI (8 x 4 pixels).
std::string cardOptions(const std::string& extra = {})
{
    return "<card-options><image-width>4</image-width><image-height>2</image-height>" + extra
        + "</card-options>";
}

// A resolution of 0 leaves the element out, which the decoder takes as 300 DPI: the
// BlackAt300WithThe600Size case relies on that. Width and height are plain ints so that negative
// sizes can be written too.
std::string panel(const std::string& name, int width = 4, int height = 2, int resolution = 0)
{
    std::string text = "<panel-options panel=\"" + name + "\"><width>" + std::to_string(width)
        + "</width><height>" + std::to_string(height) + "</height>";
    if (resolution)
        text += "<resolution>" + std::to_string(resolution) + "</resolution>";
    return text + "</panel-options>";
}

std::string side(int number, const std::string& content)
{
    return "<side-options side=\"" + std::to_string(number) + "\">" + content + "</side-options>";
}

std::string track(int number, int bits)
{
    return "<track-options track=\"" + std::to_string(number) + "\"><num-bits>" + std::to_string(bits)
        + "</num-bits></track-options>";
}

std::string card(const std::string& content)
{
    return "<card>" + content + "</card>";
}

// Payload bytes 0, 1, 2, ... so that each plane's slice can be recognised.
std::vector<std::uint8_t> countingPayload(std::size_t size)
{
    std::vector<std::uint8_t> payload(size);
    // The value wraps after 255, so slices can be told apart only in payloads of up to 256 bytes.
    for (std::size_t i = 0; i < size; ++i)
        payload[i] = std::uint8_t(i);
    return payload;
}

// Both the document and, in most calls, the payload are temporaries that are gone when the result
// is examined, so these tests need a result that owns its bytes.
CardJobResult decode(const std::string& xml, const std::vector<std::uint8_t>& payload)
{
    pugi::xml_document document;
    // A slip in a test's own XML shows up here, with the text, instead of looking like a refusal
    // by the decoder.
    EXPECT_TRUE(document.load_string(xml.c_str())) << xml;
    return decodeCardJob(document.child("card"), payload);
}

std::vector<std::uint8_t> bytes(std::initializer_list<int> values)
{
    return std::vector<std::uint8_t>(values.begin(), values.end());
}

// The 18 payload bytes are shared out in the order of the XML: yellow takes 0 to 7, black 8 and 9,
// and cyan on side 1 takes 10 to 17. The offset runs on across sides; if it started again at side
// 1, cyan would begin with 0.
TEST(CardJobDecoder, SlicesPlanesOfBothSidesInJobOrder)
{
    const auto result = decode(card(cardOptions() + side(0, panel("y") + panel("k")) + side(1, panel("c"))),
        countingPayload(8 + 2 + 8));
    // This has to be an ASSERT: the lines below dereference the job, which is absent after a
    // refusal.
    ASSERT_TRUE(result.job) << result.error;
    const CardJob& job = *result.job;
    EXPECT_EQ(job.imageWidth, 4);
    EXPECT_EQ(job.imageHeight, 2);
    EXPECT_EQ(job.copies, 1);
    ASSERT_EQ(job.sides.size(), 2u);
    EXPECT_EQ(job.sides[0].panel('y')->bytes, bytes({ 0, 1, 2, 3, 4, 5, 6, 7 }));
    EXPECT_EQ(job.sides[0].panel('k')->bytes, bytes({ 8, 9 }));
    // A panel the side does not list comes back as a null pointer, not as an empty plane.
    EXPECT_EQ(job.sides[0].panel('c'), nullptr);
    EXPECT_EQ(job.sides[1].side, 1);
    EXPECT_EQ(job.sides[1].panel('c')->bytes, bytes({ 10, 11, 12, 13, 14, 15, 16, 17 }));
    EXPECT_FALSE(job.encodesStripe);
}

// The 4 x 2 card is 8 x 4 pixels at 600 DPI. At one bit per pixel a row fills one byte, so four
// rows take payload bytes 0 to 3.
TEST(CardJobDecoder, BlackAt600DpiTakesTwiceTheImageInEachDirection)
{
    const auto result = decode(card(cardOptions() + side(0, panel("k", 8, 4, 600))), countingPayload(4));
    ASSERT_TRUE(result.job) << result.error;
    const PanelPlane* black = result.job->sides[0].panel('k');
    EXPECT_EQ(black->resolution, 600);
    EXPECT_EQ(black->width, 8);
    EXPECT_EQ(black->bytes, bytes({ 0, 1, 2, 3 }));
}

// The payload has just yellow's 8 bytes although two panels are listed. An overcoat counted as a
// plane would make the job describe 16 bytes and be refused.
TEST(CardJobDecoder, OvercoatTakesNoPlaneAndCarriesTheGlintmarkSlot)
{
    const auto result = decode(
        card(cardOptions("<copies>2</copies>")
            + side(0, panel("y") + panel("o") + "<glintcode-options><slot>3</slot></glintcode-options>")),
        countingPayload(8));
    ASSERT_TRUE(result.job) << result.error;
    EXPECT_EQ(result.job->copies, 2);
    EXPECT_TRUE(result.job->sides[0].panel('o')->bytes.empty());
    EXPECT_EQ(result.job->sides[0].glintmarkSlot, 3);
}

// Expects 23 payload bytes: 8 for magenta, 10 for track 1 and 5 for track 3. Track 1 ends after 76
// bits, in the middle of its tenth byte, and track 3 must start at the next whole byte, not at the
// next bit.
TEST(CardJobDecoder, TracksFollowThePlanesEachOnAByteBoundary)
{
    // Track 1: 76 bits in 10 bytes, track 3: 37 bits in 5 bytes, after an 8-byte plane.
    std::vector<std::uint8_t> payload(8, 0);
    for (int i = 0; i < 10; ++i)
        payload.push_back(0xF0); // 1111 0000 ...
    payload.insert(payload.end(), { 0x80, 0x00, 0x00, 0x00, 0x0C });
    const auto result = decode(card(cardOptions() + side(0, panel("m"))
                                   + "<mag-options><coercivity>high</coercivity><format>iso</format>"
                                   + track(1, 76) + track(3, 37) + "</mag-options>"),
        payload);
    ASSERT_TRUE(result.job) << result.error;
    const CardJob& job = *result.job;
    EXPECT_TRUE(job.encodesStripe);
    EXPECT_EQ(job.magOptions.at("coercivity"), "high");
    ASSERT_EQ(job.tracks[0].size(), 76u);
    for (std::size_t i = 0; i < 76; ++i)
        EXPECT_EQ(job.tracks[0][i], i % 8 < 4) << "bit " << i;
    // Tracks are stored at their number minus one, so index 1 is track 2, which the job does not
    // mention and which stays empty.
    EXPECT_TRUE(job.tracks[1].empty());
    ASSERT_EQ(job.tracks[2].size(), 37u);
    std::vector<bool> expected(37, false);
    expected[0] = true;
    expected[36] = true; // 0x0C in the fifth byte: bits 36 and 37; bit 37 is padding
    EXPECT_EQ(job.tracks[2], expected);
}

TEST(CardJobDecoder, MagneticOnlyJobNeedsNoImageSize)
{
    // Ten bits need two bytes: 0xB1 gives 1011 0001, and the top two bits of 0xC0 give the last 1
    // 1. The other six bits are padding. No image size is given, which is allowed because no side
    // has a panel.
    const auto result = decode(
        card("<card-options/><mag-options>" + track(2, 10) + "</mag-options>"), bytes({ 0xB1, 0xC0 }));
    ASSERT_TRUE(result.job) << result.error;
    EXPECT_TRUE(result.job->sides.empty());
    EXPECT_EQ(result.job->tracks[1], (std::vector<bool> { 1, 0, 1, 1, 0, 0, 0, 1, 1, 1 }));
}

// A job with nothing in it is valid and differs from a refusal: the job is present, but has no
// sides and no stripe. Zero bytes described and zero bytes sent agree.
TEST(CardJobDecoder, EmptyJobDecodesToNothing)
{
    const auto result = decode(card("<card-options/>"), {});
    ASSERT_TRUE(result.job) << result.error;
    EXPECT_TRUE(result.job->sides.empty());
    EXPECT_FALSE(result.job->encodesStripe);
}

struct RefusedJob {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // characters gtest accepts there.
    const char* name;
    std::string xml;
    std::size_t payloadSize;
    const char* errorPart; // the refusal says what was wrong
};

class CardJobRefusal : public ::testing::TestWithParam<RefusedJob> { };

// Compares only a part of the message, so its wording may change around that part, and prints the
// whole message on a mismatch.
TEST_P(CardJobRefusal, IsRefusedWithAReason)
{
    const RefusedJob& job = GetParam();
    const auto result = decode(job.xml, countingPayload(job.payloadSize));
    EXPECT_FALSE(result.job);
    EXPECT_NE(result.error.find(job.errorPart), std::string::npos) << result.error;
}

// Describes 8 bytes of yellow and 2 of black. Payloads of 9 and 11 bytes therefore miss the total
// by one in either direction.
const std::string yk = cardOptions() + side(0, panel("y") + panel("k"));

// Where a payload size matches what the XML adds up to, the length check cannot cause the refusal.
// NegativeWidth sends 8 bytes because -4 times -2 is 8 as well, and TrackTooLong sends the 100
// bytes that 800 bits take. HugeWidth holds a number beyond 64 bits, which must fail as a number
// and not wrap to a small one. TrackBytesMissing describes 2 + 10 bytes, as 76 bits round up to
// 10, and sends 11.
INSTANTIATE_TEST_SUITE_P(Malformed, CardJobRefusal,
    ::testing::Values(RefusedJob { "PayloadOneByteShort", card(yk), 9, "describes 10 payload bytes but 9" },
        RefusedJob { "PayloadOneByteOver", card(yk), 11, "describes 10 payload bytes but 11" },
        RefusedJob { "OvercoatPlaneSent", card(cardOptions() + side(0, panel("y") + panel("o"))), 16,
            "describes 8 payload bytes but 16" },
        RefusedJob { "TrackBytesMissing",
            card(cardOptions("") + side(0, panel("k")) + "<mag-options>" + track(1, 76) + "</mag-options>"),
            2 + 9, "describes 12 payload bytes but 11" },
        RefusedJob { "BlackAt600WithThe300Size", card(cardOptions() + side(0, panel("k", 4, 2, 600))), 2,
            "does not fit a card image of 4 x 2 at 600 DPI" },
        RefusedJob { "BlackAt300WithThe600Size", card(cardOptions() + side(0, panel("k", 8, 4))), 4,
            "does not fit a card image of 4 x 2 at 300 DPI" },
        RefusedJob {
            "ColourAt600", card(cardOptions() + side(0, panel("y", 8, 4, 600))), 32, "only the black panel" },
        RefusedJob {
            "ResolutionOther", card(cardOptions() + side(0, panel("k", 4, 2, 1200))), 2, "300 or 600" },
        RefusedJob { "NegativeWidth", card(cardOptions() + side(0, panel("y", -4, -2))), 8, "does not fit" },
        RefusedJob { "HugeWidth",
            card(cardOptions()
                + side(0,
                    "<panel-options "
                    "panel=\"y\"><width>99999999999999999999</width><height>2</height></panel-options>")),
            8, "width and height" },
        RefusedJob { "UnknownPanel", card(cardOptions() + side(0, panel("w"))), 8, "names no panel" },
        RefusedJob {
            "PanelTwice", card(cardOptions() + side(0, panel("y") + panel("y"))), 16, "listed twice" },
        RefusedJob { "SideTwo", card(cardOptions() + side(2, panel("y"))), 8, "side attribute 0 or 1" },
        RefusedJob { "SideTwice", card(cardOptions() + side(0, panel("y")) + side(0, panel("y"))), 16,
            "described twice" },
        RefusedJob {
            "NoImageSize", card("<card-options/>" + side(0, panel("y"))), 8, "image-width and image-height" },
        RefusedJob { "NoCopies", card(cardOptions("<copies>0</copies>") + side(0, panel("y"))), 8, "copies" },
        RefusedJob { "CopiesNotANumber", card(cardOptions("<copies>two</copies>") + side(0, panel("y"))), 8,
            "copies" },
        RefusedJob { "TrackFour", card("<card-options/><mag-options>" + track(4, 8) + "</mag-options>"), 1,
            "track attribute" },
        RefusedJob { "TrackTooLong", card("<card-options/><mag-options>" + track(1, 800) + "</mag-options>"),
            100, "num-bits" },
        RefusedJob { "TrackWithoutBitCount",
            card("<card-options/><mag-options><track-options track=\"1\"/></mag-options>"), 0, "num-bits" },
        RefusedJob { "TrackTwice",
            card("<card-options/><mag-options>" + track(1, 8) + track(1, 8) + "</mag-options>"), 2,
            "described twice" },
        RefusedJob { "UnknownCoercivity",
            card("<card-options/><mag-options><coercivity>strong</coercivity></mag-options>"), 0,
            "coercivity" },
        RefusedJob { "UnknownFormat", card("<card-options/><mag-options><format>abc</format></mag-options>"),
            0, "format" },
        RefusedJob { "GlintmarkWithoutOvercoat",
            card(cardOptions()
                + side(0, panel("y") + "<glintcode-options><slot>1</slot></glintcode-options>")),
            8, "overcoat" },
        RefusedJob { "GlintmarkSlotZero",
            card(cardOptions()
                + side(0, panel("o") + "<glintcode-options><slot>0</slot></glintcode-options>")),
            0, "slot" },
        RefusedJob { "UnknownElement", card(cardOptions() + "<laminate/>"), 0, "unknown element laminate" },
        RefusedJob {
            "TwoCardOptions", card(cardOptions() + cardOptions()), 0, "more than one card-options" }),
    [](const ::testing::TestParamInfo<RefusedJob>& info) { return std::string(info.param.name); });

} // namespace
} // namespace printersim
