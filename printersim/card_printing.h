// Printing a decoded card job: every side of every copy becomes a PNG file in
// the printer's output folder.
#pragma once

#include "card_job.h"
#include "glintmark_slots.h"
#include "refusal.h"

#include <string>
#include <vector>

namespace printersim {

struct PrintedCards {
    int cards = 0; // cards that passed through the printer
    std::vector<std::string> files; // PNG files written, in order
};

// Cards are numbered from `firstCardNumber`. A job naming a Glintmark slot
// outside 1..`slotCount` is refused before anything is printed; an empty slot
// prints no watermark.
RefusalOr printCards(const CardJob& job, const std::string& outputDir, int firstCardNumber,
    const GlintmarkSlots& glintmarks, int slotCount, PrintedCards& printed);

} // namespace printersim
