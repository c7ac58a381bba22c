// A Session that passes everything to the real one and records the frames
// that go through it in the trace.
#pragma once

#include "frame_assembler.h"
#include "session.h"

#include <memory>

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

private:
    std::unique_ptr<Kestrum::Session> inner;
    TraceLog& log;
    FrameAssembler sent;
    FrameAssembler received;
    unsigned readTimeout = 0;
};
