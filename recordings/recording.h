// A field recording: what a front end exchanged with a printer, kept so that
// a developer can replay it with no printer at hand (docs/field-recordings.md).
//
// A JSON Lines file: a header line, then one line per frame and per event in
// the order they happened. Frame texts are kept with their secrets masked;
// a payload is kept whole up to the recording's payload limit, and as its size
// and checksum only above it.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace recordings {

constexpr const char* FormatName = "corvanta-field-recording";
constexpr int FormatVersion = 1;
constexpr std::uint64_t DefaultPayloadLimit = 1024 * 1024;
// Payloads kept whole travel as base64 on one line; a line stays a size a
// reader can hold.
constexpr std::uint64_t MaxPayloadLimit = 64 * 1024 * 1024;
// The most a frame may carry: a request as the simulated printer takes one, a
// reply as the library takes one.
constexpr std::uint64_t MaxSentPayload = 256ull * 1024 * 1024;
constexpr std::uint64_t MaxReceivedPayload = 104857600;

struct Header {
    QString program; // "corvanta-cli 1.0.0"
    QString library; // the library's version
    QString transport; // "tcp", "usb" or "" (chosen per session)
    QString printer; // as the front end names it; may be empty
    QString started; // UTC, ISO 8601 with milliseconds
    std::uint64_t payloadLimit = DefaultPayloadLimit;
};

enum class Direction { Sent, Received };

struct Payload {
    std::uint64_t size = 0;
    std::uint32_t crc = 0; // Kestrum::crc32 of the payload alone
    bool kept = false; // bytes holds the payload; else only size and crc are known
    QByteArray bytes;
};

struct Frame {
    Direction direction = Direction::Sent;
    std::int64_t ms = 0; // since the recording started
    std::string text; // the XML text, secrets masked
    Payload payload;
    bool checksumMatched = true;
};

// Events: "session-opened" (detail: the printer), "session-closed",
// "transfer-failed", "frame-cut-off", "bytes-skipped".
struct Event {
    QString kind;
    std::int64_t ms = 0;
    QString direction; // "sent", "received" or empty
    QString detail;
    QString transport; // "session-opened": "tcp" or "usb"
};

struct Entry {
    bool isFrame = true;
    Frame frame;
    Event event;
    int line = 0; // in the file, from 1
};

struct Recording {
    Header header;
    std::vector<Entry> entries;
};

const char* directionName(Direction direction);

} // namespace recordings
