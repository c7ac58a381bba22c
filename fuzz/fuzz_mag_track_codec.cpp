// Round trip of the magnetic track codec: whatever text is encoded, unpacking
// the bits gives back the framed characters (reduced to the format's set) and
// the LRC passes. The same input, taken as a raw read reply, must unpack
// without reading outside its bytes.
#include "mag_track_codec.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    const bool jis2 = data[0] & 0x01;
    const bool autoSentinels = data[0] & 0x02;
    const int track = 1 + (data[0] >> 2) % 3;
    const int claimedBits = static_cast<int>(data[1]) << 8 | data[2];
    const QByteArray text(reinterpret_cast<const char*>(data + 3), static_cast<int>(size - 3));

    const auto format = magTrackFormat(jis2, track);
    const auto encoded = encodeMagTrack(format.bitsPerChar, format.offset, jis2, autoSentinels, text);

    QByteArray framed = text;
    if (!text.isEmpty()) {
        if (jis2)
            framed = '\xFF' + text + '\xFF';
        else if (autoSentinels)
            framed = (format.bitsPerChar == 7 ? '%' : ';') + text + '?';
    }
    const int mask = (1 << (format.bitsPerChar - 1)) - 1;
    if (encoded.numBits != (text.isEmpty() ? 0 : (framed.size() + 1) * format.bitsPerChar))
        std::abort();
    if (encoded.bits.size() != (encoded.numBits + 7) / 8)
        std::abort();

    const auto characters
        = unpackMagCharacters(format.bitsPerChar, format.offset, encoded.numBits, encoded.bits);
    if (characters.size() != (text.isEmpty() ? 0 : framed.size() + 1))
        std::abort();
    for (int i = 0; i < framed.size() && !text.isEmpty(); ++i) {
        const int value = ((static_cast<unsigned char>(framed[i]) - format.offset) & 0xFF) & mask;
        if (static_cast<unsigned char>(characters[i]) != ((value + format.offset) & 0xFF))
            std::abort();
    }
    if (checkMagLrc(characters, format.bitsPerChar, format.offset, jis2) == text.isEmpty())
        std::abort();

    // The input as a read reply with an arbitrary bit count.
    const auto raw = unpackMagCharacters(format.bitsPerChar, format.offset, claimedBits, text);
    if (raw.size() > (text.size() * 8 + format.bitsPerChar - 1) / format.bitsPerChar)
        std::abort();
    checkMagLrc(raw, format.bitsPerChar, format.offset, jis2);
    return 0;
}
