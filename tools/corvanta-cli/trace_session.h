// A Session that passes everything to the real one and records the frames
// that go through it in the trace.
#pragma once

#include "frame_assembler.h"
#include "session.h"

#include <memory>
#include <string_view>

class TraceLog;

class TraceSession : public Kestrum::Session {
public:
    TraceSession(std::unique_ptr<Kestrum::Session> inner, TraceLog& log);
    ~TraceSession() override;

    bool read(char* buffer, int count) override;
    bool write(const char* data, int count) override;
    bool setReadTimeout(unsigned milliseconds) override;
    bool setWriteTimeout(unsigned milliseconds) override;
    bool isOpen() const override { return inner->isOpen(); }

    // The block-wise reads and gathered writes go through to the real session,
    // so a traced exchange keeps its whole-frame deadlines and its single send.
    std::string_view pending(Kestrum::Deadline deadline) override;
    void take(std::size_t count) override;
    bool readBy(char* buffer, std::size_t count, Kestrum::Deadline deadline) override;
    bool writeBlocksBy(const Block* blocks, std::size_t count, Kestrum::Deadline deadline) override;

private:
    std::unique_ptr<Kestrum::Session> inner;
    TraceLog& log;
    FrameAssembler sent;
    FrameAssembler received;
    unsigned readTimeout = 0;
    std::string_view shown; // what the last pending() showed, recorded as it is taken
};
