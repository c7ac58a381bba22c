// Feeds arbitrary bytes to receive, the reader of every reply frame, through
// an in-memory session that can also refuse the timeout, hand its bytes out a
// few at a time (a trickling printer), fail any one read after placing part of
// its bytes, be reset there for good (a lost printer), or run dry part-way (a
// short read). Several frames are read one after another from the same
// session, as replies are.
//
// Input: four control bytes, then the bytes on the wire.
//   byte 0, bit 0: the session refuses the read timeout
//   byte 0, bit 1: the failing read is a reset: the session closes for good
//   byte 0, bits 2-7: bytes the session shows per arrival; 0: all it has
//   bytes 1-2: the read call (counted from 1, little-endian) that fails; 0: none
//   byte 3: how many bytes that failing read places before failing
//
// Whenever receive accepts a frame, the frame is checked independently here:
// it starts at the first '<', its text fits the limit and ends at the first
// 0x00, the payload is as long as the document says, and the checksum over
// text, terminator and payload is the one that follows.
#include "envelope.h"
#include "session.h"

#include <veracomms/veracomms.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The payload limit is kept small so that a claimed size near 100 MiB does
// not make every run allocate it; the limit logic is the same at any size.
const Kestrum::FrameLimits Limits { Kestrum::MaxReplyText, 65536 };

class ScriptedSession : public Kestrum::Session {
public:
    ScriptedSession(const std::uint8_t* bytes, std::size_t size)
        : bytes(bytes)
        , size(size)
    {
    }

    bool read(char* buffer, int count) override
    {
        if (count < 0)
            std::abort(); // the framing never asks for a negative count
        return readBy(buffer, static_cast<std::size_t>(count), {});
    }

    bool readBy(char* buffer, std::size_t wanted, Kestrum::Deadline) override
    {
        if (!begin())
            return false;
        const std::size_t left = size - position;
        if (calls == failAt) {
            const std::size_t placed = std::min({ partial, wanted, left });
            std::memcpy(buffer, bytes + position, placed);
            position += placed;
            lost = reset;
            return false;
        }
        if (left < wanted) {
            std::memcpy(buffer, bytes + position, left);
            position = size;
            return false;
        }
        std::memcpy(buffer, bytes + position, wanted);
        position += wanted;
        return true;
    }

    // What has arrived: all that is left, or a trickle of a few bytes.
    std::string_view pending(Kestrum::Deadline) override
    {
        if (shown > 0)
            return view();
        if (!begin())
            return {};
        if (calls == failAt) {
            // The printer goes away, or the wait ends, after a last few bytes
            // that are consumed unseen.
            position += std::min(partial, size - position);
            lost = reset;
            return {};
        }
        shown = std::min(trickle == 0 ? size - position : trickle, size - position);
        return view();
    }

    void take(std::size_t count) override
    {
        if (count > shown)
            std::abort(); // only what was shown can be taken
        position += count;
        shown -= count;
    }
    bool write(const char*, int) override { return false; }
    bool setReadTimeout(unsigned) override { return !refuseTimeout; }
    bool setWriteTimeout(unsigned) override { return true; }
    bool isOpen() const override { return !lost; }

    const std::uint8_t* bytes;
    std::size_t size;
    std::size_t position = 0;
    unsigned long calls = 0;
    unsigned long failAt = 0;
    std::size_t partial = 0;
    std::size_t trickle = 0;
    bool refuseTimeout = false;
    bool reset = false;
    bool lost = false;

private:
    // Counts a call that would reach the wire; nothing does once lost.
    bool begin()
    {
        if (lost)
            return false;
        ++calls;
        shown = 0;
        return true;
    }
    std::string_view view() const { return { reinterpret_cast<const char*>(bytes + position), shown }; }

    std::size_t shown = 0;
};

void checkAcceptedFrame(const std::uint8_t* begin, const std::uint8_t* end, const Kestrum::Command& reply)
{
    const std::uint8_t* frame = std::find(begin, end, std::uint8_t { '<' });
    const std::uint8_t* terminator = std::find(frame, end, std::uint8_t { 0 });
    if (frame == end || terminator == end)
        std::abort();
    if (static_cast<std::size_t>(terminator - frame) > Limits.maxText)
        std::abort();
    const std::size_t payloadSize = reply.payload.size();
    if (payloadSize > Limits.maxPayload)
        std::abort();
    if (static_cast<std::size_t>(end - terminator) != 1 + payloadSize + 4)
        std::abort();
    if (!std::equal(reply.payload.begin(), reply.payload.end(), terminator + 1))
        std::abort();
    if (reply.document.child("prn").child("binary-size").text().as_ullong(0) != payloadSize)
        std::abort();
    const std::uint8_t* checksum = end - 4;
    const std::uint32_t expected
        = ~Kestrum::Crc32::updateBytewise(0xFFFFFFFFu, frame, static_cast<std::size_t>(checksum - frame));
    const std::uint32_t sent = std::uint32_t(checksum[0]) | std::uint32_t(checksum[1]) << 8
        | std::uint32_t(checksum[2]) << 16 | std::uint32_t(checksum[3]) << 24;
    if (sent != expected)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    ScriptedSession session(data + 4, size - 4);
    session.refuseTimeout = (data[0] & 1) != 0;
    session.reset = (data[0] & 2) != 0;
    session.trickle = data[0] >> 2;
    session.failAt = data[1] | static_cast<unsigned long>(data[2]) << 8;
    session.partial = data[3];

    // One Command for every reply, as a caller that resends one Command would;
    // what an earlier reply left in it must not leak into the next.
    Kestrum::Command reply;
    reply.payload.assign(3, 0xEE);
    for (int frame = 0; frame < 4 && session.position < session.size; ++frame) {
        const std::size_t start = session.position;
        const bool accepted = Kestrum::receive(session, reply, Limits);
        if (session.position < start || session.position > session.size)
            std::abort();
        if (accepted)
            checkAcceptedFrame(session.bytes + start, session.bytes + session.position, reply);
        if (session.refuseTimeout && (accepted || session.position != start))
            std::abort(); // nothing may be read once the timeout was refused
        if (session.refuseTimeout)
            break;
        if (session.lost && accepted)
            std::abort(); // a reply cut by a reset is never taken
    }
    // A reset session takes nothing more and accepts nothing more.
    if (session.lost) {
        const std::size_t before = session.position;
        if (Kestrum::receive(session, reply, Limits) || session.position != before)
            std::abort();
    }
    return 0;
}
