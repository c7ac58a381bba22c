/*
 * Runs the request loop of one connection. serveOne() waits, receives a frame, settles its fault,
 * has the dispatcher or the recording answer it, journals it and writes the reply, then reports an
 * Outcome. The two public loops differ in how they take that outcome: a socket ends at anything
 * but Continue, a pseudo-terminal only at Stop.
 */
#include "connection.h"

#include "reply_faults.h"

#include <chrono>
#include <thread>

namespace printersim {

namespace {

// Drop means this side gives the connection up, HungUp that the wait found the other end gone or
// failed, Stop that the simulator is shutting down.
enum class Outcome { Continue, Drop, HungUp, Stop };

// A replayed request: journalled as any, answered from the recording.
Outcome serveReplayed(
    FdSession& session, ConnectionContext& context, Kestrum::Command& request, std::string text)
{
    Kestrum::Command reply;
    std::chrono::milliseconds delay(0);
    const bool answer = context.replay->answer(text, request.payload, reply, delay);
    Kestrum::Crc32 payloadChecksum;
    payloadChecksum.update(request.payload.data(), request.payload.size());
    // The text is moved away here, so the recording has to be asked first.
    context.journal.add(Request { std::move(text), request.payload.size(), payloadChecksum.value() });
    if (!answer)
        return Outcome::Continue;
    if (delay.count() > 0) {
        // The condition variable also wakes for ordinary commands; the predicate sends those wakes
        // back to waiting, so only stopping cuts the recorded delay short.
        std::unique_lock<std::mutex> lock(context.shared.mutex);
        context.shared.changed.wait_for(lock, delay, [&] { return context.shared.stopping.load(); });
        if (context.shared.stopping)
            return Outcome::Stop;
    }
    return writeReply(session, reply, Fault::None, {}) == AfterReply::KeepOpen ? Outcome::Continue
                                                                               : Outcome::Drop;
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
    std::string text;
    if (!Kestrum::receive(session, request, limits, &text)) {
        // A frame that breaks off, overflows or fails its checksum gets no
        // answer: the client's own timeout reports it.
        session.discardPending();
        return Outcome::Drop;
    }
    // Branches off before the chaos draw, so replayed requests use up no random numbers.
    if (context.replay)
        return serveReplayed(session, context, request, std::move(text));
    const bool hasPayload = !request.payload.empty();
    // Drawn for every request, whatever else happens to it, so that the
    // draws follow the requests alone.
    const Fault drawn = context.chaos ? context.chaos->draw(hasPayload) : Fault::None;
    // The journal keeps what identifies a payload, not its bytes: software
    // updates run to 100 MiB and a long session sends many.
    Kestrum::Crc32 payloadChecksum;
    payloadChecksum.update(request.payload.data(), request.payload.size());
    Request entry { std::move(text), request.payload.size(), payloadChecksum.value() };
    const std::string command = [&] {
        const pugi::xml_node element = commandElement(request.document);
        return std::string(element ? element.name() : "");
    }();
    // Moves the entry into the journal, so it may run only once per request; each path below calls
    // it a single time.
    auto journal = [&](Fault fault) {
        entry.fault = fault;
        const std::uint64_t number = context.journal.add(std::move(entry));
        if (fault != Fault::None && context.faultFired)
            context.faultFired(FiredFault { number, command, fault });
    };

    // The payload test comes first, so a request without one does not use up an injected reset.
    // The dispatcher has not run yet, so the printer model stays as it was.
    if (hasPayload && (context.faults.takeResetOnPayload() || drawn == Fault::ResetOnPayload)) {
        journal(Fault::ResetOnPayload);
        session.resetOnClose();
        return Outcome::Drop;
    }
    Kestrum::Command reply;
    const bool answer = context.dispatcher.handle(request, reply);
    if (!answer) {
        journal(Fault::None);
        return Outcome::Continue;
    }
    // An injected fault replaces the drawn one, which is then lost, not saved for the next
    // request. A drawn ResetOnPayload cannot get this far: with a payload it returned above, and
    // without one it is not drawn.
    Fault fault = context.faults.take(command);
    if (fault == Fault::None)
        fault = drawn;
    if (fault == Fault::OtherReply)
        answerAnotherCommand(context.dispatcher, command, reply);
    else if (fault == Fault::ErrorRecord)
        raiseSuddenError(context.shared, reply);
    // Journalled before the first reply byte, so a client holding its reply can already find the
    // request in the journal.
    journal(fault);
    switch (writeReply(session, reply, fault, context.lateReplyDelay)) {
    case AfterReply::KeepOpen:
        return Outcome::Continue;
    case AfterReply::Reset:
        session.resetOnClose();
        return Outcome::Drop;
    case AfterReply::Close:
        break;
    }
    return Outcome::Drop;
}

} // namespace

void serveSocket(FdSession& session, ConnectionContext& context)
{
    while (serveOne(session, context, {}) == Outcome::Continue) { }
}

// Drop is handled like Continue: the descriptor stays in use and the next request is awaited on
// it.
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
