/*
 * Turns a Command into a frame on a Session and reads the reply back into the same Command.
 * Sending writes text, payload and checksum under one deadline; receiving waits for a first byte,
 * skips noise, parses the text, learns the payload size from it and compares the checksum last.
 * One Crc32 runs through text, terminator and payload in wire order, so each step must feed it
 * exactly the bytes it writes or consumes. A reply replaces the document, the elements text and
 * the payload, so the request is gone afterwards.
 */
#include "envelope.h"

#include "background_checksum.h"
#include "progress_meter.h"
#include "session.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace Kestrum {

namespace {

// The static is built on first use, so it does not depend on initialisation order between source
// files. Returning a reference lets setEnvelopeClock replace the same object that envelopeTime
// calls.
std::function<std::int64_t()>& clockOverride()
{
    static std::function<std::int64_t()> clock;
    return clock;
}

// Reusing an existing child keeps a document that is serialised twice from carrying the field
// twice.
pugi::xml_node firstChildOrAppend(pugi::xml_node parent, const char* name)
{
    pugi::xml_node child = parent.child(name);
    return child ? child : parent.append_child(name);
}

void appendBytes(std::vector<std::uint8_t>& out, const std::uint8_t* data, std::size_t size)
{
    out.insert(out.end(), data, data + size);
}

// Lowest byte first: 0x04C11DB7 becomes B7 1D C1 04.
std::array<std::uint8_t, 4> littleEndian(std::uint32_t value)
{
    return { static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
        static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24) };
}

// The one deadline for all the writes of a request of size bytes.
Deadline requestDeadline(unsigned writeTimeoutMs, std::uint64_t size)
{
    // With a write timeout of 30000 ms, a request of 1 MiB gets 8000 ms more, 38000 ms in all.
    return deadlineAfter(writeTimeoutMs + floorTransferMs(size));
}

bool writeBlock(Session& session, const std::uint8_t* data, std::size_t size, Deadline deadline)
{
    const Session::Block block { data, size };
    return session.writeBlocksBy(&block, 1, deadline);
}

} // namespace

void XmlVectorWriter::write(const void* data, std::size_t size)
{
    appendBytes(bytes, static_cast<const std::uint8_t*>(data), size);
}

pugi::xml_node Command::root()
{
    pugi::xml_node prn = document.child("prn");
    return prn ? prn : document.append_child("prn");
}

void setEnvelopeClock(std::function<std::int64_t()> clock)
{
    clockOverride() = std::move(clock);
}

std::int64_t envelopeTime()
{
    if (clockOverride())
        return clockOverride()();
    return std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch())
        .count();
}

namespace {

// The envelope around elements written as text: what the document writer
// makes of a declaration and a prn holding them and the two envelope fields.
void writeElementsEnvelope(const std::string& elements, std::size_t payloadSize, XmlVectorWriter& out)
{
    const auto seconds = static_cast<std::int32_t>(envelopeTime());
    const auto append = [&out](std::string_view text) { out.write(text.data(), text.size()); };
    // The fixed markup takes 89 bytes and the terminator one. The 38 left hold the two numbers, at
    // most 20 and 11 characters, so an empty out is allocated only once.
    out.bytes.reserve(elements.size() + 128);
    append("<?xml version=\"1.0\" encoding=\"UTF-8\"?><prn>");
    // The elements go in unescaped, so they must already be well-formed XML.
    append(elements);
    append("<binary-size>");
    append(std::to_string(payloadSize));
    append("</binary-size><time>");
    append(std::to_string(seconds));
    append("</time></prn>");
    out.bytes.push_back(0);
}

} // namespace

void writeEnvelopeText(Command& command, std::size_t payloadSize, XmlVectorWriter& out)
{
    if (!command.elementsText.empty()) {
        writeElementsEnvelope(command.elementsText, payloadSize, out);
        return;
    }
    pugi::xml_document& doc = command.document;
    pugi::xml_node first = doc.first_child();
    // A declaration has to be the first node, and the check keeps a second serialisation from
    // adding another.
    if (!first || first.type() != pugi::node_declaration) {
        pugi::xml_node decl = doc.prepend_child(pugi::node_declaration);
        decl.append_attribute("version") = "1.0";
        decl.append_attribute("encoding") = "UTF-8";
    }

    // Command::root must have created prn by now: on a null node pugixml ignores the appends and
    // sets below, and both fields would be absent.
    pugi::xml_node prn = doc.child("prn");
    firstChildOrAppend(prn, "binary-size").text().set(std::to_string(payloadSize).c_str());
    const auto seconds = static_cast<std::int32_t>(envelopeTime());
    firstChildOrAppend(prn, "time").text().set(std::to_string(seconds).c_str());

    // Raw format adds no indentation or line breaks. The terminator pushed afterwards belongs to
    // the text bytes, so the checksum covers it.
    doc.save(out, "", pugi::format_raw, pugi::encoding_auto);
    out.bytes.push_back(0);
}

// Only the text goes into out, while crc takes in text and payload. crc is not reset here, so the
// caller must pass it fresh.
void writeEnvelope(Command& command, XmlVectorWriter& out, Crc32& crc)
{
    const auto& payload = command.outgoingPayload();
    writeEnvelopeText(command, payload.size(), out);
    crc.update(out.bytes.data(), out.bytes.size());
    crc.update(payload.data(), payload.size());
}

bool send(Session& session, Command& command)
{
    XmlVectorWriter text;
    const auto& payload = command.outgoingPayload();
    writeEnvelopeText(command, payload.size(), text);
    if (!session.setWriteTimeout(command.writeTimeoutMs))
        return false;
    // The 4 is the checksum. The clock starts after the text is built, so serialising does not use
    // up writing time.
    const Deadline deadline = requestDeadline(command.writeTimeoutMs, text.bytes.size() + payload.size() + 4);

    Crc32 crc;
    crc.update(text.bytes.data(), text.bytes.size());
    ProgressMeter meter(command.progress, payload.size());
    // An empty payload also takes this path, so the block loop further down has at least one block
    // to carry the checksum.
    if (payload.size() <= OneWriteFrameBytes) {
        crc.update(payload.data(), payload.size());
        const auto checksum = littleEndian(crc.value());
        const Session::Block frame[] = { { text.bytes.data(), text.bytes.size() },
            { payload.data(), payload.size() }, { checksum.data(), checksum.size() } };
        if (!session.writeBlocksBy(frame, 3, deadline))
            return false;
        meter.advance(payload.size());
        return true;
    }

    // The checksum is taken block by block just before each block is written,
    // while its bytes are still in the cache, rather than in a pass of its own
    // over the whole payload before the first byte leaves. A large payload's
    // is taken on a second thread while the blocks go out.
    std::optional<BackgroundChecksum> background;
    // The background checksum continues from crc, so it may only be created once the text has been
    // added above.
    if (payload.size() >= BackgroundChecksum::MinimumBytes)
        background.emplace(crc, payload.data(), payload.size());
    if (!writeBlock(session, text.bytes.data(), text.bytes.size(), deadline))
        return false;
    for (std::size_t done = 0; done < payload.size();) {
        const std::size_t size = std::min(ProgressBlockBytes, payload.size() - done);
        const std::uint8_t* block = payload.data() + done;
        if (!background)
            crc.update(block, size);
        done += size;
        bool written;
        if (done < payload.size()) {
            written = writeBlock(session, block, size, deadline);
        } else {
            // The checksum is complete only once the last block is included, so it is fetched here
            // and leaves in the same write as that block.
            const auto checksum = littleEndian(background ? background->value() : crc.value());
            const Session::Block last[] = { { block, size }, { checksum.data(), checksum.size() } };
            written = session.writeBlocksBy(last, 2, deadline);
        }
        if (!written)
            return false;
        meter.advance(done);
    }
    return true;
}

namespace {

// Bytes before the text's '<' are dropped unchecked, up to MaxStrayBytes.
bool skipStrayBytes(Session& session, Deadline deadline)
{
    std::size_t skipped = 0;
    for (;;) {
        const std::string_view bytes = session.pending(deadline);
        if (bytes.empty())
            return false;
        const std::size_t start = bytes.find('<');
        // Without a '<' the whole view is noise. Otherwise only the bytes before it are: "xx<prn>"
        // gives 2, and the '<' stays in the session for readText.
        const std::size_t stray = start == std::string_view::npos ? bytes.size() : start;
        skipped += stray;
        // The count runs over all views, so noise arriving in small pieces meets the same limit.
        // Exactly MaxStrayBytes still pass.
        if (skipped > MaxStrayBytes)
            return false;
        session.take(stray);
        if (start != std::string_view::npos)
            return true;
    }
}

// The text from '<' up to its terminator, taken by blocks as they lie in the
// session; the checksum covers text and terminator.
bool readText(Session& session, Deadline deadline, std::size_t maxText, std::string& text, Crc32& crc)
{
    for (;;) {
        const std::string_view bytes = session.pending(deadline);
        if (bytes.empty())
            return false;
        const std::size_t end = bytes.find('\0');
        const std::size_t length = end == std::string_view::npos ? bytes.size() : end;
        // Checked before appending, so text never grows beyond maxText. The terminator does not
        // count towards it.
        if (text.size() + length > maxText)
            return false;
        text.append(bytes.data(), length);
        const std::size_t consumed = end == std::string_view::npos ? length : length + 1;
        crc.update(bytes.data(), consumed);
        // bytes looks into the session's own storage, so it is copied and checksummed before being
        // released. Payload bytes after the terminator stay in the session.
        session.take(consumed);
        if (end != std::string_view::npos)
            return true;
    }
}

// Room for the payload is made as it arrives, not as the text announces it: a
// reply that promises 100 MiB and sends nothing gets a first block, and the
// room doubles with what has come. Once a quarter of the promise has arrived
// the rest is believed: the copies made in growing add up to less than the
// payload, and the peak of old and new room together stays below it.
constexpr std::size_t FirstPayloadBlock = 64 * 1024;

// For 100 MiB announced, the room goes from 64 KiB by doubling to 32 MiB, which is past the
// quarter, and then straight to 100 MiB. While bytes are outstanding the result exceeds received,
// so the reading loop always advances.
std::size_t payloadRoom(std::size_t received, std::size_t announced)
{
    if (received >= announced / 4)
        return announced;
    return std::min(announced, std::max(FirstPayloadBlock, received * 2));
}

// On failure the payload holds what arrived followed by zeros, so its content must not be used.
bool readPayload(Session& session, Command& command, std::size_t size, Deadline deadline, Crc32& crc)
{
    std::vector<std::uint8_t>& payload = command.payload;
    payload.clear();
    ProgressMeter meter(command.progress, size);
    for (std::size_t done = 0; done < size;) {
        // True at the start, when both are 0, and whenever the room is full. Room never exceeds
        // size, so on success the vector ends at exactly size bytes.
        if (done == payload.size()) {
            const std::size_t room = payloadRoom(done, size);
            // Reserving first asks for just this room; resize alone may round the capacity up.
            payload.reserve(room);
            payload.resize(room);
        }
        const std::size_t block = std::min(ProgressBlockBytes, payload.size() - done);
        char* at = reinterpret_cast<char*>(payload.data() + done);
        if (!session.readBy(at, block, deadline))
            return false;
        crc.update(at, block);
        done += block;
        meter.advance(done);
    }
    return true;
}

} // namespace

bool receive(
    Session& session, Command& command, const FrameLimits& limits, std::string* receivedText, bool* answered)
{
    if (answered)
        *answered = false;
    command.dropBorrowedPayload();
    if (!session.setReadTimeout(command.readTimeoutMs))
        return false;

    // The printer may take its whole read timeout to begin answering.
    if (session.pending(deadlineAfter(command.readTimeoutMs)).empty())
        return false;
    // Noise counts as an answer too, even if it is refused just below.
    if (answered)
        *answered = true;
    const Deadline textDeadline = deadlineAfter(command.readTimeoutMs);
    if (!skipStrayBytes(session, textDeadline))
        return false;
    Crc32 crc;
    std::string text;
    // A caller with a large text limit still starts with a small buffer.
    text.reserve(std::min<std::size_t>(limits.maxText, MaxReplyText));
    if (!readText(session, textDeadline, limits.maxText, text, crc))
        return false;

    command.document.reset();
    // Left in place, the old elements would take precedence over the document at the next
    // serialisation.
    command.elementsText.clear();
    const pugi::xml_parse_result parsed
        = command.document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_auto);
    if (!parsed)
        return false;
    // load_buffer parsed a copy, so text can be moved away. The caller gets it even if the payload
    // or checksum fails later.
    if (receivedText)
        *receivedText = std::move(text);

    // A missing or non-numeric size reads as 0, and the checksum is then expected right after the
    // text.
    const unsigned long long size = command.document.child("prn").child("binary-size").text().as_ullong(0);
    if (size > limits.maxPayload)
        return false;

    // One deadline covers payload and checksum. At the default limits, 100 MiB plus 4 bytes gives
    // 7000 + 800001 ms.
    const Deadline payloadDeadline = deadlineAfter(command.readTimeoutMs + floorTransferMs(size + 4));
    if (!readPayload(session, command, static_cast<std::size_t>(size), payloadDeadline, crc))
        return false;

    std::array<std::uint8_t, 4> trailer {};
    if (!session.readBy(reinterpret_cast<char*>(trailer.data()), trailer.size(), payloadDeadline))
        return false;
    // Each byte is widened before shifting, because a promoted int would not hold a top byte of
    // 0x80 or more shifted by 24.
    const std::uint32_t received = std::uint32_t(trailer[0]) | std::uint32_t(trailer[1]) << 8
        | std::uint32_t(trailer[2]) << 16 | std::uint32_t(trailer[3]) << 24;
    // The document and payload are already filled at this point, so after false they hold an
    // unverified reply.
    return received == crc.value();
}

bool writeObserved(Session& session, const std::uint8_t* data, std::size_t size, unsigned writeTimeoutMs,
    const TransferProgress* progress)
{
    if (!session.setWriteTimeout(writeTimeoutMs))
        return false;
    const Deadline deadline = requestDeadline(writeTimeoutMs, size);
    ProgressMeter meter(progress, size);
    for (std::size_t done = 0; done < size;) {
        const std::size_t block = std::min(ProgressBlockBytes, size - done);
        if (!writeBlock(session, data + done, block, deadline))
            return false;
        done += block;
        meter.advance(done);
    }
    return true;
}

bool transact(Session& session, Command& command, bool* answered)
{
    // Cleared here as well, because a failed send returns before receive can do it.
    if (answered)
        *answered = false;
    if (!send(session, command))
        return false;
    return receive(session, command, FrameLimits {}, nullptr, answered);
}

// Existing content of out is kept, so frames can be appended one after another, each with its own
// checksum.
void appendFrame(Command& command, std::vector<std::uint8_t>& out)
{
    Crc32 crc;
    crc.reset();
    XmlVectorWriter writer;
    writeEnvelope(command, writer, crc);
    const auto& payload = command.outgoingPayload();
    out.reserve(out.size() + writer.bytes.size() + payload.size() + 4);
    appendBytes(out, writer.bytes.data(), writer.bytes.size());
    appendBytes(out, payload.data(), payload.size());
    const auto checksum = littleEndian(crc.value());
    appendBytes(out, checksum.data(), checksum.size());
}

std::string replyError(const Command& command)
{
    // Absent nodes yield null handles whose text is "", not a null pointer, so building the string
    // is valid without checks.
    return command.document.child("prn").child("error").text().get();
}

} // namespace Kestrum
