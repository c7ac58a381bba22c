#include "envelope.h"

#include "progress_meter.h"
#include "session.h"

#include <algorithm>

#include <chrono>
#include <string>
#include <utility>

namespace Kestrum {

namespace {

std::function<std::int64_t()>& clockOverride()
{
    static std::function<std::int64_t()> clock;
    return clock;
}

pugi::xml_node firstChildOrAppend(pugi::xml_node parent, const char* name)
{
    pugi::xml_node child = parent.child(name);
    return child ? child : parent.append_child(name);
}

bool readByte(Session& session, char& byte)
{
    return session.read(&byte, 1);
}

void appendBytes(std::vector<std::uint8_t>& out, const std::uint8_t* data, std::size_t size)
{
    out.insert(out.end(), data, data + size);
}

std::array<std::uint8_t, 4> littleEndian(std::uint32_t value)
{
    return { static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
        static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24) };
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

void writeEnvelopeText(Command& command, std::size_t payloadSize, XmlVectorWriter& out)
{
    pugi::xml_document& doc = command.document;
    pugi::xml_node first = doc.first_child();
    if (!first || first.type() != pugi::node_declaration) {
        pugi::xml_node decl = doc.prepend_child(pugi::node_declaration);
        decl.append_attribute("version") = "1.0";
        decl.append_attribute("encoding") = "UTF-8";
    }

    pugi::xml_node prn = doc.child("prn");
    firstChildOrAppend(prn, "binary-size").text().set(std::to_string(payloadSize).c_str());
    const auto seconds = static_cast<std::int32_t>(envelopeTime());
    firstChildOrAppend(prn, "time").text().set(std::to_string(seconds).c_str());

    doc.save(out, "", pugi::format_raw, pugi::encoding_auto);
    out.bytes.push_back(0);
}

void writeEnvelope(Command& command, XmlVectorWriter& out, Crc32& crc)
{
    const auto& payload = command.outgoingPayload();
    writeEnvelopeText(command, payload.size(), out);
    crc.update(out.bytes.data(), out.bytes.size());
    crc.update(payload.data(), payload.size());
}

bool send(Session& session, Command& command)
{
    Crc32 crc;
    crc.reset();
    XmlVectorWriter writer;
    writeEnvelope(command, writer, crc);

    if (!session.setWriteTimeout(command.writeTimeoutMs))
        return false;
    if (!session.write(
            reinterpret_cast<const char*>(writer.bytes.data()), static_cast<int>(writer.bytes.size())))
        return false;
    const auto& payload = command.outgoingPayload();
    if (!writeObserved(session, payload.data(), payload.size(), command.progress))
        return false;
    const auto checksum = littleEndian(crc.value());
    return session.write(reinterpret_cast<const char*>(checksum.data()), 4);
}

bool receive(Session& session, Command& command, const FrameLimits& limits)
{
    command.dropBorrowedPayload();
    Crc32 crc;
    crc.reset();
    std::string text;
    text.reserve(limits.maxText);

    if (!session.setReadTimeout(command.readTimeoutMs))
        return false;

    char byte = 0;
    do {
        if (!readByte(session, byte))
            return false;
    } while (byte != '<');
    text.push_back(byte);
    crc.update(&byte, 1);

    for (;;) {
        if (!readByte(session, byte))
            return false;
        crc.update(&byte, 1);
        if (byte == 0)
            break;
        if (text.size() > limits.maxText - 1)
            return false;
        text.push_back(byte);
    }

    command.document.reset();
    const pugi::xml_parse_result parsed
        = command.document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_auto);
    if (!parsed)
        return false;

    const unsigned long long size = command.document.child("prn").child("binary-size").text().as_ullong(0);
    if (size > limits.maxPayload)
        return false;

    command.payload.resize(static_cast<std::size_t>(size));
    ProgressMeter meter(command.progress, size);
    for (std::size_t done = 0; done < size;) {
        const std::size_t block = std::min<std::size_t>(ProgressBlockBytes, size - done);
        char* at = reinterpret_cast<char*>(command.payload.data() + done);
        if (!session.read(at, static_cast<int>(block)))
            return false;
        crc.update(at, block);
        done += block;
        meter.advance(done);
    }

    std::array<std::uint8_t, 4> trailer {};
    if (!session.read(reinterpret_cast<char*>(trailer.data()), 4))
        return false;
    const std::uint32_t received = std::uint32_t(trailer[0]) | std::uint32_t(trailer[1]) << 8
        | std::uint32_t(trailer[2]) << 16 | std::uint32_t(trailer[3]) << 24;
    return received == crc.value();
}

bool writeObserved(
    Session& session, const std::uint8_t* data, std::size_t size, const TransferProgress* progress)
{
    ProgressMeter meter(progress, size);
    for (std::size_t done = 0; done < size;) {
        const std::size_t block = std::min(ProgressBlockBytes, size - done);
        if (!session.write(reinterpret_cast<const char*>(data + done), static_cast<int>(block)))
            return false;
        done += block;
        meter.advance(done);
    }
    return true;
}

bool transact(Session& session, Command& command)
{
    if (!send(session, command))
        return false;
    return receive(session, command);
}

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
    return command.document.child("prn").child("error").text().get();
}

} // namespace Kestrum
