/*
 * Matches incoming requests one by one against a recording and hands back the reply recorded for
 * each. answer() moves the cursor `next` to the following sent frame, compares text and then
 * payload, and passes a match to recordedReply(), which moves the same cursor on past the reply. A
 * mismatch goes to depart(), after which no request is matched again. Connections share the
 * cursor, the counters and the departure number; the public methods that touch them take the
 * mutex, and the two private helpers expect it to be held already.
 */
#include "replay.h"

#include "dispatcher.h"
#include "handler.h"
#include "journal.h"

#include <comparable_text.h>

#include <algorithm>

namespace printersim {

namespace {

// What the refusal's detail shows of each text: enough to tell the requests apart.
constexpr std::size_t ShownText = 160;

// Shows at most ShownText bytes and marks each cut end: 500 bytes with from = 100 give "...",
// bytes 100 to 259, "...". from must not exceed the text's size, or substr throws.
std::string shown(const std::string& text, std::size_t from = 0)
{
    const std::string head = from > 0 ? "..." : "";
    return from + ShownText >= text.size() ? head + text.substr(from)
                                           : head + text.substr(from, ShownText) + "...";
}

// Where two texts first differ, a little before it, so that an excerpt of
// each shows the difference with some context.
std::size_t excerptStart(const std::string& a, const std::string& b)
{
    // The range ends with the shorter text because this form of std::mismatch does not check the
    // end of b. When one text begins with the other, the difference is at the shorter one's end.
    const auto difference = std::mismatch(a.begin(), a.begin() + std::min(a.size(), b.size()), b.begin());
    const std::size_t at = std::size_t(difference.first - a.begin());
    // A quarter of the excerpt is context: a difference at byte 100 starts it at 60, one at byte
    // 40 or earlier at 0. The start never passes the end of either text, as shown() requires.
    return at > ShownText / 4 ? at - ShownText / 4 : 0;
}

std::uint32_t checksumOf(const std::vector<std::uint8_t>& payload)
{
    Kestrum::Crc32 crc;
    crc.update(payload.data(), payload.size());
    return crc.value();
}

} // namespace

Replay::Replay(recordings::Recording recording, bool timing)
    : recording(std::move(recording))
    , timing(timing)
{
    // The member needs this-> here: the parameter of the same name hides it and has already been
    // moved from.
    for (const recordings::Entry& entry : this->recording.entries) {
        if (entry.isFrame && entry.frame.direction == recordings::Direction::Sent)
            ++requestCount;
        if (!entry.isFrame && entry.event.kind == QLatin1String("session-opened"))
            ++sessionCount;
    }
}

void Replay::onDeparture(std::function<void(const std::string&)> told)
{
    std::lock_guard<std::mutex> lock(mutex);
    departureTold = std::move(told);
}

bool Replay::departed() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return departedAt != 0;
}

bool Replay::finished() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return answered == requestCount;
}

std::size_t Replay::answeredRequests() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return answered;
}

bool Replay::answer(const std::string& text, const std::vector<std::uint8_t>& payload,
    Kestrum::Command& reply, std::chrono::milliseconds& delay)
{
    std::lock_guard<std::mutex> lock(mutex);
    delay = std::chrono::milliseconds(0);
    const std::string received = recordings::comparableText(text);
    // Counted before any check, so the first request is number 1 and 0 stays free to mean that
    // none departed.
    const std::size_t number = ++receivedCount;
    if (departedAt != 0) {
        refuseCommand(reply.root(), RefusalCode::NotRecorded, "Not in the recording",
            "The replay departed from the recording at request " + std::to_string(departedAt) + "; request "
                + std::to_string(number) + " is not answered: " + shown(received));
        // True, because a refusal is a reply that has to be sent.
        return true;
    }
    const auto& entries = recording.entries;
    // Steps over session events and received frames that the previous reply left behind.
    while (next < entries.size()
        && !(entries[next].isFrame && entries[next].frame.direction == recordings::Direction::Sent))
        ++next;
    if (next == entries.size()) {
        depart("Request " + std::to_string(number) + " comes after the end of the recording", shown(received),
            std::string(), reply, received, std::string());
        return true;
    }
    const recordings::Entry& expected = entries[next];
    const recordings::Frame& frame = expected.frame;
    const std::string recorded = recordings::comparableText(frame.text);
    const std::string where = "Request " + std::to_string(number) + " (line " + std::to_string(expected.line)
        + " of the recording)";
    if (recorded != received) {
        const std::size_t from = excerptStart(recorded, received);
        depart(where + " departs from the recording: its text differs", shown(received, from),
            shown(recorded, from), reply, received, recorded);
        return true;
    }
    // Sizes are compared first, so the checksum is computed only for payloads of equal length.
    if (frame.payload.size != payload.size() || frame.payload.crc != checksumOf(payload)) {
        depart(where + " departs from the recording: its payload of " + std::to_string(payload.size())
                + " bytes differs from the recorded one of " + std::to_string(frame.payload.size) + " bytes",
            shown(received), shown(recorded), reply, received, recorded);
        return true;
    }
    // The cursor must leave the matched request first, or recordedReply() would take that sent
    // frame for the next request and report no reply. The request counts as answered even when
    // none was recorded.
    ++next;
    ++answered;
    return recordedReply(reply, delay, frame.ms);
}

// Looks for the reply between the matched request and the next sent frame. Entries it consumes are
// behind the cursor for good.
bool Replay::recordedReply(Kestrum::Command& reply, std::chrono::milliseconds& delay, std::int64_t requestMs)
{
    const auto& entries = recording.entries;
    for (; next < entries.size(); ++next) {
        const recordings::Entry& entry = entries[next];
        if (!entry.isFrame) {
            // The reply broke off or never came: none is sent, as the printer sent none.
            const bool lost = entry.event.direction == QLatin1String("received")
                && (entry.event.kind == QLatin1String("transfer-failed")
                    || entry.event.kind == QLatin1String("frame-cut-off"));
            if (lost || entry.event.kind == QLatin1String("session-closed")) {
                ++next;
                return false;
            }
            continue;
        }
        // The cursor stays on this frame, since it is the one the next request has to match.
        if (entry.frame.direction == recordings::Direction::Sent)
            return false; // the printer answered nothing (a card print job)
        const recordings::Frame& frame = entry.frame;
        ++next;
        if (!reply.document.load_string(frame.text.c_str()))
            return false; // a text the recording withheld cannot be served
        reply.payload.clear();
        // When the bytes were not kept, zeros of the recorded length stand in, so the payload's
        // size is still right.
        if (frame.payload.kept)
            reply.payload.assign(frame.payload.bytes.begin(), frame.payload.bytes.end());
        else
            reply.payload.assign(
                std::size_t(frame.payload.size), 0); // checked against the reply limit on reading
        // A request at 1000 ms answered at 1250 ms waits 250 ms; a reply stamped before its
        // request waits 0.
        if (timing)
            delay = std::chrono::milliseconds(std::max<std::int64_t>(0, frame.ms - requestMs));
        return true;
    }
    return false;
}

void Replay::depart(const std::string& why, const std::string& receivedExcerpt,
    const std::string& recordedExcerpt, Kestrum::Command& reply, const std::string& received,
    const std::string& recorded)
{
    // From here on answer() refuses at its first check, which is why the callback below runs only
    // once.
    departedAt = receivedCount;
    refuseCommand(reply.root(), RefusalCode::NotRecorded, "Not in the recording",
        why + ". Received: " + receivedExcerpt + (recorded.empty() ? "" : " Recorded: " + recordedExcerpt));
    // Runs with the mutex held, so the callback must not call departed(), finished() or another
    // locking method of this replay.
    if (departureTold)
        departureTold(why + ".\n  recorded: " + (recorded.empty() ? "(nothing more)" : recorded)
            + "\n  received: " + received);
}

int replayStatus(const Replay& replay)
{
    // Departure is checked first because both can hold: an extra request after the last recorded
    // one departs although every recorded one was answered.
    if (replay.departed())
        return ReplayStatus::Departed;
    return replay.finished() ? ReplayStatus::Followed : ReplayStatus::Unfinished;
}

} // namespace printersim
