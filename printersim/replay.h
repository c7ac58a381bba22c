// A field recording served in place of the simulated printer's model
// (docs/field-recordings.md): each request that matches the next one recorded
// gets the reply recorded for it. Texts are compared as comparableText gives
// them (secrets masked, the envelope's time left out), payloads by size and
// checksum. The first request that departs is refused with a printer error
// that names it, and so is every request after it: past a departure the
// recording says nothing about what the printer would answer.
//
// Requests are matched in the recording's order whichever connection they
// come on, so a front end that opens the printer for every request (the
// window) is served its sessions one after the other.
#pragma once

#include "envelope.h"

#include <recording.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace printersim {

class Replay {
public:
    // With `timing`, each reply waits as long as it took the printer to answer.
    Replay(recordings::Recording recording, bool timing);

    // Fills reply for the request received; false when the recording holds no
    // reply to it (the printer gave none, or it broke off). `delay` is how long
    // to wait before the reply goes out.
    bool answer(const std::string& text, const std::vector<std::uint8_t>& payload, Kestrum::Command& reply,
        std::chrono::milliseconds& delay);

    // Told once, of the first departure, with the recorded and the received
    // text; on the connection's thread.
    void onDeparture(std::function<void(const std::string& account)> told);

    bool departed() const;
    // Every recorded request was answered.
    bool finished() const;
    std::size_t recordedRequests() const { return requestCount; }
    std::size_t answeredRequests() const;
    std::size_t sessions() const { return sessionCount; }

private:
    // Refuses with excerpts of the texts (where they differ); logs them whole.
    void depart(const std::string& why, const std::string& receivedExcerpt,
        const std::string& recordedExcerpt, Kestrum::Command& reply, const std::string& received,
        const std::string& recorded);
    bool recordedReply(Kestrum::Command& reply, std::chrono::milliseconds& delay, std::int64_t requestMs);

    recordings::Recording recording;
    bool timing;
    std::size_t requestCount = 0;
    std::size_t sessionCount = 0;

    mutable std::mutex mutex;
    std::size_t next = 0; // the entry to look at next
    std::size_t answered = 0;
    std::size_t receivedCount = 0; // requests received, answered from the recording or refused
    std::size_t departedAt = 0; // the number of the request that departed; 0 for none
    std::function<void(const std::string&)> departureTold;
};

// The exit status of the simulator program after a replay.
namespace ReplayStatus {
constexpr int Followed = 0; // every recorded request came, in order, and nothing else
constexpr int Departed = 3; // a request departed from the recording
constexpr int Unfinished = 4; // stopped before every recorded request came
} // namespace ReplayStatus

int replayStatus(const Replay& replay);

} // namespace printersim
