// An in-memory session for exact-byte tests: it records every write and serves
// reads from a scripted reply, and can be told to fail.
#pragma once

#include "envelope.h"
#include "session.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace Kestrum {

struct MemoryWire {
    std::vector<std::vector<std::uint8_t>> writes; // one entry per write call
    std::vector<const char*> writeAddresses;       // where each write took its bytes from
    std::vector<std::uint8_t> reply;               // bytes served to reads
    std::size_t replyPosition = 0;
    int readCalls = 0;
    bool failWrites = false;
    bool refuseTimeouts = false;
    unsigned lastReadTimeout = 0;
    unsigned lastWriteTimeout = 0;

    std::vector<std::uint8_t> written() const
    {
        std::vector<std::uint8_t> all;
        for (const auto& w : writes)
            all.insert(all.end(), w.begin(), w.end());
        return all;
    }
    void addReply(const std::string& bytes) { reply.insert(reply.end(), bytes.begin(), bytes.end()); }
    void addReply(const std::vector<std::uint8_t>& bytes) { reply.insert(reply.end(), bytes.begin(), bytes.end()); }
};

// The wire outlives the session (the Printer owns and destroys the session).
class MemorySession : public Session {
public:
    explicit MemorySession(std::shared_ptr<MemoryWire> wire) : wire(std::move(wire)) {}

    bool read(char* buffer, int count) override
    {
        ++wire->readCalls;
        if (count < 0)
            return false;
        const std::size_t left = wire->reply.size() - wire->replyPosition;
        if (left < static_cast<std::size_t>(count)) {
            wire->replyPosition = wire->reply.size();
            return false;
        }
        std::memcpy(buffer, wire->reply.data() + wire->replyPosition, static_cast<std::size_t>(count));
        wire->replyPosition += static_cast<std::size_t>(count);
        return true;
    }
    bool write(const char* data, int count) override
    {
        if (wire->failWrites || count < 0)
            return false;
        wire->writes.emplace_back(data, data + count);
        wire->writeAddresses.push_back(data);
        return true;
    }
    bool setReadTimeout(unsigned ms) override
    {
        wire->lastReadTimeout = ms;
        return !wire->refuseTimeouts;
    }
    bool setWriteTimeout(unsigned ms) override
    {
        wire->lastWriteTimeout = ms;
        return !wire->refuseTimeouts;
    }
    bool isOpen() const override { return true; }

private:
    std::shared_ptr<MemoryWire> wire;
};

// A complete reply frame for a reply document text and payload.
inline std::vector<std::uint8_t> replyFrame(const std::string& text, const std::vector<std::uint8_t>& payload = {})
{
    std::vector<std::uint8_t> frame(text.begin(), text.end());
    frame.push_back(0);
    frame.insert(frame.end(), payload.begin(), payload.end());
    Crc32 crc;
    crc.reset();
    crc.update(frame.data(), frame.size());
    const std::uint32_t value = crc.value();
    for (int i = 0; i < 4; ++i)
        frame.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return frame;
}

} // namespace Kestrum
