// Cuts one direction of a session's byte stream into frames (text, 0x00,
// payload of binary-size bytes, checksum). The library reports traffic in the
// pieces it moves: a frame is written in up to three pieces and a reply read
// one byte at a time, so frames are put together here for whoever keeps an
// account of a session (the tool's trace, a field recording).
//
// Memory stays bounded whatever the peer sends: a text without its terminator
// is given up after MaxFrameText bytes, and of a payload only the first
// `keptPayload` bytes are held; the rest is counted and checksummed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace recordings {

constexpr std::size_t MaxFrameText = 1 << 20;

// How far a frame had come when it was completed or broken off.
struct CutFrame {
    std::string text; // the XML text, without its 0x00
    std::size_t payloadExpected = 0; // binary-size as the text declares it
    std::size_t payloadSeen = 0;
    std::uint32_t payloadCrc = 0; // Kestrum::crc32 of the payload bytes seen
    std::vector<std::uint8_t> payloadStart; // the first keptPayload bytes of it
    std::size_t checksumSeen = 0; // 0 to 4
    std::uint32_t checksum = 0; // as received (little-endian), once all four came
    std::uint32_t frameCrc = 0; // Kestrum::crc32 of text, 0x00 and payload

    bool checksumMatches() const { return checksumSeen == 4 && checksum == frameCrc; }
};

enum class CutStage { BeforeText, Text, Payload, Checksum };

class FrameListener {
public:
    virtual ~FrameListener() = default;
    // Bytes that came before a frame's '<'; `first` holds up to 32 of them.
    virtual void skipped(std::size_t count, const std::vector<std::uint8_t>& first) = 0;
    virtual void frame(const CutFrame& frame) = 0;
    // A text grew past MaxFrameText without a terminator; it was dropped.
    virtual void overlongText() = 0;
    // A transfer failed or the session ended inside a frame (or with skipped
    // bytes not followed by one; then `stage` is BeforeText). Nothing was
    // under way when `stage` is BeforeText and `skippedCount` is 0.
    virtual void interrupted(CutStage stage, const CutFrame& sofar, std::size_t skippedCount,
        const std::vector<std::uint8_t>& skippedBytes, const std::string& why)
        = 0;
};

class FrameCutter {
public:
    FrameCutter(FrameListener& listener, std::size_t keptPayload);
    FrameCutter(const FrameCutter&) = delete;
    FrameCutter& operator=(const FrameCutter&) = delete;

    void feed(const std::uint8_t* data, std::size_t count);
    // A read or write failed: reports what arrived of the frame so far and why it stopped.
    void interrupted(const std::string& why);
    // The session ends: reports a frame left incomplete.
    void close();

private:
    void feedByte(std::uint8_t byte);
    void startPayload();
    void reset();

    FrameListener& listener;
    std::size_t keptPayload;
    CutStage stage = CutStage::BeforeText;
    std::vector<std::uint8_t> skipped; // bytes before the first '<' (first few kept)
    std::size_t skippedCount = 0;
    CutFrame current;
};

// Why a transfer the library reported as failed broke off, in the words the
// trace and the recordings use.
std::string failedTransferReason(bool sending, std::size_t size);

} // namespace recordings
