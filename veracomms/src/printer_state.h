// What a Printer owns: its session. Command families reach it through here.
#pragma once

#include "envelope.h"
#include "session.h"

#include <memory>
#include <string>

namespace Kestrum {

struct Printer::State {
    explicit State(std::unique_ptr<Session>&& s)
        : session(std::move(s))
    {
    }
    std::unique_ptr<Session> session;
    TransferProgress progress;

    // The observer for a command whose payload is a long transfer.
    const TransferProgress* observer() const { return progress ? &progress : nullptr; }

    // A failure that lost the printer is the one failure the caller is told
    // about in error, because it changes what the caller should do next.
    bool transact(Command& command, std::string& error)
    {
        return named(Kestrum::transact(*session, command), error);
    }
    bool send(Command& command) { return Kestrum::send(*session, command); }
    bool receive(Command& command, std::string& error)
    {
        return named(Kestrum::receive(*session, command), error);
    }

private:
    bool named(bool succeeded, std::string& error) const
    {
        if (!succeeded && !session->isOpen())
            error = Printer::DisconnectedError;
        return succeeded;
    }
};

} // namespace Kestrum
