/*
 * Keeps Glintmark pictures as the raw bytes received, keyed by slot number. Storing and previewing
 * both resolve the slot through one shared check against the current slot count, so neither
 * touches the map for a slot outside 1 to that count. Decoding serves as the test on storing and
 * is repeated when a picture is needed.
 */
#include "glintmark_slots.h"

#include "glintmark_image.h"
#include "refusal.h"
#include "strict_decimal.h"

namespace printersim {

namespace {

constexpr int MaxSlotCount = 1000;

// The slot named by the request, or 0 and a refusal in `refusal`.
int requestedSlot(pugi::xml_node request, int slotCount, RefusalOr& refusal)
{
    const std::string text = request.child("slot").text().get();
    const auto slot = parseDecimalInRange(text, 1, slotCount);
    if (!slot) {
        refusal = makeRefusal(DataRefusalCode::GlintmarkSlotMissing, "Glintmark slot not available",
            "The printer has Glintmark slots 1 to " + std::to_string(slotCount) + "; slot \"" + text
                + "\" does not exist. Choose a slot in that range.");
        return 0;
    }
    return *slot;
}

} // namespace

int glintmarkSlotCount(const std::string& settingText)
{
    // Text the parser turns down, such as a number above MaxSlotCount, gives no slots instead of a
    // capped count.
    return parseDecimalInRange(settingText, 0, MaxSlotCount).value_or(0);
}

RefusalOr storeGlintmark(
    GlintmarkSlots& glintmarks, int slotCount, pugi::xml_node request, const std::vector<std::uint8_t>& image)
{
    RefusalOr refusal;
    const int slot = requestedSlot(request, slotCount, refusal);
    if (!slot)
        return refusal;
    std::string reason;
    // Decoded only to prove the image readable; a refusal here leaves the slot's earlier picture
    // in place.
    if (decodeWatermark(image, &reason).isNull())
        return makeRefusal(DataRefusalCode::GlintmarkImageRefused, "Glintmark image refused",
            reason + " Glintmark slots hold JFIF pictures only.");
    glintmarks[slot] = image;
    return std::nullopt;
}

RefusalOr previewGlintmark(
    const GlintmarkSlots& glintmarks, int slotCount, pugi::xml_node request, std::vector<std::uint8_t>& png)
{
    RefusalOr refusal;
    const int slot = requestedSlot(request, slotCount, refusal);
    if (!slot)
        return refusal;
    const auto stored = glintmarks.find(slot);
    png = watermarkPreviewPng(stored == glintmarks.end() ? std::vector<std::uint8_t>() : stored->second);
    return std::nullopt;
}

QImage glintmarkPicture(const GlintmarkSlots& glintmarks, int slot)
{
    const auto stored = glintmarks.find(slot);
    return stored == glintmarks.end() ? QImage() : decodeWatermark(stored->second);
}

} // namespace printersim
