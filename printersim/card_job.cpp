/*
 * Decodes a card job whose XML describes image planes and magnetic tracks, and whose payload holds
 * their bytes back to back. Decoder first sorts the XML elements, then reads the card options, the
 * sides and the magnetic options, and compares the described sizes with the payload before cutting
 * it up. The first step that fails records its sentence and stops the rest, so a result is filled
 * with either the job or the error.
 */
#include "card_job.h"

#include "mag_bits.h"
#include "strict_decimal.h"

#include <cstring>

namespace printersim {

// The plane's share of the payload: a byte per pixel for y, m and c, a bit per pixel for k with
// each row filled up to whole bytes. At 10 x 2 pixels, y takes 20 bytes and k takes (10 + 7) / 8 *
// 2 = 4. The overcoat o falls to the default and takes none.
std::size_t PanelPlane::planeBytes() const
{
    const std::size_t rows = std::size_t(height);
    switch (name) {
    case 'y':
    case 'm':
    case 'c':
        return std::size_t(width) * rows;
    case 'k':
        return (std::size_t(width) + 7) / 8 * rows;
    default:
        return 0;
    }
}

// Points into panels, or is null when the side lacks the panel. The decoder uses it to catch a
// panel listed twice and to require the overcoat.
const PanelPlane* CardSideJob::panel(char name) const
{
    for (const PanelPlane& plane : panels) {
        if (plane.name == name)
            return &plane;
    }
    return nullptr;
}

namespace {

// Text and comments between the elements are skipped, and a name given twice keeps its last value.
// An empty node has no children and gives an empty map.
OptionMap childOptions(pugi::xml_node node)
{
    OptionMap options;
    for (pugi::xml_node child : node.children()) {
        if (child.type() == pugi::node_element)
            options[child.name()] = child.text().get();
    }
    return options;
}

// The value of an option, empty when the job does not give it.
std::string optionText(const OptionMap& options, const std::string& key)
{
    const auto found = options.find(key);
    return found == options.end() ? std::string() : found->second;
}

bool isElement(pugi::xml_node node, const char* name)
{
    return node.type() == pugi::node_element && std::strcmp(node.name(), name) == 0;
}

// Compares the whole text, so "yk" is no panel. pugixml reads a missing attribute as an empty
// string, which ends in 0 like an unknown name.
char panelName(const char* attribute)
{
    const std::string name = attribute;
    if (name == "y" || name == "m" || name == "c" || name == "k" || name == "o")
        return name[0];
    return 0;
}

class Decoder {
public:
    Decoder(pugi::xml_node card, const std::vector<std::uint8_t>& payload)
        : card(card)
        , payload(payload)
    {
    }

    // Meant for one call per Decoder, since it moves the job or the error out. The order of the
    // steps counts: readSides measures planes against the image size that readCardOptions stores,
    // and sizesMatchPayload needs the planes and tracks read before it.
    CardJobResult run()
    {
        CardJobResult result;
        if (collect() && readCardOptions() && readSides() && readMagOptions() && sizesMatchPayload()) {
            slicePayload();
            result.job = std::move(job);
        } else {
            result.error = std::move(error);
        }
        return result;
    }

private:
    // The result is false in every case, so a step can record its reason and stop in one return
    // statement.
    bool fail(std::string text)
    {
        error = std::move(text);
        return false;
    }

    // Only sorts the nodes and reads none of their options. The elements may therefore come in any
    // order, although the sides depend on the card options.
    bool collect()
    {
        for (pugi::xml_node child : card.children()) {
            if (child.type() != pugi::node_element)
                continue;
            if (isElement(child, "card-options")) {
                if (cardOptionsNode)
                    return fail("The job holds more than one card-options element.");
                cardOptionsNode = child;
            } else if (isElement(child, "side-options")) {
                sideNodes.push_back(child);
            } else if (isElement(child, "mag-options")) {
                if (magOptionsNode)
                    return fail("The job holds more than one mag-options element.");
                magOptionsNode = child;
            } else {
                return fail(std::string("The job holds an unknown element ") + child.name() + ".");
            }
        }
        return true;
    }

    bool readCardOptions()
    {
        job.cardOptions = childOptions(cardOptionsNode);
        const auto copies = job.cardOptions.find("copies");
        // Without the option, job.copies keeps its initial value.
        if (copies != job.cardOptions.end()) {
            const auto value = parseDecimalInRange(copies->second, 1, MaxCopies);
            if (!value)
                return fail(
                    "The card option copies must be a number from 1 to " + std::to_string(MaxCopies) + ".");
            job.copies = *value;
        }
        // A job that prints no side, such as one that only encodes the stripe, needs no image
        // size.
        if (sideNodes.empty())
            return true;
        const auto width
            = parseDecimalInRange(optionText(job.cardOptions, "image-width"), 1, MaxImageDimension);
        const auto height
            = parseDecimalInRange(optionText(job.cardOptions, "image-height"), 1, MaxImageDimension);
        if (!width || !height)
            return fail(
                "The card options image-width and image-height must give the card image size in pixels "
                "(1 to "
                + std::to_string(MaxImageDimension) + ").");
        job.imageWidth = *width;
        job.imageHeight = *height;
        return true;
    }

    bool readSides()
    {
        // Indexed by the side number, which the range 0 to 1 below keeps inside the array.
        bool seen[2] = { false, false };
        for (pugi::xml_node node : sideNodes) {
            const auto side = parseDecimalInRange(node.attribute("side").value(), 0, 1);
            if (!side)
                return fail("A side-options element has no side attribute 0 or 1.");
            if (seen[*side])
                return fail("Side " + std::to_string(*side) + " is described twice.");
            seen[*side] = true;
            CardSideJob sideJob;
            sideJob.side = *side;
            if (!readSide(node, sideJob))
                return false;
            job.sides.push_back(std::move(sideJob));
        }
        return true;
    }

    bool readSide(pugi::xml_node node, CardSideJob& sideJob)
    {
        const std::string where = "Side " + std::to_string(sideJob.side) + ": ";
        pugi::xml_node glintcode;
        for (pugi::xml_node child : node.children()) {
            if (child.type() != pugi::node_element)
                continue;
            if (isElement(child, "panel-options")) {
                PanelPlane plane;
                if (!readPanel(child, where, plane))
                    return false;
                // Checked before the plane is added; afterwards the lookup would find the new
                // plane itself.
                if (sideJob.panel(plane.name))
                    return fail(where + "panel " + plane.name + " is listed twice.");
                sideJob.panels.push_back(std::move(plane));
            } else if (isElement(child, "glintcode-options")) {
                if (glintcode)
                    return fail(where + "more than one glintcode-options element.");
                glintcode = child;
            } else {
                return fail(where + "unknown element " + child.name() + ".");
            }
        }
        // Judged after the loop, so the overcoat panel may also be listed after the
        // glintcode-options element.
        if (!glintcode)
            return true;
        if (!sideJob.panel('o'))
            return fail(where + "a Glintmark needs the overcoat panel o.");
        sideJob.glintcodeOptions = childOptions(glintcode);
        const auto slot = parseDecimalInRange(optionText(*sideJob.glintcodeOptions, "slot"), 1, 1 << 20);
        if (!slot)
            return fail(where + "the Glintmark slot must be a number from 1.");
        sideJob.glintmarkSlot = *slot;
        return true;
    }

    // Relies on job.imageWidth and job.imageHeight, which readCardOptions has set whenever there
    // is a side to read.
    bool readPanel(pugi::xml_node node, const std::string& where, PanelPlane& plane)
    {
        plane.name = panelName(node.attribute("panel").value());
        if (!plane.name)
            return fail(where + "a panel-options element names no panel y, m, c, k or o.");
        plane.options = childOptions(node);
        if (plane.name == 'o')
            return true; // the overcoat has no plane; its size options are informative only
        const std::string panel = where + "panel " + plane.name + ": ";
        const auto resolution = plane.options.find("resolution");
        if (resolution != plane.options.end()) {
            const auto value = parseStrictDecimal(resolution->second);
            if (!value || (*value != 300 && *value != 600))
                return fail(panel + "the resolution must be 300 or 600.");
            if (*value == 600 && plane.name != 'k')
                return fail(panel + "only the black panel k prints at 600 DPI.");
            plane.resolution = int(*value);
        }
        // The card image size counts pixels at 300 DPI, so a black plane at 600 DPI has scale 2:
        // an image of 1000 x 600 needs a plane of 2000 x 1200.
        const int scale = plane.resolution / 300;
        const auto width = parseStrictDecimal(optionText(plane.options, "width"));
        const auto height = parseStrictDecimal(optionText(plane.options, "height"));
        if (!width || !height)
            return fail(panel + "the options width and height must give the plane size in pixels.");
        // The size must match exactly. The product is formed in 64 bits, the type of the parsed
        // values.
        if (*width != std::int64_t(job.imageWidth) * scale
            || *height != std::int64_t(job.imageHeight) * scale)
            return fail(panel + "a plane of " + std::to_string(*width) + " x " + std::to_string(*height)
                + " pixels does not fit a card image of " + std::to_string(job.imageWidth) + " x "
                + std::to_string(job.imageHeight) + " at " + std::to_string(plane.resolution) + " DPI.");
        // The match above bounds both values by twice MaxImageDimension before they are narrowed
        // to int.
        plane.width = int(*width);
        plane.height = int(*height);
        return true;
    }

    bool readMagOptions()
    {
        if (!magOptionsNode)
            return true;
        // The element alone decides this, even when it is empty or describes no track.
        job.encodesStripe = true;
        for (pugi::xml_node child : magOptionsNode.children()) {
            if (child.type() != pugi::node_element)
                continue;
            if (isElement(child, "track-options")) {
                if (!readTrackOptions(child))
                    return false;
            } else {
                // Any other child is kept as an option without being refused; only coercivity and
                // format have their values checked, and only when they are given.
                job.magOptions[child.name()] = child.text().get();
            }
        }
        const auto coercivity = job.magOptions.find("coercivity");
        if (coercivity != job.magOptions.end() && coercivity->second != "high" && coercivity->second != "mid"
            && coercivity->second != "low")
            return fail("The magnetic coercivity must be high, mid or low.");
        const auto format = job.magOptions.find("format");
        if (format != job.magOptions.end() && format->second != "iso" && format->second != "jis2")
            return fail("The magnetic format must be iso or jis2.");
        return true;
    }

    // Notes the track's number and length only. Its bits are unpacked by slicePayload, once the
    // whole payload is known to have the right size.
    bool readTrackOptions(pugi::xml_node node)
    {
        const auto track = parseDecimalInRange(node.attribute("track").value(), 1, 3);
        if (!track)
            return fail("A track-options element has no track attribute 1, 2 or 3.");
        for (const TrackSlice& earlier : trackSlices) {
            if (earlier.track == *track)
                return fail("Track " + std::to_string(*track) + " is described twice.");
        }
        const auto bits = parseDecimalInRange(node.child("num-bits").text().get(), 0, MaxTrackBits);
        if (!bits)
            return fail("Track " + std::to_string(*track) + ": num-bits must be a number from 0 to "
                + std::to_string(MaxTrackBits) + ".");
        // The order of the elements is kept, because it is also the order of the tracks in the
        // payload: track 3 listed before track 1 has its bytes first.
        trackSlices.push_back({ *track, std::size_t(*bits) });
        return true;
    }

    bool sizesMatchPayload()
    {
        std::size_t expected = 0;
        for (const CardSideJob& side : job.sides) {
            for (const PanelPlane& plane : side.panels)
                expected += plane.planeBytes();
        }
        for (const TrackSlice& slice : trackSlices)
            expected += packedTrackBytes(slice.bits);
        // Surplus bytes are refused just as missing ones are. One side with y and k of 10 x 2
        // pixels and no tracks must come with 20 + 4 = 24 bytes.
        if (expected != payload.size())
            return fail("The job describes " + std::to_string(expected) + " payload bytes but "
                + std::to_string(payload.size()) + " arrived.");
        return true;
    }

    // Runs only after sizesMatchPayload has passed, as the cursor is not compared with the
    // payload's end. It must take the same sizes that were summed there: the planes side by side
    // as listed, then the tracks.
    void slicePayload()
    {
        const std::uint8_t* cursor = payload.data();
        for (CardSideJob& side : job.sides) {
            for (PanelPlane& plane : side.panels) {
                const std::size_t size = plane.planeBytes();
                // In the example of 24 bytes, y gets bytes 0 to 19 and k gets 20 to 23. An
                // overcoat gets an empty range and leaves the cursor where it is.
                plane.bytes.assign(cursor, cursor + size);
                cursor += size;
            }
        }
        for (const TrackSlice& slice : trackSlices) {
            // Tracks 1 to 3 go to indexes 0 to 2, whatever their order in the job; a track that is
            // not described keeps its initial value.
            job.tracks[std::size_t(slice.track - 1)] = unpackTrack(cursor, slice.bits);
            cursor += packedTrackBytes(slice.bits);
        }
    }

    struct TrackSlice {
        int track;
        std::size_t bits;
    };

    // pugixml nodes are handles into the caller's document and the payload is a reference, so both
    // must stay alive and unchanged while the Decoder runs.
    pugi::xml_node card;
    const std::vector<std::uint8_t>& payload;
    // Empty until collect finds the element. An empty handle tests false, which is how a second
    // element is noticed, and a job without card-options reads as one with no options.
    pugi::xml_node cardOptionsNode;
    pugi::xml_node magOptionsNode;
    std::vector<pugi::xml_node> sideNodes;
    std::vector<TrackSlice> trackSlices;
    CardJob job;
    std::string error;
};

} // namespace

CardJobResult decodeCardJob(pugi::xml_node card, const std::vector<std::uint8_t>& payload)
{
    return Decoder(card, payload).run();
}

} // namespace printersim
