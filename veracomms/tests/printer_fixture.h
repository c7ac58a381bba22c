// A Printer on an in-memory wire with a fixed clock, and the exact request
// frames the tests expect from it.
#pragma once

#include "memory_session.h"

#include <veracomms/veracomms.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Kestrum {

constexpr std::int64_t FixedTime = 1700000000;

// Fixes the envelope clock for as long as it lives, so frames are reproducible.
struct FixedEnvelopeClock {
    FixedEnvelopeClock()
    {
        setEnvelopeClock([] { return FixedTime; });
    }
    ~FixedEnvelopeClock() { setEnvelopeClock({}); }
};

struct PrinterOnMemoryWire {
    FixedEnvelopeClock clock;
    std::shared_ptr<MemoryWire> wire = std::make_shared<MemoryWire>();
    Printer printer { std::make_unique<MemorySession>(wire) };

    // Queues a reply frame whose prn holds `body`.
    void reply(const std::string& body, const std::vector<std::uint8_t>& payload = {})
    {
        wire->addReply(replyFrame(
            "<prn><binary-size>" + std::to_string(payload.size()) + "</binary-size>" + body + "</prn>",
            payload));
    }
};

// The complete request frame whose prn holds the command's own `elements`,
// sent at FixedTime. Request and reply frames share one layout, so the reply
// builder lays it out.
inline std::vector<std::uint8_t> requestFrame(
    const std::string& elements, const std::vector<std::uint8_t>& payload = {})
{
    return replyFrame("<?xml version=\"1.0\" encoding=\"UTF-8\"?><prn>" + elements + "<binary-size>"
            + std::to_string(payload.size()) + "</binary-size><time>" + std::to_string(FixedTime)
            + "</time></prn>",
        payload);
}

inline std::vector<std::uint8_t> bytesOf(const std::string& text)
{
    return { text.begin(), text.end() };
}

// "1011" -> {true, false, true, true}
inline std::vector<bool> bitsOf(const std::string& digits)
{
    std::vector<bool> bits;
    for (char digit : digits)
        bits.push_back(digit == '1');
    return bits;
}

} // namespace Kestrum
