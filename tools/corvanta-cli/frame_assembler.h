// Cuts one direction of a session's byte stream into frames (text, 0x00,
// payload of binary-size bytes, checksum) and writes each complete frame, and
// each interrupted one, to the trace. The command layer writes a frame in up
// to three pieces and reads a reply one byte at a time, so frames are put
// together here rather than traced per call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TraceLog;

class FrameAssembler {
public:
    FrameAssembler(TraceLog& log, const char* direction);
    ~FrameAssembler();
    FrameAssembler(const FrameAssembler&) = delete;
    FrameAssembler& operator=(const FrameAssembler&) = delete;

    void feed(const char* data, std::size_t count);
    // A read or write failed: trace what arrived of the frame so far and why it stopped.
    void interrupted(const std::string& why);
    // The session ends: trace a frame left incomplete.
    void close();

private:
    enum class Stage { BeforeText, Text, Payload, Checksum };

    void feedByte(std::uint8_t byte);
    void startPayload();
    void finishFrame();
    void reset();
    std::string describeText() const;
    std::string describePayload() const;

    TraceLog& log;
    const char* direction;
    Stage stage = Stage::BeforeText;
    std::vector<std::uint8_t> skipped; // bytes before the first '<' (first few kept)
    std::size_t skippedCount = 0;
    std::string text;
    std::size_t payloadExpected = 0;
    std::size_t payloadSeen = 0;
    std::vector<std::uint8_t> payloadStart;
    std::uint8_t checksum[4] = {};
    std::size_t checksumSeen = 0;
    std::uint32_t crc = 0; // Kestrum::crc32 of the frame so far
};
