#include "frame_assembler.h"

#include "output.h"
#include "secret_masking.h"
#include "trace_log.h"

#include <veracomms/veracomms.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace {

// Kept of each payload for the trace; the rest is only counted.
constexpr std::size_t PayloadPreviewBytes = 32;
// A text this long without its terminator is no frame; the trace says so and
// looks for the next one instead of holding the stream in memory.
constexpr std::size_t MaxTracedText = 1 << 20;

std::string hexBytes(const std::vector<std::uint8_t>& bytes)
{
    std::string hex;
    for (const std::uint8_t byte : bytes) {
        char pair[4];
        std::snprintf(pair, sizeof pair, "%s%02X", hex.empty() ? "" : " ", byte);
        hex += pair;
    }
    return hex;
}

} // namespace

FrameAssembler::FrameAssembler(TraceLog& log, const char* direction)
    : log(log)
    , direction(direction)
{
}

FrameAssembler::~FrameAssembler()
{
    close();
}

void FrameAssembler::close()
{
    if (stage != Stage::BeforeText || skippedCount > 0)
        interrupted("the session closed");
}

void FrameAssembler::feed(const char* data, std::size_t count)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
    std::size_t used = 0;
    while (used < count) {
        if (stage == Stage::Payload) {
            const std::size_t take = std::min(count - used, payloadExpected - payloadSeen);
            crc = Kestrum::crc32(bytes + used, take, crc);
            const std::size_t keep
                = std::min(take, PayloadPreviewBytes - std::min(PayloadPreviewBytes, payloadSeen));
            payloadStart.insert(payloadStart.end(), bytes + used, bytes + used + keep);
            payloadSeen += take;
            used += take;
            if (payloadSeen == payloadExpected)
                stage = Stage::Checksum;
        } else {
            feedByte(bytes[used++]);
        }
    }
}

void FrameAssembler::feedByte(std::uint8_t byte)
{
    switch (stage) {
    case Stage::BeforeText:
        if (byte != '<') {
            if (skipped.size() < PayloadPreviewBytes)
                skipped.push_back(byte);
            ++skippedCount;
            return;
        }
        if (skippedCount > 0) {
            log.entry(direction,
                std::to_string(skippedCount) + " bytes before the frame, skipped: " + hexBytes(skipped)
                    + (skippedCount > skipped.size() ? " ..." : ""));
            skipped.clear();
            skippedCount = 0;
        }
        stage = Stage::Text;
        text.assign(1, '<');
        crc = Kestrum::crc32(&byte, 1);
        return;
    case Stage::Text:
        crc = Kestrum::crc32(&byte, 1, crc);
        if (byte == 0) {
            startPayload();
            return;
        }
        text += static_cast<char>(byte);
        if (text.size() > MaxTracedText) {
            log.entry(direction,
                "over " + std::to_string(MaxTracedText) + " bytes of text without a terminator; not a frame");
            reset();
        }
        return;
    case Stage::Checksum:
        checksum[checksumSeen++] = byte;
        if (checksumSeen == 4)
            finishFrame();
        return;
    case Stage::Payload:
        return; // fed in blocks by feed()
    }
}

void FrameAssembler::startPayload()
{
    pugi::xml_document document;
    if (document.load_string(text.c_str()))
        payloadExpected = document.child("prn").child("binary-size").text().as_ullong(0);
    payloadSeen = 0;
    payloadStart.clear();
    stage = payloadExpected > 0 ? Stage::Payload : Stage::Checksum;
}

void FrameAssembler::finishFrame()
{
    const std::uint32_t received = std::uint32_t(checksum[0]) | std::uint32_t(checksum[1]) << 8
        | std::uint32_t(checksum[2]) << 16 | std::uint32_t(checksum[3]) << 24;
    char checksumText[64];
    std::snprintf(checksumText, sizeof checksumText, "checksum %08X (%s)", received,
        received == crc ? "matches" : "DOES NOT MATCH");
    log.entry(direction,
        "frame: text " + std::to_string(text.size()) + " bytes, payload " + std::to_string(payloadSeen)
            + " bytes, " + checksumText,
        describeText() + describePayload());
    reset();
}

void FrameAssembler::interrupted(const std::string& why)
{
    std::string headline;
    switch (stage) {
    case Stage::BeforeText:
        if (skippedCount == 0) {
            log.entry(direction, "nothing transferred: " + why);
            return;
        }
        headline = std::to_string(skippedCount) + " bytes that begin no frame: " + hexBytes(skipped);
        break;
    case Stage::Text:
        headline = "incomplete frame: " + std::to_string(text.size()) + " bytes of text and no terminator";
        break;
    case Stage::Payload:
        headline = "incomplete frame: payload " + std::to_string(payloadSeen) + " of "
            + std::to_string(payloadExpected) + " bytes";
        break;
    case Stage::Checksum:
        headline = "incomplete frame: " + std::to_string(checksumSeen) + " of 4 checksum bytes";
        break;
    }
    log.entry(direction, headline + "; " + why, stage == Stage::BeforeText ? std::string() : describeText());
    reset();
}

void FrameAssembler::reset()
{
    stage = Stage::BeforeText;
    skipped.clear();
    skippedCount = 0;
    text.clear();
    payloadExpected = 0;
    payloadSeen = 0;
    payloadStart.clear();
    checksumSeen = 0;
}

std::string FrameAssembler::describeText() const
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

std::string FrameAssembler::describePayload() const
{
    if (payloadSeen == 0)
        return {};
    return "payload: " + hexBytes(payloadStart) + (payloadSeen > payloadStart.size() ? " ..." : "") + "\n";
}
