// A session that passes everything to the transport it wraps and tells an
// observer of every byte that moves and of every transfer that fails
// (OpenOptions::traffic). The block-wise reads and gathered writes go through
// as they are, so an observed exchange keeps its whole-frame deadlines and its
// single send.
#pragma once

#include "session.h"

#include <memory>

namespace Kestrum {

class ObservedSession : public Session {
public:
    ObservedSession(std::unique_ptr<Session> inner, TrafficObserver observer);
    ~ObservedSession() override;
    ObservedSession(const ObservedSession&) = delete;
    ObservedSession& operator=(const ObservedSession&) = delete;

    bool read(char* buffer, int count) override;
    bool write(const char* data, int count) override;
    bool setReadTimeout(unsigned milliseconds) override { return inner->setReadTimeout(milliseconds); }
    bool setWriteTimeout(unsigned milliseconds) override { return inner->setWriteTimeout(milliseconds); }
    bool isOpen() const override { return inner->isOpen(); }

    // What pending() shows counts as received once it is taken.
    std::string_view pending(Deadline deadline) override;
    void take(std::size_t count) override;
    bool readBy(char* buffer, std::size_t count, Deadline deadline) override;
    bool writeBlocksBy(const Block* blocks, std::size_t count, Deadline deadline) override;

private:
    void moved(TrafficDirection direction, const void* bytes, std::size_t size) const;
    void failed(TrafficDirection direction, std::size_t size) const;

    std::unique_ptr<Session> inner;
    TrafficObserver observer;
    std::string_view shown;
};

} // namespace Kestrum
