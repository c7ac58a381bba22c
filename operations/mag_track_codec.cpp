#include "mag_track_codec.h"

#include <algorithm>

namespace {

// Widths beyond a byte make no sense for a stripe character and would shift
// past the width of int; they are treated as "no characters".
bool usableWidth(int bitsPerChar)
{
    return bitsPerChar >= 2 && bitsPerChar <= 8;
}

int parityBit(int value, bool even)
{
    int ones = 0;
    for (int v = value; v != 0; v >>= 1)
        ones += v & 1;
    // Even parity: parity makes the count of ones even; odd parity: odd.
    return even ? (ones & 1) : ((ones & 1) ^ 1);
}

} // namespace

MagTrackFormat magTrackFormat(bool jis2, int track)
{
    if (jis2)
        return { 8, 0 };
    if (track == 1)
        return { 7, 0x20 };
    return { 5, 0x30 };
}

void appendBits(QByteArray& bits, int& numBits, int code, int count)
{
    const unsigned ucode = static_cast<unsigned>(code);
    count = std::clamp(count, 0, 32);
    for (int i = 0; i < count; ++i) {
        const int byteIndex = numBits / 8;
        if (bits.size() <= byteIndex)
            bits.append(byteIndex - bits.size() + 1, '\0');
        if ((ucode >> i) & 1u)
            bits[byteIndex]
                = static_cast<char>(static_cast<unsigned char>(bits[byteIndex]) | (0x80u >> (numBits % 8)));
        ++numBits;
    }
}

MagTrackBits encodeMagTrack(
    int bitsPerChar, int offset, bool jis2, bool autoSentinels, const QByteArray& text)
{
    MagTrackBits track;
    if (text.isEmpty() || !usableWidth(bitsPerChar))
        return track;

    QByteArray framed;
    if (jis2)
        framed = QByteArray(1, '\xFF') + text + QByteArray(1, '\xFF');
    else if (autoSentinels)
        framed = QByteArray(1, bitsPerChar == 7 ? '%' : ';') + text + QByteArray(1, '?');
    else
        framed = text;

    const int dataBits = bitsPerChar - 1;
    const int mask = (1 << dataBits) - 1;
    int lrc = 0;
    for (const char c : framed) {
        const int value = ((static_cast<unsigned char>(c) - offset) & 0xFF) & mask;
        lrc ^= value;
        appendBits(track.bits, track.numBits, value | (parityBit(value, jis2) << dataBits), bitsPerChar);
    }
    int lrcChar = lrc | (parityBit(lrc, jis2) << dataBits);
    if (jis2)
        lrcChar = ~lrcChar & ((1 << bitsPerChar) - 1);
    appendBits(track.bits, track.numBits, lrcChar, bitsPerChar);
    return track;
}

QByteArray unpackMagCharacters(int bitsPerChar, int offset, int numBits, const QByteArray& bits)
{
    QByteArray characters;
    if (!usableWidth(bitsPerChar) || numBits <= 0)
        return characters;

    // The bit count comes from the printer's reply; a count beyond the bytes
    // it sent would only produce padding characters (or, if absurd, exhaust
    // memory), so no character starts past the data actually received.
    const qint64 available = static_cast<qint64>(bits.size()) * 8;
    const qint64 usable = std::min<qint64>(numBits, available);
    const qint64 numChars = (usable + bitsPerChar - 1) / bitsPerChar;
    characters.reserve(static_cast<int>(numChars));

    const int dataMask = (1 << (bitsPerChar - 1)) - 1;
    for (qint64 ch = 0; ch < numChars; ++ch) {
        int code = 0;
        for (int i = 0; i < bitsPerChar; ++i) {
            const qint64 position = ch * bitsPerChar + i;
            if (position >= available)
                break;
            const auto byte = static_cast<unsigned char>(bits[static_cast<int>(position / 8)]);
            if (byte & (0x80u >> (position % 8)))
                code |= 1 << i;
        }
        characters.append(static_cast<char>(((code & dataMask) + offset) & 0xFF));
    }
    return characters;
}

bool checkMagLrc(const QByteArray& characters, int bitsPerChar, int offset, bool invert)
{
    if (characters.isEmpty() || !usableWidth(bitsPerChar))
        return false;
    const int mask = (1 << bitsPerChar) - 1;
    int x = 0;
    for (int i = 0; i < characters.size() - 1; ++i)
        x ^= ((static_cast<unsigned char>(characters[i]) - offset) & 0xFF) & mask;
    if (invert)
        x ^= 0x7F;
    return static_cast<char>((x + offset) & 0xFF) == characters.back();
}
