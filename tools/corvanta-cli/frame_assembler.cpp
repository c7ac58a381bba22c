#include "frame_assembler.h"

#include "output.h"
#include "trace_log.h"

#include <secret_masking.h>

#include <pugixml.hpp>

#include <cstdio>
#include <sstream>

namespace {

// Kept of each payload for the trace; the rest is only counted.
constexpr std::size_t PayloadPreviewBytes = 32;

std::string hexBytes(const std::vector<std::uint8_t>& bytes)
{
    std::string hex;
    for (const std::uint8_t byte : bytes) {
        // Room for the separating space, two digits and the closing zero; bytes 0x1B and 0x40 come
        // out as "1B 40".
        char pair[4];
        std::snprintf(pair, sizeof pair, "%s%02X", hex.empty() ? "" : " ", byte);
        hex += pair;
    }
    return hex;
}

std::string describeText(const std::string& text)
{
    pugi::xml_document document;
    if (!document.load_string(text.c_str())) {
        if (mayHoldSecret(text))
            return "(text does not parse as XML; withheld because it may hold a secret)\n";
        return "(text does not parse as XML) " + printable(text) + "\n";
    }
    maskSecrets(document);
    std::ostringstream indented;
    document.save(indented, "  ", pugi::format_indent | pugi::format_no_declaration);
    return indented.str();
}

std::string describePayload(const recordings::CutFrame& frame)
{
    if (frame.payloadSeen == 0)
        return {};
    return "payload: " + hexBytes(frame.payloadStart)
        + (frame.payloadSeen > frame.payloadStart.size() ? " ..." : "") + "\n";
}

} // namespace

FrameAssembler::FrameAssembler(TraceLog& log, const char* direction)
    : log(log)
    , direction(direction)
    , cutter(*this, PayloadPreviewBytes)
{
}

FrameAssembler::~FrameAssembler()
{
    close();
}

void FrameAssembler::close()
{
    cutter.close();
}

void FrameAssembler::feed(const char* data, std::size_t count)
{
    cutter.feed(reinterpret_cast<const std::uint8_t*>(data), count);
}

void FrameAssembler::interrupted(const std::string& why)
{
    cutter.interrupted(why);
}

void FrameAssembler::skipped(std::size_t count, const std::vector<std::uint8_t>& first)
{
    log.entry(direction,
        std::to_string(count) + " bytes before the frame, skipped: " + hexBytes(first)
            + (count > first.size() ? " ..." : ""));
}

void FrameAssembler::frame(const recordings::CutFrame& frame)
{
    char checksumText[64];
    std::snprintf(checksumText, sizeof checksumText, "checksum %08X (%s)", frame.checksum,
        frame.checksumMatches() ? "matches" : "DOES NOT MATCH");
    log.entry(direction,
        "frame: text " + std::to_string(frame.text.size()) + " bytes, payload "
            + std::to_string(frame.payloadSeen) + " bytes, " + checksumText,
        describeText(frame.text) + describePayload(frame));
}

void FrameAssembler::overlongText()
{
    log.entry(direction,
        "over " + std::to_string(recordings::MaxFrameText)
            + " bytes of text without a terminator; not a frame");
}

void FrameAssembler::interrupted(recordings::CutStage stage, const recordings::CutFrame& sofar,
    std::size_t skippedCount, const std::vector<std::uint8_t>& skippedBytes, const std::string& why)
{
    std::string headline;
    switch (stage) {
    case recordings::CutStage::BeforeText:
        if (skippedCount == 0) {
            log.entry(direction, "nothing transferred: " + why);
            return;
        }
        headline = std::to_string(skippedCount) + " bytes that begin no frame: " + hexBytes(skippedBytes);
        break;
    case recordings::CutStage::Text:
        headline
            = "incomplete frame: " + std::to_string(sofar.text.size()) + " bytes of text and no terminator";
        break;
    case recordings::CutStage::Payload:
        headline = "incomplete frame: payload " + std::to_string(sofar.payloadSeen) + " of "
            + std::to_string(sofar.payloadExpected) + " bytes";
        break;
    case recordings::CutStage::Checksum:
        headline = "incomplete frame: " + std::to_string(sofar.checksumSeen) + " of 4 checksum bytes";
        break;
    }
    log.entry(direction, headline + "; " + why,
        stage == recordings::CutStage::BeforeText ? std::string() : describeText(sofar.text));
}
