// A Session whose every reply wait is the user's --timeout instead of the one
// the command chose. The command layer announces each reply's wait through
// setReadTimeout() and then derives the reply's deadlines from it; the
// deadlines are moved by the difference, so a payload keeps its allowance
// for the transfer on top.
#pragma once

#include "session.h"

#include <memory>

class TimeoutSession : public Kestrum::Session {
public:
    TimeoutSession(std::unique_ptr<Kestrum::Session> inner, unsigned timeoutMs);

    bool read(char* buffer, int count) override { return inner->read(buffer, count); }
    bool write(const char* data, int count) override { return inner->write(data, count); }
    bool setReadTimeout(unsigned milliseconds) override;
    bool setWriteTimeout(unsigned milliseconds) override { return inner->setWriteTimeout(milliseconds); }
    bool isOpen() const override { return inner->isOpen(); }

    std::string_view pending(Kestrum::Deadline deadline) override;
    void take(std::size_t count) override { inner->take(count); }
    bool readBy(char* buffer, std::size_t count, Kestrum::Deadline deadline) override;
    bool writeBlocksBy(const Block* blocks, std::size_t count, Kestrum::Deadline deadline) override
    {
        return inner->writeBlocksBy(blocks, count, deadline);
    }

private:
    std::unique_ptr<Kestrum::Session> inner;
    std::chrono::milliseconds timeout;
    std::chrono::milliseconds shift { 0 };
};
