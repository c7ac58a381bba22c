// The card print job: one frame that describes a card (options per card, side,
// panel, watermark and magnetic track) with the panel planes and track bits as
// its payload. printCard writes it without waiting for an answer;
// printCardToMem lays the same frame into a caller's buffer.
#include "command_course.h"
#include "track_bits.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace Kestrum {

namespace {

// Slots 0 to 4 are the only panels with a name; slots 5 and 6 carry nothing.
constexpr std::array<const char*, 5> PanelNames = { "y", "m", "c", "k", "o" };

// A built job. The payload is kept as a list of pieces so that each caller
// copies the (possibly large) planes exactly once, into wherever the frame goes.
struct CardJob {
    Command command;
    std::vector<const std::vector<std::uint8_t>*> pieces; // caller's planes and the packed tracks
    std::array<std::vector<std::uint8_t>, 3> packedTracks;
    std::size_t payloadSize = 0;

    void addPiece(const std::vector<std::uint8_t>& bytes)
    {
        if (bytes.empty())
            return;
        pieces.push_back(&bytes);
        payloadSize += bytes.size();
    }
};

void addSide(pugi::xml_node card, int side, const SideOptions& options, const ImageData& images, CardJob& job)
{
    pugi::xml_node sideNode = card.append_child("side-options");
    sideNode.append_attribute("side") = std::to_string(side).c_str();
    for (std::size_t slot = 0; slot < PanelNames.size(); ++slot) {
        const KeyValStore* panel = options.panelOptions[slot];
        if (!panel)
            continue;
        pugi::xml_node panelNode = sideNode.append_child("panel-options");
        panelNode.append_attribute("panel") = PanelNames[slot];
        appendKeyValChildren(panelNode, *panel);
        // The overcoat is laid down whole; it has no image of its own.
        if (slot != PanelO)
            job.addPiece(images.planes[side][slot]);
    }
    if (options.panelOptions[PanelO] && options.glintcodeOptions)
        appendKeyValChildren(sideNode.append_child("glintcode-options"), *options.glintcodeOptions);
}

void buildCardJob(const PrintOptions& options, const ImageData& images, const MagData& mag, CardJob& job)
{
    pugi::xml_node card = job.command.root().append_child("card");
    appendKeyValChildren(card.append_child("card-options"), options.cardOptions);
    for (int side = 0; side < 2; ++side)
        if (options.sides[side])
            addSide(card, side, *options.sides[side], images, job);

    if (!options.magOptions)
        return;
    pugi::xml_node magNode = card.append_child("mag-options");
    appendKeyValChildren(magNode, *options.magOptions);
    for (std::size_t t = 0; t < mag.tracks.size(); ++t) {
        const std::vector<bool>& bits = mag.tracks[t];
        if (bits.empty())
            continue;
        if (const KeyValStore* trackOptions = options.trackOptions[t]) {
            pugi::xml_node trackNode = magNode.append_child("track-options");
            trackNode.append_attribute("track") = std::to_string(t + 1).c_str();
            appendKeyValChildren(trackNode, *trackOptions);
            appendTextChild(trackNode, "num-bits", std::to_string(bits.size()));
        }
        job.packedTracks[t] = packTrackBits(bits);
        job.addPiece(job.packedTracks[t]);
    }
}

void appendBytes(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// Room for `extra` more bytes. Grows geometrically so that a caller collecting
// many jobs in one buffer does not copy everything it holds on every call.
void reserveForAppend(std::vector<std::uint8_t>& out, std::size_t extra)
{
    const std::size_t needed = out.size() + extra;
    if (needed > out.capacity())
        out.reserve(std::max(needed, out.capacity() * 2));
}

} // namespace

bool Printer::printCard(const PrintOptions& options, const ImageData& images, const MagData& mag)
{
    if (!state)
        return false;
    CardJob job;
    buildCardJob(options, images, mag, job);
    job.command.payload.reserve(job.payloadSize);
    for (const auto* piece : job.pieces)
        appendBytes(job.command.payload, *piece);
    job.command.progress = state->observer();
    return state->send(job.command);
}

bool Printer::printCardToMem(
    const PrintOptions& options, const ImageData& images, const MagData& mag, std::vector<std::uint8_t>& out)
{
    if (!state)
        return false;
    CardJob job;
    buildCardJob(options, images, mag, job);

    XmlVectorWriter text;
    writeEnvelopeText(job.command, job.payloadSize, text);
    reserveForAppend(out, text.bytes.size() + job.payloadSize + 4);

    Crc32 crc;
    appendBytes(out, text.bytes);
    crc.update(text.bytes.data(), text.bytes.size());
    // Each plane is checksummed in the same pass that copies it.
    std::size_t at = out.size();
    out.resize(at + job.payloadSize);
    for (const auto* piece : job.pieces) {
        crc.copy(out.data() + at, piece->data(), piece->size());
        at += piece->size();
    }
    const std::uint32_t checksum = crc.value();
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(checksum >> shift));
    return true;
}

} // namespace Kestrum
