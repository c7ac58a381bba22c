#include "mag_job.h"

#include <QCoreApplication>

namespace {

QString text(const char* source)
{
    return QCoreApplication::translate("Worker", source);
}

const char* const CoercivityTexts[] = { "high", "mid", "low" };

} // namespace

namespace MagBits {

QByteArray pack(const std::vector<bool>& bits)
{
    QByteArray packed(int((bits.size() + 7) / 8), '\0');
    for (std::size_t i = 0; i < bits.size(); ++i) {
        if (bits[i])
            packed[int(i / 8)] = char(std::uint8_t(packed[int(i / 8)]) | (0x80u >> (i % 8)));
    }
    return packed;
}

std::vector<bool> unpack(const QByteArray& packed, int numBits)
{
    std::vector<bool> bits(std::size_t(numBits > 0 ? numBits : 0));
    for (std::size_t i = 0; i < bits.size(); ++i)
        bits[i] = (std::uint8_t(packed[int(i / 8)]) & (0x80u >> (i % 8))) != 0;
    return bits;
}

} // namespace MagBits

MagJob::MagJob(const MagOptions& request)
{
    if (!check(request))
        return;
    options.cardOptions = { { "copies", "1" } };
    magOptions = {
        { "coercivity", CoercivityTexts[request.coercivity] },
        { "format", request.jis2 == 1 ? "jis2" : "iso" },
    };
    options.magOptions = &magOptions;
    for (std::size_t t = 0; t < 3; ++t) {
        const MagTrackBits& track = request.tracks[t];
        if (track.numBits == 0)
            continue;
        data.tracks[t] = MagBits::unpack(track.bits, track.numBits);
        // Empty on purpose: the library adds the track's bit count.
        options.trackOptions[t] = &trackOptions[t];
    }
}

bool MagJob::check(const MagOptions& request)
{
    if (request.coercivity < 0 || request.coercivity > 2) {
        problemText = text("Unknown magnetic coercivity %1 (0 high, 1 mid, 2 low).").arg(request.coercivity);
        return false;
    }
    if (request.jis2 != 0 && request.jis2 != 1) {
        problemText = text("Unknown magnetic format %1 (0 ISO, 1 JIS-2).").arg(request.jis2);
        return false;
    }
    bool anyBits = false;
    for (int t = 0; t < 3; ++t) {
        const MagTrackBits& track = request.tracks[std::size_t(t)];
        if (track.numBits < 0 || qint64(track.numBits) > qint64(track.bits.size()) * 8) {
            problemText = text("Track %1 claims %2 bits but holds %3 bytes.")
                              .arg(t + 1)
                              .arg(track.numBits)
                              .arg(track.bits.size());
            return false;
        }
        anyBits = anyBits || track.numBits > 0;
    }
    if (!anyBits) {
        problemText = text("Nothing to encode: all three tracks are empty.");
        return false;
    }
    return true;
}
