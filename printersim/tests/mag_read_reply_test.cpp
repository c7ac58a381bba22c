/*
 * Checks the reply to a magnetic stripe read, which is split in two: XML that names each track
 * with data and its bit count, and a binary payload with the packed bits. The payload has no
 * separators, so a reader finds each track by rounding the earlier bit counts up to whole bytes.
 * Blank tracks appear in neither part.
 */
#include "mag_read_reply.h"

#include <gtest/gtest.h>

#include <sstream>

namespace printersim {
namespace {

std::vector<bool> pattern(std::size_t bits, unsigned seed)
{
    std::vector<bool> track(bits);
    // Takes one bit of a multiplied index, which gives an irregular but repeatable sequence; the
    // seed shifts it so that two tracks differ.
    for (std::size_t i = 0; i < bits; ++i)
        track[i] = ((i + seed) * 2654435761u >> 7) & 1;
    return track;
}

std::string textOf(const pugi::xml_document& document)
{
    // Raw format without a declaration leaves out indentation and line breaks, so the tests can
    // compare the reply as one exact string.
    std::ostringstream out;
    document.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    return out.str();
}

TEST(MagReadReply, TracksOf76And37BitsTakeTenAndFiveBytes)
{
    // Track 2 is left empty on purpose: the reply must skip it and still call the third entry
    // track 3.
    std::array<std::vector<bool>, 3> tracks { pattern(76, 1), {}, pattern(37, 2) };
    tracks[0][75] = true; // last bit of track 1: lowest used bit of byte 9
    tracks[2][0] = true; // first bit of track 3: top bit of byte 10
    tracks[2][36] = true; // last bit of track 3: byte 14, mask 0x08
    pugi::xml_document reply;
    std::vector<std::uint8_t> payload { 0x55 }; // a payload already begun stays in front
    writeMagReadResponse(tracks, reply.append_child("prn"), payload);

    EXPECT_EQ(textOf(reply),
        "<prn><mag-read-response><track-options track=\"1\"><num-bits>76</num-bits></track-options>"
        "<track-options track=\"3\"><num-bits>37</num-bits></track-options></mag-read-response></prn>");
    // The byte 0x55 sits at index 0, track 1 at 1 to 10 and track 3 at 11 to 15. Byte numbers in
    // the comments here count from the start of the track data, so each is one less than its
    // payload index.
    ASSERT_EQ(payload.size(), 1u + 10 + 5);
    EXPECT_EQ(payload[0], 0x55);
    EXPECT_EQ(payload[10] & 0x10, 0x10); // bit 75 = byte 9 bit 3
    EXPECT_EQ(payload[10] & 0x0F, 0); // padding
    EXPECT_EQ(payload[11] & 0x80, 0x80);
    EXPECT_EQ(payload[15] & 0x08, 0x08);
    EXPECT_EQ(payload[15] & 0x07, 0);
    // Recomputes every bit position here instead of calling an unpacking function, so an error
    // shared by packing and unpacking could not hide.
    for (std::size_t i = 0; i < 76; ++i)
        EXPECT_EQ(bool(payload[1 + i / 8] & (0x80 >> (i % 8))), bool(tracks[0][i])) << "track 1 bit " << i;
    for (std::size_t i = 0; i < 37; ++i)
        EXPECT_EQ(bool(payload[11 + i / 8] & (0x80 >> (i % 8))), bool(tracks[2][i])) << "track 3 bit " << i;
}

TEST(MagReadReply, BlankStripeAnswersWithNoTracks)
{
    pugi::xml_document reply;
    std::vector<std::uint8_t> payload;
    writeMagReadResponse({}, reply.append_child("prn"), payload);
    // The response element is written even when all three tracks are blank.
    EXPECT_EQ(textOf(reply), "<prn><mag-read-response/></prn>");
    EXPECT_TRUE(payload.empty());
}

} // namespace
} // namespace printersim
