// A session whose every reply wait is one fixed time instead of the one each
// command chose (OpenOptions::replyTimeoutMs). The command layer announces a
// reply's wait through setReadTimeout() and then derives the reply's
// deadlines from it; the deadlines are moved by the difference, so a payload
// keeps its allowance for the transfer on top.
#pragma once

#include "session.h"

#include <chrono>
#include <memory>

namespace Kestrum {

class ReplyTimeoutSession : public Session {
public:
    ReplyTimeoutSession(std::unique_ptr<Session> inner, unsigned timeoutMs);

    bool read(char* buffer, int count) override { return inner->read(buffer, count); }
    bool write(const char* data, int count) override { return inner->write(data, count); }
    bool setReadTimeout(unsigned milliseconds) override;
    bool setWriteTimeout(unsigned milliseconds) override { return inner->setWriteTimeout(milliseconds); }
    bool isOpen() const override { return inner->isOpen(); }

    std::string_view pending(Deadline deadline) override { return inner->pending(deadline + shift); }
    void take(std::size_t count) override { inner->take(count); }
    bool readBy(char* buffer, std::size_t count, Deadline deadline) override
    {
        return inner->readBy(buffer, count, deadline + shift);
    }
    bool writeBlocksBy(const Block* blocks, std::size_t count, Deadline deadline) override
    {
        return inner->writeBlocksBy(blocks, count, deadline);
    }

private:
    std::unique_ptr<Session> inner;
    std::chrono::milliseconds timeout;
    std::chrono::milliseconds shift { 0 };
};

} // namespace Kestrum
