// The printer's Glintmark slots: numbered 1 to the slot count setting, each
// holding the JFIF picture last stored in it.
#pragma once

#include "refusal.h"

#include <QImage>

#include <pugixml.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace printersim {

using GlintmarkSlots = std::map<int, std::vector<std::uint8_t>>;

constexpr const char* WatermarkSlotsSetting = "operation-watermark-slots";

// The slot count from its setting text; 0 when the text is no number.
int glintmarkSlotCount(const std::string& settingText);

// `update-glintmark`: stores `image` in the slot its `slot` child names.
// Nothing is stored when it is refused.
RefusalOr storeGlintmark(GlintmarkSlots& glintmarks, int slotCount, pugi::xml_node request,
    const std::vector<std::uint8_t>& image);

// `get-glintmark-preview`: the slot's picture as PNG (white for an empty slot).
// `png` is left empty when it is refused.
RefusalOr previewGlintmark(
    const GlintmarkSlots& glintmarks, int slotCount, pugi::xml_node request, std::vector<std::uint8_t>& png);

// The decoded picture of a slot, null when the slot is empty.
QImage glintmarkPicture(const GlintmarkSlots& glintmarks, int slot);

} // namespace printersim
