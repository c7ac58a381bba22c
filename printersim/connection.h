// One client's conversation: read a request, journal it, dispatch it, write
// the reply (with any injected fault, or one chaos drew), until the client
// goes away or the simulator stops. The journal records the fault with the
// request it hit.
#pragma once

#include "chaos.h"
#include "dispatcher.h"
#include "fault_injector.h"
#include "fd_session.h"
#include "journal.h"
#include "replay.h"

#include <chrono>
#include <functional>

namespace printersim {

struct ConnectionContext {
    Dispatcher& dispatcher;
    Journal& journal;
    FaultInjector& faults;
    SharedModel& shared;
    Chaos* chaos; // null: faults only when injected; an injected fault goes first
    std::chrono::milliseconds lateReplyDelay;
    std::function<void(const FiredFault&)> faultFired; // may be empty
    Replay* replay = nullptr; // null: the model answers; else the recording does, and no fault fires
};

// Requests may be far larger than replies (software updates, print jobs).
constexpr std::size_t MaxRequestText = 1024 * 1024;
constexpr std::size_t MaxRequestPayload = 256 * 1024 * 1024;
// Once a request has started, each further byte must come within this time.
constexpr unsigned RequestByteTimeoutMs = 10000;

// Serves a socket until it closes.
void serveSocket(FdSession& session, ConnectionContext& context);

// Serves a pseudo-terminal master until the simulator stops. A pseudo-terminal
// cannot be hung up like a socket: where a fault drops the connection the
// reply just stops, and beforeRequest clears what a client left unread.
void servePseudoTerminal(
    FdSession& session, ConnectionContext& context, const std::function<void()>& beforeRequest);

} // namespace printersim
