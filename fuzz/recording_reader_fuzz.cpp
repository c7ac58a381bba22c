// A field recording as a developer is handed one: whatever the file holds,
// the reader either refuses it with a sentence naming a line, or everything
// it took from it keeps the bounds the replay relies on (sizes, checksums,
// times in order).
#include <recording_reader.h>

#include <frame_cutter.h>

#include <veracomms/veracomms.h>

#include <QBuffer>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    recordings::Recording recording;
    QString problem;
    if (!recordings::readRecording(buffer, recording, &problem)) {
        if (!problem.startsWith(QLatin1String("Line ")) || !problem.endsWith(QLatin1Char('.')))
            std::abort();
        return 0;
    }
    if (recording.header.payloadLimit > recordings::MaxPayloadLimit)
        std::abort();
    std::int64_t lastMs = 0;
    int lastLine = 1;
    for (const recordings::Entry& entry : recording.entries) {
        if (entry.line <= lastLine)
            std::abort();
        lastLine = entry.line;
        const std::int64_t ms = entry.isFrame ? entry.frame.ms : entry.event.ms;
        if (ms < lastMs)
            std::abort();
        lastMs = ms;
        if (!entry.isFrame)
            continue;
        const recordings::Payload& payload = entry.frame.payload;
        const std::uint64_t most = entry.frame.direction == recordings::Direction::Sent
            ? recordings::MaxSentPayload
            : recordings::MaxReceivedPayload;
        if (entry.frame.text.size() > recordings::MaxFrameText || payload.size > most)
            std::abort();
        if (payload.kept
            && (std::uint64_t(payload.bytes.size()) != payload.size || payload.size > recording.header.payloadLimit
                || Kestrum::crc32(payload.bytes.constData(), std::size_t(payload.bytes.size())) != payload.crc))
            std::abort();
        if (!payload.kept && !payload.bytes.isEmpty())
            std::abort();
    }
    return 0;
}
