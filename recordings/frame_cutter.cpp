#include "frame_cutter.h"

#include <veracomms/veracomms.h>

#include <pugixml.hpp>

#include <algorithm>

namespace recordings {

namespace {

constexpr std::size_t SkippedBytesKept = 32;

} // namespace

FrameCutter::FrameCutter(FrameListener& listener, std::size_t keptPayload)
    : listener(listener)
    , keptPayload(keptPayload)
{
}

void FrameCutter::close()
{
    if (stage != CutStage::BeforeText || skippedCount > 0)
        interrupted("the session closed");
}

void FrameCutter::feed(const std::uint8_t* bytes, std::size_t count)
{
    std::size_t used = 0;
    while (used < count) {
        if (stage == CutStage::Payload) {
            const std::size_t take = std::min(count - used, current.payloadExpected - current.payloadSeen);
            current.frameCrc = Kestrum::crc32(bytes + used, take, current.frameCrc);
            current.payloadCrc = Kestrum::crc32(bytes + used, take, current.payloadCrc);
            const std::size_t keep = std::min(take, keptPayload - std::min(keptPayload, current.payloadSeen));
            current.payloadStart.insert(current.payloadStart.end(), bytes + used, bytes + used + keep);
            current.payloadSeen += take;
            used += take;
            if (current.payloadSeen == current.payloadExpected)
                stage = CutStage::Checksum;
        } else {
            feedByte(bytes[used++]);
        }
    }
}

void FrameCutter::feedByte(std::uint8_t byte)
{
    switch (stage) {
    case CutStage::BeforeText:
        if (byte != '<') {
            if (skipped.size() < SkippedBytesKept)
                skipped.push_back(byte);
            ++skippedCount;
            return;
        }
        if (skippedCount > 0) {
            listener.skipped(skippedCount, skipped);
            skipped.clear();
            skippedCount = 0;
        }
        stage = CutStage::Text;
        current.text.assign(1, '<');
        current.frameCrc = Kestrum::crc32(&byte, 1);
        return;
    case CutStage::Text:
        current.frameCrc = Kestrum::crc32(&byte, 1, current.frameCrc);
        if (byte == 0) {
            startPayload();
            return;
        }
        current.text += static_cast<char>(byte);
        if (current.text.size() > MaxFrameText) {
            listener.overlongText();
            reset();
        }
        return;
    case CutStage::Checksum:
        current.checksum |= std::uint32_t(byte) << (8 * current.checksumSeen);
        if (++current.checksumSeen == 4) {
            listener.frame(current);
            reset();
        }
        return;
    case CutStage::Payload:
        return; // fed in blocks by feed()
    }
}

void FrameCutter::startPayload()
{
    pugi::xml_document document;
    if (document.load_string(current.text.c_str()))
        current.payloadExpected = document.child("prn").child("binary-size").text().as_ullong(0);
    stage = current.payloadExpected > 0 ? CutStage::Payload : CutStage::Checksum;
}

void FrameCutter::interrupted(const std::string& why)
{
    listener.interrupted(stage, current, skippedCount, skipped, why);
    reset();
}

void FrameCutter::reset()
{
    stage = CutStage::BeforeText;
    skipped.clear();
    skippedCount = 0;
    current = CutFrame();
}

std::string failedTransferReason(bool sending, std::size_t size)
{
    if (sending)
        return "a write of " + std::to_string(size) + " bytes failed";
    if (size == 0)
        return "no bytes arrived in time, or the connection closed";
    return "a read of " + std::to_string(size) + " bytes did not complete in time, or the connection closed";
}

} // namespace recordings
