// Command frames: XML document text, 0x00, payload, CRC-32 (little-endian).
#pragma once

#include "crc32.h"

#include <veracomms/veracomms.h>

#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Kestrum {

class Session;

constexpr std::size_t MaxReplyText = 6000;
constexpr std::size_t MaxReplyPayload = 104857600;
constexpr unsigned DefaultReadTimeoutMs = 7000;
constexpr unsigned DefaultWriteTimeoutMs = 30000;

// Every reply is bounded as a whole, so a printer that sends a byte now and
// then cannot hold the caller. The first byte must come within the read
// timeout, and the text up to its terminator within the read timeout after
// that. Bytes before the text's '<' count against that time and are refused
// beyond MaxStrayBytes: line noise is short, a peer talking garbage is not a
// printer. The payload and checksum must arrive within the read timeout plus
// their size at FloorBytesPerSecond, 1 Mbit/s: the slowest link a printer is
// expected to sit on (the lowest WLAN rate), well below USB full speed.
//
// Every request is bounded as a whole in the same way, so a printer that takes
// a few bytes now and then cannot hold the caller either: the whole frame must
// be written within the write timeout plus its size at FloorBytesPerSecond,
// however often the transport accepts a little more.
constexpr std::size_t MaxStrayBytes = 4096;
constexpr std::uint64_t FloorBytesPerSecond = 128 * 1024;

// Milliseconds that size bytes may take at the floor rate, rounded up.
constexpr std::uint64_t floorTransferMs(std::uint64_t size)
{
    return (size * 1000 + FloorBytesPerSecond - 1) / FloorBytesPerSecond;
}

// Sink into which documents are serialised.
class XmlVectorWriter : public pugi::xml_writer {
public:
    void write(const void* data, std::size_t size) override;
    std::vector<std::uint8_t> bytes;
};

struct Command {
    pugi::xml_document document;
    // Request payload; after receive, the reply payload.
    std::vector<std::uint8_t> payload;
    unsigned readTimeoutMs = DefaultReadTimeoutMs;
    unsigned writeTimeoutMs = DefaultWriteTimeoutMs;
    // Told how the payload (sent or received) moves; null for none.
    const TransferProgress* progress = nullptr;
    // The request's elements already written as XML (see xml_text.h), for a
    // request of many like elements. When set it is the whole content of
    // prn, and the document is not sent. Cleared when a reply is read.
    std::string elementsText;

    // Sends a caller's buffer as the request payload without copying it; the
    // buffer must outlive the send. Cleared by receive.
    void borrowPayload(const std::vector<std::uint8_t>& external) { borrowed = &external; }
    const std::vector<std::uint8_t>& outgoingPayload() const { return borrowed ? *borrowed : payload; }
    void dropBorrowedPayload() { borrowed = nullptr; }

    // document.append_child("prn") on first use.
    pugi::xml_node root();

private:
    const std::vector<std::uint8_t>* borrowed = nullptr;
};

// Limits a reader enforces on an incoming frame. Replies use the defaults; the
// simulated printer reads requests with its own, larger limits.
struct FrameLimits {
    std::size_t maxText = MaxReplyText;
    std::size_t maxPayload = MaxReplyPayload;
};

// Seconds since 1970 used for the `time` element. Tests replace the clock to
// make frames reproducible; an empty function restores the system clock.
void setEnvelopeClock(std::function<std::int64_t()> clock);
std::int64_t envelopeTime();

void writeEnvelope(Command& command, XmlVectorWriter& out, Crc32& crc);
// Steps of writeEnvelope without the checksum, for a payload of payloadSize
// bytes that the caller places itself (the card job writes its payload
// straight into the destination instead of assembling it first).
void writeEnvelopeText(Command& command, std::size_t payloadSize, XmlVectorWriter& out);
bool send(Session& session, Command& command);
// text, when given, receives the reply text as it came (from its '<' up to,
// not including, the terminator). answered, when given, is set to whether
// any byte of a reply arrived: a failure after that is a damaged reply, one
// before it no answer.
bool receive(Session& session, Command& command, const FrameLimits& limits = FrameLimits {},
    std::string* text = nullptr, bool* answered = nullptr);
bool transact(Session& session, Command& command, bool* answered = nullptr);

// Writes size bytes in blocks of at most ProgressBlockBytes, all within
// writeTimeoutMs plus their size at the floor rate, reporting to progress (may
// be null) as they go.
constexpr std::size_t ProgressBlockBytes = 1 << 20;
// A request whose payload is at most this size leaves in one write with its
// text and checksum.
constexpr std::size_t OneWriteFrameBytes = 64 * 1024;
bool writeObserved(Session& session, const std::uint8_t* data, std::size_t size, unsigned writeTimeoutMs,
    const TransferProgress* progress);

// Appends the complete frame (text, terminator, payload, checksum) to out,
// exactly as send would write it.
void appendFrame(Command& command, std::vector<std::uint8_t>& out);

// Text of prn/error of a reply; empty when absent.
std::string replyError(const Command& command);

} // namespace Kestrum
