// mag-read and mag-write: the stripe's texts, turned into bits and back with
// the shared track codec; the write goes out as the worker builds the job.
#include "command_context.h"
#include "commands.h"
#include "exit_status.h"

#include "mag_job.h"
#include "mag_track_codec.h"

#include <QJsonArray>
#include <QJsonObject>

#include <array>

namespace {

constexpr int TrackCount = 3;

// The characters a track can carry; anything else the codec would silently
// turn into another character, so it is refused instead.
void checkTrackText(const std::string& text, int track, bool jis2)
{
    const MagTrackFormat format = magTrackFormat(jis2, track);
    const int highest = format.offset + (1 << (format.bitsPerChar - 1)) - 1;
    for (const char c : text) {
        const int code = static_cast<unsigned char>(c);
        if (code < format.offset || code > highest) {
            const std::string allowed = track == 1 && !jis2
                ? "upper-case letters, digits, space and punctuation"
                : jis2 ? "7-bit characters"
                       : "digits and : ; < = > ?";
            throw UsageError("Track " + std::to_string(track) + " cannot hold the character \""
                + std::string(1, c) + "\"; it takes " + allowed + ".");
        }
    }
}

// What a stripe's track holds, in characters on the stripe with the
// sentinels and the LRC: more bits than that leave the printer in an error
// that fails every later command until it is cleared.
int trackCapacity(int track, bool jis2)
{
    if (jis2)
        return 72;
    return track == 1 ? 79 : track == 2 ? 40 : 107;
}

// A start or end sentinel inside the data ends the track early when it is
// read back, so everything after it is lost. Without automatic sentinels the
// text may bring its own, at its two ends only.
void checkSentinels(const std::string& text, int track, bool jis2, bool autoSentinels)
{
    const char start = jis2 ? '\x7F' : track == 1 ? '%' : ';';
    const char end = jis2 ? '\x7F' : '?';
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool ownStart = !autoSentinels && i == 0 && text[i] == start;
        const bool ownEnd = !autoSentinels && i + 1 == text.size() && text[i] == end;
        if ((text[i] == start || text[i] == end) && !ownStart && !ownEnd)
            throw UsageError("Track " + std::to_string(track) + " cannot hold the sentinel character \""
                + printable(std::string(1, text[i])) + "\" inside its data (position " + std::to_string(i + 1)
                + "): the track would read back cut short there.");
    }
}

void checkCapacity(const MagTrackBits& bits, int track, bool jis2)
{
    const int characters = bits.numBits / magTrackFormat(jis2, track).bitsPerChar;
    if (characters > trackCapacity(track, jis2))
        throw UsageError("Track " + std::to_string(track) + " holds at most "
            + std::to_string(trackCapacity(track, jis2))
            + " characters with its sentinels and LRC; this text needs " + std::to_string(characters) + ".");
}

struct DecodedTrack {
    int numBits = 0;
    QByteArray text; // the characters without the LRC, sentinels included
    QByteArray lrc;
    bool lrcOk = false;
};

DecodedTrack decodeTrack(const std::vector<bool>& bits, int track, bool jis2)
{
    DecodedTrack decoded;
    decoded.numBits = int(bits.size());
    if (bits.empty())
        return decoded;
    const MagTrackFormat format = magTrackFormat(jis2, track);
    const QByteArray characters
        = unpackMagCharacters(format.bitsPerChar, format.offset, decoded.numBits, MagBits::pack(bits));
    decoded.lrcOk = checkMagLrc(characters, format.bitsPerChar, format.offset, jis2);
    decoded.lrc = characters.right(1);
    decoded.text = characters.left(characters.size() - 1);
    return decoded;
}

} // namespace

int runMagRead(CommandContext& context, const Words& words)
{
    const CommandArguments arguments = parseCommandArguments(words, { { "--jis2", false } });
    if (!arguments.positional.empty())
        throw UsageError("mag-read takes no arguments.");
    const bool jis2 = arguments.has("--jis2");
    const Kestrum::KeyValStore options = { { "direction", jis2 ? "1" : "0" } };
    Kestrum::MagData data;
    std::string error;
    context.requireExchange(context.printer().magRead(options, data, error), "reading the magnetic stripe");

    QJsonArray tracks;
    // JIS-2 has a single track; what the others hold is not read as JIS-2.
    const int decodedTracks = jis2 ? 1 : TrackCount;
    for (int track = 1; track <= decodedTracks; ++track) {
        const DecodedTrack decoded = decodeTrack(data.tracks[std::size_t(track - 1)], track, jis2);
        const std::string text = decoded.text.toStdString();
        if (context.output.json()) {
            tracks.append(QJsonObject { { "track", track }, { "bits", decoded.numBits },
                { "text", QString::fromLatin1(decoded.text) }, { "lrc", QString::fromLatin1(decoded.lrc) },
                { "lrcOk", decoded.lrcOk } });
        } else if (decoded.numBits == 0) {
            context.output.line("Track " + std::to_string(track) + ": (no data)");
        } else {
            context.output.line("Track " + std::to_string(track) + ": " + printable(text) + "  LRC "
                + printable(decoded.lrc.toStdString())
                + (decoded.lrcOk ? " (check passed)" : " (CHECK FAILED)"));
        }
    }
    if (context.output.json())
        context.output.document(QJsonObject { { "format", jis2 ? "jis2" : "iso" }, { "tracks", tracks } });
    return context.printerOutcome(error);
}

int runMagWrite(CommandContext& context, const Words& words)
{
    const CommandArguments arguments = parseCommandArguments(words,
        { { "--track1", true }, { "--track2", true }, { "--track3", true }, { "--jis2", false },
            { "--no-sentinels", false }, { "--coercivity", true } });
    if (!arguments.positional.empty())
        throw UsageError("mag-write takes its texts as --track1, --track2 and --track3.");
    const bool jis2 = arguments.has("--jis2");
    const std::array<std::string, TrackCount> texts
        = { arguments.value("--track1"), arguments.value("--track2"), arguments.value("--track3") };
    if (jis2 && (!texts[1].empty() || !texts[2].empty()))
        throw UsageError("JIS-2 has one track; give its text with --track1 only.");
    if (jis2 && arguments.has("--no-sentinels"))
        throw UsageError("JIS-2 tracks always carry their sentinels.");
    if (texts[0].empty() && texts[1].empty() && texts[2].empty())
        throw UsageError("Give the text of at least one track.");
    const std::string coercivity = arguments.has("--coercivity") ? arguments.value("--coercivity") : "high";
    if (coercivity != "high" && coercivity != "mid" && coercivity != "low")
        throw UsageError("--coercivity is high, mid or low, not \"" + coercivity + "\".");

    const bool sentinels = !arguments.has("--no-sentinels");
    Worker::MagOptions request;
    request.coercivity = coercivity == "high" ? 0 : coercivity == "mid" ? 1 : 2;
    request.jis2 = jis2 ? 1 : 0;
    QJsonArray written;
    std::string summary;
    for (int track = 1; track <= TrackCount; ++track) {
        const std::string& text = texts[std::size_t(track - 1)];
        if (text.empty())
            continue;
        checkTrackText(text, track, jis2);
        checkSentinels(text, track, jis2, sentinels);
        const MagTrackFormat format = magTrackFormat(jis2, track);
        const MagTrackBits bits = encodeMagTrack(
            format.bitsPerChar, format.offset, jis2, sentinels, QByteArray::fromStdString(text));
        checkCapacity(bits, track, jis2);
        request.tracks[std::size_t(track - 1)] = bits;
        written.append(QJsonObject { { "track", track }, { "bits", bits.numBits } });
        summary += (summary.empty() ? "" : ", ") + ("track " + std::to_string(track)) + " ("
            + std::to_string(bits.numBits) + " bits)";
    }
    // The worker's own job building, as the window's Encoding page sends it.
    const MagJob job(request);
    if (!job.problem().isEmpty())
        throw UsageError(fromQString(job.problem()));

    Kestrum::Printer& printer = context.printer();
    context.requireExchange(printer.printCard(job.printOptions(), Kestrum::ImageData {}, job.magData()),
        "sending the magnetic job");
    // The job itself has no reply: the printer's answer to the wait tells whether it went through.
    std::string error;
    context.requireExchange(printer.waitForPrinter(error), "waiting for the card to be encoded");
    const int outcome = context.printerOutcome(error);
    if (context.output.json())
        context.output.document(QJsonObject { { "tracks", written }, { "done", outcome == ExitOk } });
    else if (outcome == ExitOk)
        context.output.line("Encoded " + summary + ".");
    return outcome;
}
