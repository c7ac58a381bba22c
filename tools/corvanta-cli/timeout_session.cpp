/*
 * Forwards to the inner session with waits and deadlines adjusted; shift stays 0 until
 * setReadTimeout() is called.
 */
#include "timeout_session.h"

TimeoutSession::TimeoutSession(std::unique_ptr<Kestrum::Session> inner, unsigned timeoutMs)
    : inner(std::move(inner))
    , timeout(timeoutMs)
{
}

bool TimeoutSession::setReadTimeout(unsigned milliseconds)
{
    // With a timeout of 60000 and 5000 announced, shift is 55000 ms; a shorter timeout makes it
    // negative.
    shift = timeout - std::chrono::milliseconds(milliseconds);
    return inner->setReadTimeout(unsigned(timeout.count()));
}

std::string_view TimeoutSession::pending(Kestrum::Deadline deadline)
{
    return inner->pending(deadline + shift);
}

bool TimeoutSession::readBy(char* buffer, std::size_t count, Kestrum::Deadline deadline)
{
    return inner->readBy(buffer, count, deadline + shift);
}
