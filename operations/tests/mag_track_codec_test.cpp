#include "mag_track_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

QByteArray bytes(std::initializer_list<unsigned char> values)
{
    QByteArray out;
    for (const auto v : values)
        out.append(static_cast<char>(v));
    return out;
}

std::string hex(const QByteArray& data)
{
    return data.toHex(' ').toStdString();
}

// One track in one format, as the encoding page uses it.
struct TrackCase {
    const char* name;
    bool jis2;
    int track;
    bool autoSentinels;
    QByteArray text;
    int expectedBits;
    QByteArray expectedBytes; // empty: not checked beyond the count
    QByteArray expectedCharacters; // what the reader shows, LRC last
};

void PrintTo(const TrackCase& c, std::ostream* os)
{
    *os << c.name;
}

class MagTrackCodec : public testing::TestWithParam<TrackCase> { };

TEST_P(MagTrackCodec, EncodesToTheExpectedBits)
{
    const auto& c = GetParam();
    const auto format = magTrackFormat(c.jis2, c.track);
    const auto encoded = encodeMagTrack(format.bitsPerChar, format.offset, c.jis2, c.autoSentinels, c.text);
    EXPECT_EQ(encoded.numBits, c.expectedBits);
    EXPECT_EQ(encoded.bits.size(), (c.expectedBits + 7) / 8);
    if (!c.expectedBytes.isEmpty()) {
        EXPECT_EQ(hex(encoded.bits.left(c.expectedBytes.size())), hex(c.expectedBytes));
    }
}

TEST_P(MagTrackCodec, DecodesBackWithAPassingLrc)
{
    const auto& c = GetParam();
    const auto format = magTrackFormat(c.jis2, c.track);
    const auto encoded = encodeMagTrack(format.bitsPerChar, format.offset, c.jis2, c.autoSentinels, c.text);
    const auto characters
        = unpackMagCharacters(format.bitsPerChar, format.offset, encoded.numBits, encoded.bits);
    EXPECT_EQ(hex(characters), hex(c.expectedCharacters));
    EXPECT_EQ(checkMagLrc(characters, format.bitsPerChar, format.offset, c.jis2), !c.text.isEmpty());
}

// Parity is never tested, so only data bits count: flipping any one of them,
// in a data character or in the LRC character, must fail the check.
TEST_P(MagTrackCodec, EverySingleDataBitFlipFailsTheCheck)
{
    const auto& c = GetParam();
    const auto format = magTrackFormat(c.jis2, c.track);
    const auto encoded = encodeMagTrack(format.bitsPerChar, format.offset, c.jis2, c.autoSentinels, c.text);
    for (int position = 0; position < encoded.numBits; ++position) {
        if (position % format.bitsPerChar == format.bitsPerChar - 1)
            continue; // parity bit
        QByteArray damaged = encoded.bits;
        damaged[position / 8] = static_cast<char>(damaged[position / 8] ^ (0x80 >> (position % 8)));
        const auto characters
            = unpackMagCharacters(format.bitsPerChar, format.offset, encoded.numBits, damaged);
        EXPECT_FALSE(checkMagLrc(characters, format.bitsPerChar, format.offset, c.jis2))
            << "bit " << position;
    }
}

INSTANTIATE_TEST_SUITE_P(Tracks, MagTrackCodec,
    testing::Values(
        // The worked example: ";1?" then LRC 5, 5 bits each.
        TrackCase { "IsoTrack2WithSentinels", false, 2, true, "1", 20, bytes({ 0xD4, 0x3F, 0x50 }), ";1?5" },
        TrackCase { "IsoTrack1NoSentinels", false, 1, false, "ABC", 28, {}, "ABC@" },
        TrackCase { "IsoTrack1WithSentinels", false, 1, true, "JOHN SMITH", 13 * 7, {}, "%JOHN SMITH?R" },
        TrackCase { "IsoTrack3Digits", false, 3, true, "0123456789", 13 * 5, {}, ";0123456789?5" },
        // Unsuitable characters are reduced, not refused: "a" becomes "!", "A" a digit.
        TrackCase { "IsoTrack1LowerCaseReduced", false, 1, false, "a", 14, {}, "!!" },
        TrackCase { "IsoTrack2LetterReduced", false, 2, false, "A", 10, {}, "11" },
        TrackCase { "Jis2Digits", true, 1, true, "123", 48, bytes({ 0xFF }),
            QByteArray("\x7F"
                       "123\x7F")
                + '\x4F' },
        TrackCase { "Jis2IgnoresSentinelSwitch", true, 2, false, "123", 48, bytes({ 0xFF }),
            QByteArray("\x7F"
                       "123\x7F")
                + '\x4F' },
        TrackCase { "EmptyIso", false, 1, true, "", 0, {}, "" },
        TrackCase { "EmptyJis2", true, 1, true, "", 0, {}, "" }),
    [](const testing::TestParamInfo<TrackCase>& info) { return std::string(info.param.name); });

TEST(MagTrackCodecUnpack, AnOddBitCountReadsOneMoreCharacterWithZeroPadding)
{
    // 21 bits on a 5-bit track: the fifth character is bit 20 (set) plus four
    // positions past the last byte, which read as 0.
    const auto characters = unpackMagCharacters(5, 0x30, 21, bytes({ 0xD4, 0x3F, 0x58 }));
    EXPECT_EQ(characters.toStdString(), ";1?51");
}

TEST(MagTrackCodecUnpack, ABitCountBeyondTheBytesStopsAtTheData)
{
    // A reply claiming far more bits than it carries must not allocate or read
    // beyond what arrived.
    EXPECT_EQ(unpackMagCharacters(5, 0x30, 0x7FFFFFFF, bytes({ 0xD4, 0x3F, 0x50 })).size(), 5);
    EXPECT_TRUE(unpackMagCharacters(5, 0x30, -8, bytes({ 0xD4 })).isEmpty());
    EXPECT_TRUE(unpackMagCharacters(5, 0x30, 40, QByteArray()).isEmpty());
}

TEST(MagTrackCodecCheck, NoCharactersNeverPass)
{
    EXPECT_FALSE(checkMagLrc(QByteArray(), 5, 0x30, false));
    EXPECT_FALSE(checkMagLrc(QByteArray(), 8, 0, true));
}

TEST(MagTrackCodecAppend, PacksLeastSignificantBitFirstIntoMostSignificantPosition)
{
    QByteArray bits;
    int numBits = 0;
    appendBits(bits, numBits, 0b01011, 5); // 1 1 0 1 0
    appendBits(bits, numBits, 0b1, 4); // 1 0 0 0
    EXPECT_EQ(numBits, 9);
    EXPECT_EQ(hex(bits), hex(bytes({ 0xD4, 0x00 })));
}

} // namespace
