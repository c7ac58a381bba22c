// Misbehaviour on demand: which fault the next replies carry, and how a reply
// frame is written with a fault applied.
#pragma once

#include "envelope.h"
#include "session.h"
#include "simulator.h"

#include <mutex>

namespace printersim {

class FaultInjector {
public:
    // times < 0: until replaced; Fault::None clears.
    void set(Fault fault, int times);
    // The fault for the reply about to be written; counts it. Never
    // ResetOnPayload, which concerns requests.
    Fault take();
    // Whether a request that carries a payload is to be dropped unanswered
    // (ResetOnPayload); counts it.
    bool takeResetOnPayload();

private:
    std::mutex mutex;
    Fault fault = Fault::None;
    int remaining = 0;
};

enum class AfterReply { KeepOpen, Close, Reset };

// Frames the reply and writes it through the session with the fault applied.
// Close: the connection must be dropped now (the fault cut the reply short,
// or the peer went away); Reset: dropped with a reset rather than an orderly
// close.
AfterReply writeReply(Kestrum::Session& session, Kestrum::Command& reply, Fault fault);

// The option names of the faults, as the command line takes them.
const char* faultName(Fault fault);
bool faultFromName(const std::string& name, Fault& fault);

} // namespace printersim
