// mag-read and mag-write: the stripe's texts, turned into bits and back with
// the shared track codec; the read and the write run the procedures every
// front end runs.
#include "command_context.h"
#include "commands.h"
#include "exit_status.h"

#include "prepared_commands.h"
#include "tool_sink.h"

#include "card_job_wait.h"
#include "mag_job.h"
#include "mag_read.h"
#include "mag_track_codec.h"
#include "mag_write_operation.h"

#include <QJsonArray>
#include <QJsonObject>

#include <array>

namespace {

constexpr int TrackCount = 3;

// One track as read. A bit count of 0 marks an empty track, whose other fields keep their
// defaults; lrcOk is then false without any check having failed, so callers look at numBits first.
struct DecodedTrack {
    int numBits = 0;
    QByteArray text; // the characters without the LRC, sentinels included
    QByteArray lrc;
    bool lrcOk = false;
};

// Packs the bits, cuts them into characters by the track's format and splits off the last one as
// the LRC. Tracks count from 1 here.
DecodedTrack decodeTrack(const std::vector<bool>& bits, int track, bool jis2)
{
    DecodedTrack decoded;
    decoded.numBits = int(bits.size());
    if (bits.empty())
        return decoded;
    const MagTrackFormat format = magTrackFormat(jis2, track);
    const QByteArray characters
        = unpackMagCharacters(format.bitsPerChar, format.offset, decoded.numBits, MagBits::pack(bits));
    // The check needs the LRC among the characters, so it gets the whole run before the split: of
    // ";12?5", the text is ";12?" and the LRC "5".
    decoded.lrcOk = checkMagLrc(characters, format.bitsPerChar, format.offset, jis2);
    decoded.lrc = characters.right(1);
    decoded.text = characters.left(characters.size() - 1);
    return decoded;
}

} // namespace

int runMagRead(CommandContext& context, const Words& words)
{
    const CommandArguments arguments = context.arguments(words);
    if (!arguments.positional.empty())
        throw UsageError("mag-read takes no arguments.");
    const bool jis2 = arguments.has("--jis2");
    const MagReadResult read = readMagStripe(context.printer(), jis2);
    context.requireExchange(read.commsOk(), "reading the magnetic stripe");
    const Kestrum::MagData& data = read.data;

    QJsonArray tracks;
    std::string failedChecks;
    // JIS-2 has a single track; what the others hold is not read as JIS-2.
    const int decodedTracks = jis2 ? 1 : TrackCount;
    for (int track = 1; track <= decodedTracks; ++track) {
        const DecodedTrack decoded = decodeTrack(data.tracks[std::size_t(track - 1)], track, jis2);
        const std::string text = decoded.text.toStdString();
        if (decoded.numBits != 0 && !decoded.lrcOk)
            failedChecks += (failedChecks.empty() ? "" : ", ") + std::to_string(track);
        if (context.output.json()) {
            // An empty track has no characters and nothing to check.
            const bool empty = decoded.numBits == 0;
            tracks.append(QJsonObject { { "track", track }, { "bits", decoded.numBits },
                { "text", empty ? QJsonValue() : QString::fromLatin1(decoded.text) },
                { "lrc", empty ? QJsonValue() : QString::fromLatin1(decoded.lrc) },
                { "lrc-ok", empty ? QJsonValue() : decoded.lrcOk } });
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
    const int outcome = context.procedureOutcome(read, "reading the magnetic stripe");
    // Characters that fail their check are not what was written: a script
    // must not take them for the card's data.
    if (outcome == ExitOk && !failedChecks.empty()) {
        complain("The LRC check failed on track " + failedChecks
            + ": the stripe is damaged or was written in another format; read it again or re-encode the "
              "card.");
        return ExitPrinterError;
    }
    return outcome;
}

int runMagWrite(CommandContext& context, const Words& words)
{
    const CommandArguments arguments = context.arguments(words);
    if (!arguments.positional.empty())
        throw UsageError("mag-write takes its texts as --track1, --track2 and --track3.");
    const bool jis2 = arguments.has("--jis2");
    const std::array<std::string, TrackCount> texts
        = { arguments.value("--track1"), arguments.value("--track2"), arguments.value("--track3") };
    const std::string coercivity = arguments.has("--coercivity") ? arguments.value("--coercivity") : "high";
    if (coercivity != "high" && coercivity != "mid" && coercivity != "low")
        throw UsageError("--coercivity is high, mid or low, not \"" + coercivity + "\".");

    const std::array<QString, MagTrackCount> tracks = { QString::fromStdString(texts[0]),
        QString::fromStdString(texts[1]), QString::fromStdString(texts[2]) };
    const bool sentinels = !arguments.has("--no-sentinels");
    const int coercivityIndex = coercivity == "high" ? 0 : coercivity == "mid" ? 1 : 2;
    // What can be refused without the printer is refused before it is
    // contacted; then again with what the printer says of itself.
    refuseUnlessReady(prepareMagWrite(tracks, jis2, sentinels, coercivityIndex, PrinterFacts {}));
    const Prepared<MagOptions> prepared
        = prepareMagWrite(tracks, jis2, sentinels, coercivityIndex, readPrinterFacts(context));
    refuseUnlessReady(prepared);
    QJsonArray written;
    std::string summary;
    for (int track = 1; track <= TrackCount; ++track) {
        const int bits = prepared.request.tracks[std::size_t(track - 1)].numBits;
        if (bits == 0)
            continue;
        written.append(QJsonObject { { "track", track }, { "bits", bits } });
        summary += (summary.empty() ? "" : ", ") + ("track " + std::to_string(track)) + " ("
            + std::to_string(bits) + " bits)";
    }
    // The job built and run as the window's Encoding page sends it.
    const MagJob job(prepared.request);
    if (!job.problem().isEmpty())
        throw UsageError(fromQString(job.problem()));

    ToolSink sink(context.output, "Sending the card");
    const CardJobResult result = runCardJob(context.printer(), CardJobKind::MagneticStripe,
        job.printOptions(), Kestrum::ImageData {}, job.magData(), 1, sink);
    const int status = context.procedureOutcome(result, "encoding the card");
    if (context.output.json())
        context.output.document(QJsonObject { { "tracks", written }, { "done", status == ExitOk } });
    else if (status == ExitOk)
        context.output.line("Encoded " + summary + ".");
    return status;
}
