#include "mag_write_operation.h"

#include "mag_track_codec.h"

#include <QCoreApplication>

namespace {

QString text(const char* source)
{
    return QCoreApplication::translate("MagWriteOperation", source);
}

// JIS-2 frames its data with 0xFF, which carries the data value 0x7F.
constexpr char16_t Jis2Sentinel = 0x7F;

// Both bounds are inclusive and compared with UTF-16 units, before any conversion to bytes.
struct TrackCharacters {
    char16_t lowest;
    char16_t highest;
    char16_t start;
    char16_t end;
};

// The characters a track takes: those the codec carries without reducing
// them to another one: the format's offset and its data bits.
TrackCharacters trackCharacters(int track, bool jis2)
{
    const MagTrackFormat format = magTrackFormat(jis2, track);
    const auto lowest = char16_t(format.offset);
    // One bit of each character is parity, the rest are data. Track 1 has 6 data bits, so 0x20 +
    // 64 - 1 gives 0x5F; tracks 2 and 3 have 4, so 0x30 + 16 - 1 gives 0x3F; JIS-2 has 7 and runs
    // from 0 to 0x7F.
    const auto highest = char16_t(format.offset + (1 << (format.bitsPerChar - 1)) - 1);
    if (jis2)
        return { lowest, highest, Jis2Sentinel, Jis2Sentinel };
    // These must stay the same characters that encodeMagTrack puts around the text, or the
    // sentinel check would look for the wrong ones.
    return { lowest, highest, track == 1 ? u'%' : u';', u'?' };
}

// Describes in words the ranges trackCharacters computes; a changed format needs both changed.
QString allowedCharacters(int track, bool jis2)
{
    if (jis2)
        return text("7-bit characters");
    return track == 1 ? text("upper-case letters, digits, space and punctuation")
                      : text("digits and : ; < = > ?");
}

// A control character would be invisible in the sentence, so it is spelled out: a tab appears as
// \x09.
QString shown(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7F
        ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QChar('0'))
        : QString(c);
}

QString characterProblem(const QString& data, int track, bool jis2)
{
    const TrackCharacters set = trackCharacters(track, jis2);
    for (const QChar c : data) {
        if (c.unicode() < set.lowest || c.unicode() > set.highest)
            return text("Track %1 cannot hold the character \"%2\"; it takes %3.")
                .arg(track)
                .arg(shown(c), allowedCharacters(track, jis2));
    }
    return {};
}

// A start or end sentinel inside the data ends the track early when it is
// read back. Without automatic sentinels the text may bring its own, at its
// two ends only.
QString sentinelProblem(const QString& data, int track, bool jis2, bool autoSentinels)
{
    const TrackCharacters set = trackCharacters(track, jis2);
    for (int i = 0; i < data.size(); ++i) {
        const char16_t c = data.at(i).unicode();
        // With automatic sentinels even the outer positions are refused, since the encoder adds
        // its own pair. On track 2 the text ";123?" passes without them and is refused at position
        // 1 with them.
        const bool ownStart = !autoSentinels && i == 0 && c == set.start;
        const bool ownEnd = !autoSentinels && i + 1 == data.size() && c == set.end;
        if ((c == set.start || c == set.end) && !ownStart && !ownEnd)
            return text("Track %1 cannot hold the sentinel character \"%2\" inside its data (position %3): "
                        "the track would read back cut short there.")
                .arg(track)
                .arg(shown(data.at(i)))
                .arg(i + 1);
    }
    return {};
}

} // namespace

// With automatic sentinels three places go to the two sentinels and the LRC, leaving 76, 37 and
// 104 characters of text on tracks 1 to 3, and 69 in JIS-2.
int magTrackCapacity(int track, bool jis2)
{
    if (jis2)
        return 72;
    return track == 1 ? 79 : track == 2 ? 40 : 107;
}

Prepared<MagOptions> prepareMagWrite(const std::array<QString, MagTrackCount>& texts, bool jis2,
    bool autoSentinels, int coercivity, const PrinterFacts& facts)
{
    using Result = Prepared<MagOptions>;
    if (facts.encodesMagnetic == false)
        return Result::refused(text("This printer has no magnetic encoder: it cannot write a stripe."));
    if (coercivity < 0 || coercivity > 2)
        return Result::refused(text("Coercivity %1 is unknown: choose high, mid or low.").arg(coercivity));
    if (jis2 && (!texts[1].isEmpty() || !texts[2].isEmpty()))
        return Result::refused(text("JIS-2 has one track: give the text of track 1 only."));
    if (jis2 && !autoSentinels)
        return Result::refused(text("JIS-2 tracks always carry their sentinels."));
    if (texts[0].isEmpty() && texts[1].isEmpty() && texts[2].isEmpty())
        return Result::refused(text("Give the text of at least one track."));

    MagOptions request;
    request.coercivity = coercivity;
    request.jis2 = jis2 ? 1 : 0;
    for (int track = 1; track <= MagTrackCount; ++track) {
        const QString& data = texts[std::size_t(track - 1)];
        if (data.isEmpty())
            continue;
        QString problem = characterProblem(data, track, jis2);
        if (problem.isEmpty())
            problem = sentinelProblem(data, track, jis2, autoSentinels);
        if (!problem.isEmpty())
            return Result::refused(problem);
        const MagTrackFormat format = magTrackFormat(jis2, track);
        // Every character passed the check above, so Latin-1 is the bytes themselves.
        const MagTrackBits bits
            = encodeMagTrack(format.bitsPerChar, format.offset, jis2, autoSentinels, data.toLatin1());
        const int characters = bits.numBits / format.bitsPerChar;
        if (characters > magTrackCapacity(track, jis2))
            return Result::refused(
                text("Track %1 holds at most %2 characters with its sentinels and LRC; this text needs %3.")
                    .arg(track)
                    .arg(magTrackCapacity(track, jis2))
                    .arg(characters));
        request.tracks[std::size_t(track - 1)] = bits;
    }
    return Result::accepted(request);
}
