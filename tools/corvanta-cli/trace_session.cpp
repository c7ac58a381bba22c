#include "trace_session.h"

#include "trace_log.h"

TraceSession::TraceSession(std::unique_ptr<Kestrum::Session> inner, TraceLog& log)
    : inner(std::move(inner))
    , log(log)
    , sent(log, "->")
    , received(log, "<-")
{
}

TraceSession::~TraceSession()
{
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
    readTimeout = milliseconds;
    return inner->setReadTimeout(milliseconds);
}

bool TraceSession::setWriteTimeout(unsigned milliseconds)
{
    return inner->setWriteTimeout(milliseconds);
}
