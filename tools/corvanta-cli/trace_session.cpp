/*
 * Forwards each call to an inner session and feeds the bytes that got through to two frame
 * assemblers, one per direction, which write to the same log. Bytes are recorded after the inner
 * call succeeded; a failed one is noted as an interruption instead. Bytes seen through pending()
 * are the exception: they are recorded in take(), which relies on the view the last pending() left
 * behind.
 */
#include "trace_session.h"

#include "trace_log.h"

#include <algorithm>

TraceSession::TraceSession(std::unique_ptr<Kestrum::Session> inner, TraceLog& log)
    : inner(std::move(inner))
    , log(log)
    , sent(log, "->")
    , received(log, "<-")
{
}

TraceSession::~TraceSession()
{
    // Both assemblers are closed first, so that anything they still log stands above the closing
    // entry.
    sent.close();
    received.close();
    log.entry("--", "session closed");
}

bool TraceSession::read(char* buffer, int count)
{
    if (!inner->read(buffer, count)) {
        received.interrupted("a read of " + std::to_string(count) + " bytes failed (no answer within "
            + std::to_string(readTimeout) + " ms, or the connection closed)");
        return false;
    }
    received.feed(buffer, static_cast<std::size_t>(count));
    return true;
}

bool TraceSession::write(const char* data, int count)
{
    if (!inner->write(data, count)) {
        sent.interrupted("a write of " + std::to_string(count) + " bytes failed");
        return false;
    }
    sent.feed(data, static_cast<std::size_t>(count));
    return true;
}

bool TraceSession::setReadTimeout(unsigned milliseconds)
{
    // Kept for the message of a failed read(), and stored whether or not the inner session accepts
    // the value.
    readTimeout = milliseconds;
    return inner->setReadTimeout(milliseconds);
}

bool TraceSession::setWriteTimeout(unsigned milliseconds)
{
    return inner->setWriteTimeout(milliseconds);
}

std::string_view TraceSession::pending(Kestrum::Deadline deadline)
{
    shown = inner->pending(deadline);
    if (shown.empty())
        received.interrupted("no bytes arrived in time, or the connection closed");
    return shown;
}

void TraceSession::take(std::size_t count)
{
    // Recorded before the inner take(), which may end the life of the bytes this view points to.
    // The minimum keeps the feed inside the view: after a pending() of 10 bytes, take(12) records
    // 10.
    received.feed(shown.data(), std::min(count, shown.size()));
    shown = {};
    inner->take(count);
}

bool TraceSession::readBy(char* buffer, std::size_t count, Kestrum::Deadline deadline)
{
    if (!inner->readBy(buffer, count, deadline)) {
        received.interrupted("a read of " + std::to_string(count)
            + " bytes did not complete in time, or the "
              "connection closed");
        return false;
    }
    received.feed(buffer, count);
    return true;
}

bool TraceSession::writeBlocksBy(const Block* blocks, std::size_t count, Kestrum::Deadline deadline)
{
    std::size_t total = 0;
    for (std::size_t i = 0; i < count; ++i)
        total += blocks[i].size;
    if (!inner->writeBlocksBy(blocks, count, deadline)) {
        sent.interrupted("a write of " + std::to_string(total) + " bytes failed");
        return false;
    }
    // Fed in sending order, so the assembler sees one continuous stream and a frame may span
    // several blocks.
    for (std::size_t i = 0; i < count; ++i)
        sent.feed(static_cast<const char*>(blocks[i].data), blocks[i].size);
    return true;
}
