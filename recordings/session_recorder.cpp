/*
 * Turns the raw traffic of one printer connection into entries of a RecordingFile. Each direction
 * has its own cutter, so bytes sent and received never mix; the cutter is fed by record() and
 * calls back into its Side, which writes a frame or an event. The sides refer to the file that the
 * recorder's shared pointer keeps alive. Without a call to opened(), the destructor neither closes
 * the cutters nor writes the closing event.
 */
#include "session_recorder.h"

#include "recording_file.h"

namespace recordings {

// The cutter is declared first and so built first; `file` in its argument is the parameter, since
// the member reference is not bound yet.
SessionRecorder::Side::Side(RecordingFile& file, Direction direction)
    : cutter(*this, std::size_t(file.payloadLimit()))
    , file(file)
    , direction(direction)
{
}

void SessionRecorder::Side::skipped(std::size_t count, const std::vector<std::uint8_t>&)
{
    file.event("bytes-skipped", directionName(direction),
        QStringLiteral("%1 bytes before the frame's text").arg(count));
}

void SessionRecorder::Side::frame(const CutFrame& frame)
{
    file.frame(direction, frame);
}

void SessionRecorder::Side::overlongText()
{
    file.event("frame-cut-off", directionName(direction),
        QStringLiteral("over %1 bytes of text without a terminator; not a frame").arg(MaxFrameText));
}

void SessionRecorder::Side::interrupted(CutStage stage, const CutFrame& sofar, std::size_t skippedCount,
    const std::vector<std::uint8_t>&, const std::string& why)
{
    const QString reason = QString::fromStdString(why);
    switch (stage) {
    case CutStage::BeforeText:
        // With no stray bytes there is no frame to call cut off, only a transfer that failed.
        if (skippedCount == 0)
            file.event("transfer-failed", directionName(direction), reason);
        else
            file.event("frame-cut-off", directionName(direction),
                QStringLiteral("%1 bytes that begin no frame; %2").arg(skippedCount).arg(reason));
        return;
    case CutStage::Text:
        file.event("frame-cut-off", directionName(direction),
            QStringLiteral("%1 bytes of text and no terminator; %2").arg(sofar.text.size()).arg(reason));
        return;
    case CutStage::Payload:
        file.event("frame-cut-off", directionName(direction),
            QStringLiteral("payload %1 of %2 bytes; %3")
                .arg(sofar.payloadSeen)
                .arg(sofar.payloadExpected)
                .arg(reason));
        return;
    case CutStage::Checksum:
        file.event("frame-cut-off", directionName(direction),
            QStringLiteral("%1 of 4 checksum bytes; %2").arg(sofar.checksumSeen).arg(reason));
        return;
    }
}

// The parameter is empty after the move, so the sides take this->file, which must stay declared
// before them.
SessionRecorder::SessionRecorder(std::shared_ptr<RecordingFile> file)
    : file(std::move(file))
    , sent(*this->file, Direction::Sent)
    , received(*this->file, Direction::Received)
{
}

SessionRecorder::~SessionRecorder()
{
    // A printer that never opened had no session to close.
    if (!open)
        return;
    // Closed first, so that whatever the cutters report on closing stands before the
    // session-closed event.
    sent.cutter.close();
    received.cutter.close();
    file->event("session-closed", {}, {});
}

void SessionRecorder::opened(const std::string& name, const char* transport)
{
    open = true;
    file->event("session-opened", {}, QString::fromStdString(name), QString::fromLatin1(transport));
}

void SessionRecorder::record(const Kestrum::Traffic& traffic)
{
    const bool sending = traffic.direction == Kestrum::TrafficDirection::Sent;
    FrameCutter& frames = sending ? sent.cutter : received.cutter;
    if (!traffic.failed)
        frames.feed(traffic.bytes, traffic.size);
    else
        frames.interrupted(failedTransferReason(sending, traffic.size));
}

Kestrum::TrafficObserver recordingObserver(const std::shared_ptr<SessionRecorder>& session)
{
    return [session](const Kestrum::Traffic& traffic) { session->record(traffic); };
}

} // namespace recordings
