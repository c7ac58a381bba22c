// The answer to a magnetic read: the tracks of the card in the encoder.
#pragma once

#include <pugixml.hpp>

#include <array>
#include <cstdint>
#include <vector>

namespace printersim {

// Appends `mag-read-response` to `replyPrn` with a `track-options track="t"`
// holding `num-bits` for every track that holds bits, in track order, and the
// packed bits of those tracks to `payload`, each track from a byte boundary.
void writeMagReadResponse(const std::array<std::vector<bool>, 3>& tracks, pugi::xml_node replyPrn,
    std::vector<std::uint8_t>& payload);

} // namespace printersim
