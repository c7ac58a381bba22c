#include "fault_injector.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace printersim {

void FaultInjector::set(Fault newFault, int times, const std::string& command)
{
    std::lock_guard<std::mutex> lock(mutex);
    fault = times == 0 ? Fault::None : newFault;
    remaining = times;
    onlyCommand = command;
}

Fault FaultInjector::take(const std::string& command)
{
    std::lock_guard<std::mutex> lock(mutex);
    const Fault current = fault;
    if (current == Fault::ResetOnPayload || (!onlyCommand.empty() && command != onlyCommand))
        return Fault::None;
    if (current != Fault::None && remaining > 0 && --remaining == 0)
        fault = Fault::None;
    return current;
}

bool FaultInjector::takeResetOnPayload()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (fault != Fault::ResetOnPayload)
        return false;
    if (remaining > 0 && --remaining == 0)
        fault = Fault::None;
    return true;
}

namespace {

constexpr std::size_t OversizeTextBytes = Kestrum::MaxReplyText + 200;
constexpr unsigned long long OversizePayloadBytes = Kestrum::MaxReplyPayload + 1;
constexpr auto TrickleGap = std::chrono::milliseconds(2);
// A stalling trickle: each byte comes well within any read timeout, so only a
// bound on the whole reply ends the wait. It gives up after a while so that a
// pseudo-terminal, whose reader cannot be seen leaving, is served again.
constexpr auto StallGap = std::chrono::milliseconds(100);
constexpr auto StallFor = std::chrono::seconds(3);
constexpr std::size_t FloodBytes = 64 * 1024;
// Bytes a line might carry before a printer's reply: noise, no '<'.
constexpr char Garbage[] = "\r\n\xff\xfe ready\x13\x11";
constexpr std::size_t NoiseBytes = 512;
constexpr std::size_t NoiseTerminatorAt = 300;

// A burst that is no frame: it opens like a reply text, so a reader takes it
// for one, holds bytes no XML text may hold and a terminator part way, then
// more noise where a payload or checksum would be. The same bytes every time.
std::vector<std::uint8_t> noiseBurst()
{
    std::vector<std::uint8_t> bytes(NoiseBytes);
    std::uint32_t state = 0x2545f491u;
    for (auto& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<std::uint8_t>(state | 1u); // no terminator but the one placed below
    }
    bytes[0] = '<';
    bytes[NoiseTerminatorAt] = 0;
    return bytes;
}

// An empty range counts as success without touching the session.
bool writeBytes(
    Kestrum::Session& session, const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t to)
{
    if (to <= from)
        return true;
    return session.write(reinterpret_cast<const char*>(bytes.data() + from), static_cast<int>(to - from));
}

// Writes bytes [from, to) one at a time, StallGap apart, for at most StallFor.
AfterReply stall(
    Kestrum::Session& session, const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t to)
{
    const auto end = std::chrono::steady_clock::now() + StallFor;
    // At 100 ms a byte, 3 seconds let about 30 bytes through. A longer range stops unfinished and
    // the connection still stays open; only a failed write closes it.
    for (std::size_t i = from; i < to && std::chrono::steady_clock::now() < end; ++i) {
        if (!writeBytes(session, bytes, i, i + 1))
            return AfterReply::Close;
        std::this_thread::sleep_for(StallGap);
    }
    return AfterReply::KeepOpen;
}

} // namespace

AfterReply writeReply(
    FdSession& session, Kestrum::Command& reply, Fault fault, std::chrono::milliseconds lateReplyDelay)
{
    if (fault == Fault::NoReply)
        return AfterReply::KeepOpen;
    if (fault == Fault::NoiseBurst) {
        session.setWriteTimeout(reply.writeTimeoutMs);
        const std::vector<std::uint8_t> noise = noiseBurst();
        return writeBytes(session, noise, 0, noise.size()) ? AfterReply::KeepOpen : AfterReply::Close;
    }
    if (fault == Fault::LateReply && !session.pause(lateReplyDelay))
        return AfterReply::Close;
    if (fault == Fault::OversizeText)
        reply.root().append_child("padding").text().set(std::string(OversizeTextBytes, 'x').c_str());

    std::vector<std::uint8_t> frame;
    Kestrum::appendFrame(reply, frame);
    // The text holds no zero byte, so the first one is the terminator.
    const std::size_t terminator
        = static_cast<std::size_t>(std::find(frame.begin(), frame.end(), std::uint8_t(0)) - frame.begin());
    const std::size_t checksumStart = frame.size() - 4;
    session.setWriteTimeout(reply.writeTimeoutMs);

    switch (fault) {
    case Fault::DropInText:
        writeBytes(session, frame, 0, terminator / 2);
        return AfterReply::Close;
    case Fault::DropInPayload:
        // Without a payload this cuts right after the terminator.
        writeBytes(session, frame, 0, terminator + 1 + (checksumStart - terminator - 1) / 2);
        return AfterReply::Close;
    case Fault::DropInChecksum:
        writeBytes(session, frame, 0, checksumStart + 2);
        return AfterReply::Close;
    case Fault::FlipChecksumBit:
        frame[checksumStart] ^= 0x01;
        break;
    case Fault::NoTerminator:
        writeBytes(session, frame, 0, terminator);
        return AfterReply::KeepOpen;
    case Fault::OversizePayload: {
        // Announce a payload over the limit; a reader must give up before
        // reading it, so nothing follows the text.
        std::string text(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(terminator));
        const std::string open = "<binary-size>";
        const auto at = text.find(open);
        const auto end = text.find("</binary-size>", at);
        text.replace(at + open.size(), end - at - open.size(), std::to_string(OversizePayloadBytes));
        text.push_back('\0');
        session.write(text.data(), static_cast<int>(text.size()));
        return AfterReply::Close;
    }
    case Fault::GarbageBeforeReply:
        if (!session.write(Garbage, static_cast<int>(std::strlen(Garbage))))
            return AfterReply::Close;
        break;
    case Fault::FloodBeforeReply: {
        const std::string flood(FloodBytes, ' ');
        if (!session.write(flood.data(), static_cast<int>(flood.size())))
            return AfterReply::Close;
        break;
    }
    case Fault::TrickleBeforeReply:
        return stall(session, std::vector<std::uint8_t>(frame.size(), ' '), 0, frame.size());
    case Fault::TrickleInText:
        if (!writeBytes(session, frame, 0, terminator / 2))
            return AfterReply::Close;
        return stall(session, frame, terminator / 2, frame.size());
    case Fault::TrickleInPayload: {
        const std::size_t cut = terminator + 1 + (checksumStart - terminator - 1) / 2;
        if (!writeBytes(session, frame, 0, cut))
            return AfterReply::Close;
        return stall(session, frame, cut, frame.size());
    }
    case Fault::ResetInText:
        writeBytes(session, frame, 0, terminator / 2);
        return AfterReply::Reset;
    case Fault::Trickle:
        for (std::size_t i = 0; i < frame.size(); ++i) {
            if (!writeBytes(session, frame, i, i + 1))
                return AfterReply::Close;
            std::this_thread::sleep_for(TrickleGap);
        }
        return AfterReply::KeepOpen;
    default:
        break;
    }
    return writeBytes(session, frame, 0, frame.size()) ? AfterReply::KeepOpen : AfterReply::Close;
}

namespace {

struct FaultNameEntry {
    Fault fault;
    const char* name;
};

constexpr FaultNameEntry FaultNames[] = {
    { Fault::None, "none" },
    { Fault::DropInText, "drop-in-text" },
    { Fault::DropInPayload, "drop-in-payload" },
    { Fault::DropInChecksum, "drop-in-checksum" },
    { Fault::FlipChecksumBit, "flip-checksum-bit" },
    { Fault::NoTerminator, "no-terminator" },
    { Fault::OversizeText, "oversize-text" },
    { Fault::OversizePayload, "oversize-payload" },
    { Fault::GarbageBeforeReply, "garbage-before-reply" },
    { Fault::Trickle, "trickle" },
    { Fault::NoReply, "no-reply" },
    { Fault::FloodBeforeReply, "flood-before-reply" },
    { Fault::TrickleBeforeReply, "trickle-before-reply" },
    { Fault::TrickleInText, "trickle-in-text" },
    { Fault::TrickleInPayload, "trickle-in-payload" },
    { Fault::ResetInText, "reset-in-text" },
    { Fault::ResetOnPayload, "reset-on-payload" },
    { Fault::LateReply, "late-reply" },
    { Fault::OtherReply, "other-reply" },
    { Fault::ErrorRecord, "error-record" },
    { Fault::NoiseBurst, "noise-burst" },
};

} // namespace

const char* faultName(Fault fault)
{
    for (const auto& entry : FaultNames)
        if (entry.fault == fault)
            return entry.name;
    return "none";
}

// The match is exact, including case; an unknown name leaves fault unchanged.
bool faultFromName(const std::string& name, Fault& fault)
{
    for (const auto& entry : FaultNames)
        if (name == entry.name) {
            fault = entry.fault;
            return true;
        }
    return false;
}

} // namespace printersim
