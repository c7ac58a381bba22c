/*
 * Sorts traffic by direction into two frame assemblers; the destructor writes the ending only if
 * opened() was called.
 */
#include "trace_session.h"

#include "trace_log.h"

TraceSession::TraceSession(TraceLog& log)
    : log(log)
    , sent(log, "->")
    , received(log, "<-")
{
}

TraceSession::~TraceSession()
{
    // A printer that never opened had no session to close.
    if (!open)
        return;
    // Closed before the last entry, so a frame cut short, say after 20 bytes, is reported ahead of
    // "session closed".
    sent.close();
    received.close();
    log.entry("--", "session closed");
}

void TraceSession::opened(const std::string& name)
{
    open = true;
    log.entry("--", "session opened to " + name);
}

void TraceSession::record(const Kestrum::Traffic& traffic)
{
    const bool sending = traffic.direction == Kestrum::TrafficDirection::Sent;
    FrameAssembler& frames = sending ? sent : received;
    if (!traffic.failed) {
        frames.feed(reinterpret_cast<const char*>(traffic.bytes), traffic.size);
        return;
    }
    // A failed transfer can come with null bytes, so only its size is used.
    frames.interrupted(recordings::failedTransferReason(sending, traffic.size));
}

Kestrum::TrafficObserver traceObserver(const std::shared_ptr<TraceSession>& session)
{
    return [session](const Kestrum::Traffic& traffic) { session->record(traffic); };
}
