// Decoding a card print job (`card` element and payload) into the cards the
// simulated printer prints. The plane layout and option keys are those of
// docs/print-job-planes.md; a job whose sizes do not add up to its payload is
// refused as a whole, the way a printer refuses a job it cannot lay out.
#pragma once

#include <pugixml.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace printersim {

using OptionMap = std::map<std::string, std::string>;

// Image sizes beyond any card this family prints; they keep size arithmetic small.
constexpr int MaxImageDimension = 4096;
constexpr int MaxCopies = 999;

struct PanelPlane {
    char name = 0; // 'y', 'm', 'c', 'k' or 'o'
    OptionMap options;
    int width = 0;
    int height = 0;
    int resolution = 300;
    std::vector<std::uint8_t> bytes; // empty for the overcoat

    // Bytes the plane takes in the payload for its size.
    std::size_t planeBytes() const;
};

struct CardSideJob {
    int side = 0;
    std::vector<PanelPlane> panels; // in the order the job lists them
    std::optional<OptionMap> glintcodeOptions;
    int glintmarkSlot = 0; // 0: no watermark on this side

    const PanelPlane* panel(char name) const;
};

struct CardJob {
    OptionMap cardOptions;
    int imageWidth = 0;
    int imageHeight = 0;
    int copies = 1;
    std::vector<CardSideJob> sides;
    bool encodesStripe = false; // mag-options present: the stripe is written (blank tracks included)
    OptionMap magOptions;
    std::array<std::vector<bool>, 3> tracks;
};

struct CardJobResult {
    std::optional<CardJob> job;
    std::string error; // why the job was refused, when job is empty
};

CardJobResult decodeCardJob(pugi::xml_node card, const std::vector<std::uint8_t>& payload);

} // namespace printersim
