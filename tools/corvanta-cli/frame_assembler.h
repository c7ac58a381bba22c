// Writes one direction of a session to the trace: each complete frame, and
// each interrupted one, as the shared FrameCutter puts them together from the
// traffic the library reports.
#pragma once

#include <frame_cutter.h>

#include <cstddef>
#include <string>

class TraceLog;

class FrameAssembler : private recordings::FrameListener {
public:
    FrameAssembler(TraceLog& log, const char* direction);
    ~FrameAssembler() override;
    FrameAssembler(const FrameAssembler&) = delete;
    FrameAssembler& operator=(const FrameAssembler&) = delete;

    void feed(const char* data, std::size_t count);
    // A read or write failed: trace what arrived of the frame so far and why it stopped.
    void interrupted(const std::string& why);
    // The session ends: trace a frame left incomplete.
    void close();

private:
    void skipped(std::size_t count, const std::vector<std::uint8_t>& first) override;
    void frame(const recordings::CutFrame& frame) override;
    void overlongText() override;
    void interrupted(recordings::CutStage stage, const recordings::CutFrame& sofar, std::size_t skippedCount,
        const std::vector<std::uint8_t>& skippedBytes, const std::string& why) override;

    TraceLog& log;
    const char* direction;
    recordings::FrameCutter cutter;
};
