// Commands that move bulk data through the frame payload: magnetic stripe
// read, watermark upload and preview, diagnostic report, software update.
#include "command_course.h"
#include "software_file.h"
#include "track_bits.h"

#include <climits>
#include <string>
#include <utility>

namespace Kestrum {

namespace {

constexpr unsigned MagReadReadTimeoutMs = 40000;
constexpr unsigned ReportReadTimeoutMs = 20000;
// Longest track the printer's encoder can hold.
constexpr int MaxTrackBits = 799;

// Session writes take an int count; a larger block could not go out whole.
bool fitsOneWrite(const std::vector<std::uint8_t>& bytes)
{
    return bytes.size() <= INT_MAX;
}

// Fills data from a magRead reply. False for a reply that names a track outside
// 1 to 3, a bit count outside 0 to 799, or more bits than the payload holds;
// tracks decoded before that keep their bits.
bool decodeMagReadReply(const Command& reply, MagData& data)
{
    const std::vector<std::uint8_t>& payload = reply.payload;
    std::size_t cursor = 0;
    const pugi::xml_node response = reply.document.child("prn").child("mag-read-response");
    for (pugi::xml_node track : response.children("track-options")) {
        const int t = track.attribute("track").as_int(0);
        if (t < 1 || t > 3)
            return false;
        const int bitCount = track.child("num-bits").text().as_int(0);
        if (bitCount < 0 || bitCount > MaxTrackBits)
            return false;
        const std::size_t byteCount = packedTrackSize(static_cast<std::size_t>(bitCount));
        if (payload.size() - cursor < byteCount)
            return false;
        data.tracks[t - 1] = unpackTrackBits(payload.data() + cursor, static_cast<std::size_t>(bitCount));
        cursor += byteCount;
    }
    return true;
}

} // namespace

bool Printer::magRead(const KeyValStore& options, MagData& data, std::string& error)
{
    if (!state)
        return false;
    Command command;
    pugi::xml_node request = command.root().append_child("mag-read");
    appendKeyValChildren(request, options);
    for (int t = 1; t <= 3; ++t) {
        request.append_child("track-options").append_attribute("track") = std::to_string(t).c_str();
        data.tracks[t - 1].clear();
    }
    command.readTimeoutMs = MagReadReadTimeoutMs;
    if (!state->transact(command, error))
        return false;
    if (!decodeMagReadReply(command, data))
        return false;
    error = replyError(command);
    return true;
}

bool Printer::updateGlintmark(int slot, const std::vector<std::uint8_t>& image, std::string& error)
{
    if (!state || !fitsOneWrite(image))
        return false;
    Command command;
    appendTextChild(command.root().append_child("update-glintmark"), "slot", std::to_string(slot));
    command.borrowPayload(image);
    command.progress = state->observer();
    return exchangeForError(*state, command, error);
}

bool Printer::getGlintmarkPreview(int slot, std::vector<std::uint8_t>& image, std::string& error)
{
    if (!state)
        return false;
    Command command;
    appendTextChild(command.root().append_child("get-glintmark-preview"), "slot", std::to_string(slot));
    if (!state->transact(command, error))
        return false;
    image = std::move(command.payload);
    error = replyError(command);
    return true;
}

bool Printer::getReport(std::vector<std::uint8_t>& report, std::string& error)
{
    if (!state)
        return false;
    Command command;
    command.root().append_child("get-report");
    command.readTimeoutMs = ReportReadTimeoutMs;
    command.progress = state->observer();
    if (!state->transact(command, error))
        return false;
    report = std::move(command.payload);
    error = replyError(command);
    return true;
}

bool Printer::updateSoftware(const std::vector<std::uint8_t>& file, std::string& error, bool* valid)
{
    if (!state || !fitsOneWrite(file))
        return false;
    switch (classifySoftwareFile(file.data(), file.size())) {
    case SoftwareFileKind::NotAnUpdate:
        if (valid)
            *valid = false;
        return true;
    case SoftwareFileKind::Frame: {
        // The file's own size, payload and checksum go out as they are.
        if (!writeObserved(
                *state->session, file.data(), file.size(), DefaultWriteTimeoutMs, state->observer()))
            return false;
        Command reply;
        if (!state->receive(reply, error))
            return false;
        error = replyError(reply);
        return true;
    }
    case SoftwareFileKind::Raw:
        break;
    }
    Command command;
    command.root().append_child("update-software");
    command.borrowPayload(file);
    command.progress = state->observer();
    return exchangeForError(*state, command, error);
}

} // namespace Kestrum
