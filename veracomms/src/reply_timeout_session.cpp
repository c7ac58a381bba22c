#include "reply_timeout_session.h"

namespace Kestrum {

ReplyTimeoutSession::ReplyTimeoutSession(std::unique_ptr<Session> inner, unsigned timeoutMs)
    : inner(std::move(inner))
    , timeout(timeoutMs)
{
}

bool ReplyTimeoutSession::setReadTimeout(unsigned milliseconds)
{
    shift = timeout - std::chrono::milliseconds(milliseconds);
    return inner->setReadTimeout(static_cast<unsigned>(timeout.count()));
}

} // namespace Kestrum
