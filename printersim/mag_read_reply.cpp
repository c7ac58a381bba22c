/*
 * Writes a card's tracks as XML entries and payload bytes in the same order, so a reader can walk
 * both together using num-bits.
 */
#include "mag_read_reply.h"

#include "mag_bits.h"

#include <string>

namespace printersim {

void writeMagReadResponse(const std::array<std::vector<bool>, 3>& tracks, pugi::xml_node replyPrn,
    std::vector<std::uint8_t>& payload)
{
    pugi::xml_node response = replyPrn.append_child("mag-read-response");
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        // Skipping keeps the numbering: with track 2 empty, the entries are 1 and 3.
        if (tracks[t].empty())
            continue;
        pugi::xml_node track = response.append_child("track-options");
        track.append_attribute("track") = std::to_string(t + 1).c_str();
        track.append_child("num-bits").text() = std::to_string(tracks[t].size()).c_str();
        appendPackedTrack(tracks[t], payload);
    }
}

} // namespace printersim
