// Misbehaviour on demand: which fault the next replies carry, and how a reply
// frame is written with a fault applied.
#pragma once

#include "envelope.h"
#include "fd_session.h"
#include "simulator.h"

#include <chrono>
#include <mutex>
#include <string>

namespace printersim {

class FaultInjector {
public:
    // times < 0: until replaced; Fault::None clears. A `command` given: only
    // replies to that command element carry the fault, and only they count.
    void set(Fault fault, int times, const std::string& command = {});
    // The fault for the reply to `command` about to be written; counts it.
    // Never ResetOnPayload, which concerns requests.
    Fault take(const std::string& command);
    // Whether a request that carries a payload is to be dropped unanswered
    // (ResetOnPayload); counts it.
    bool takeResetOnPayload();

private:
    std::mutex mutex;
    Fault fault = Fault::None;
    int remaining = 0;
    std::string onlyCommand;
};

enum class AfterReply { KeepOpen, Close, Reset };

// Frames the reply and writes it through the session with the fault applied.
// Close: the connection must be dropped now (the fault cut the reply short,
// the peer went away, or the simulator stopped during a late reply); Reset:
// dropped with a reset rather than an orderly close. lateReplyDelay is how
// long LateReply waits; OtherReply and ErrorRecord change the reply before it
// comes here (reply_faults.h) and are written as any reply.
AfterReply writeReply(
    FdSession& session, Kestrum::Command& reply, Fault fault, std::chrono::milliseconds lateReplyDelay);

// The option names of the faults, as the command line takes them.
const char* faultName(Fault fault);
bool faultFromName(const std::string& name, Fault& fault);

} // namespace printersim
