// What a Printer owns: its session. Command families reach it through here.
#pragma once

#include "envelope.h"
#include "session.h"

#include <memory>

namespace Kestrum {

struct Printer::State {
    explicit State(std::unique_ptr<Session>&& s) : session(std::move(s)) {}
    std::unique_ptr<Session> session;
    TransferProgress progress;

    // The observer for a command whose payload is a long transfer.
    const TransferProgress* observer() const { return progress ? &progress : nullptr; }

    bool transact(Command& command) { return Kestrum::transact(*session, command); }
    bool send(Command& command) { return Kestrum::send(*session, command); }
    bool receive(Command& command) { return Kestrum::receive(*session, command); }
};

} // namespace Kestrum
