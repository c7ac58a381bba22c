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

    Printer::Failure lastFailure = Printer::Failure::None;

    // A failure that lost the printer is the one failure the caller is told
    // about in error, because it changes what the caller should do next; why
    // any exchange failed is kept for lastFailure().
    bool transact(Command& command, std::string& error)
    {
        bool answered = false;
        const bool succeeded = Kestrum::transact(*session, command, &answered);
        return named(succeeded, answered, error);
    }
    bool send(Command& command) { return Kestrum::send(*session, command); }
    bool receive(Command& command, std::string& error)
    {
        bool answered = false;
        const bool succeeded = Kestrum::receive(*session, command, FrameLimits {}, nullptr, &answered);
        return named(succeeded, answered, error);
    }

private:
    bool named(bool succeeded, bool answered, std::string& error)
    {
        if (succeeded)
            lastFailure = Printer::Failure::None;
        else if (!session->isOpen())
            lastFailure = Printer::Failure::Disconnected;
        else
            lastFailure = answered ? Printer::Failure::DamagedReply : Printer::Failure::NoAnswer;
        if (lastFailure == Printer::Failure::Disconnected)
            error = Printer::DisconnectedError;
        return succeeded;
    }
};

} // namespace Kestrum
