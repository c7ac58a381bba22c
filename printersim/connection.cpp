#include "connection.h"

#include <chrono>
#include <thread>

namespace printersim {

namespace {

enum class Outcome { Continue, Drop, HungUp, Stop };

// The request text as it came: from the first '<' up to, not including, the terminator.
std::string requestText(std::string bytes)
{
    const auto start = bytes.find('<');
    if (start == std::string::npos)
        return {};
    bytes.erase(0, start);
    if (!bytes.empty() && bytes.back() == '\0')
        bytes.pop_back();
    return bytes;
}

Outcome serveOne(FdSession& session, ConnectionContext& context, const std::function<void()>& beforeRequest)
{
    switch (session.waitForRequest()) {
    case FdSession::Wait::Stopped:
        return Outcome::Stop;
    case FdSession::Wait::Closed:
        return Outcome::HungUp;
    case FdSession::Wait::Readable:
        break;
    }
    if (beforeRequest)
        beforeRequest();

    Kestrum::Command request;
    request.readTimeoutMs = RequestByteTimeoutMs;
    const Kestrum::FrameLimits limits { MaxRequestText, MaxRequestPayload };
    const bool received = Kestrum::receive(session, request, limits);
    std::string text = requestText(session.takeTextBytes());
    if (!received) {
        // A frame that breaks off, overflows or fails its checksum gets no
        // answer: the client's own timeout reports it.
        session.discardPending();
        return Outcome::Drop;
    }
    Kestrum::Command reply;
    const bool answer = context.dispatcher.handle(request, reply);
    // The handlers are done with the payload, so the journal takes it over
    // instead of copying it (software updates run to 100 MiB).
    context.journal.add(Request { std::move(text), std::move(request.payload) });
    if (!answer)
        return Outcome::Continue;
    const Fault fault = context.faults.take();
    return writeReply(session, reply, fault) == AfterReply::Close ? Outcome::Drop : Outcome::Continue;
}

} // namespace

void serveSocket(FdSession& session, ConnectionContext& context)
{
    while (serveOne(session, context, {}) == Outcome::Continue) { }
}

void servePseudoTerminal(
    FdSession& session, ConnectionContext& context, const std::function<void()>& beforeRequest)
{
    for (;;) {
        const Outcome outcome = serveOne(session, context, beforeRequest);
        if (outcome == Outcome::Stop)
            return;
        // Not expected while the simulator holds the slave open; do not spin.
        if (outcome == Outcome::HungUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

} // namespace printersim
