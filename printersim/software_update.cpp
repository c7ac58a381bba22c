/*
 * Settles which version an update leaves the printer with and records the image's size and
 * checksum. A version text from the request counts only when isUsableVersion accepts it, and an
 * empty image returns before `installed` is touched.
 */
#include "software_update.h"

#include "refusal.h"
#include "software_image.h"

#include <cctype>

namespace printersim {

namespace {

bool isUsableVersion(const std::string& text)
{
    if (text.empty() || text.size() > MaxVersionLength)
        return false;
    // The unsigned type matters: isalnum has undefined behaviour for negative values, which a
    // plain char above 0x7F can be.
    for (unsigned char c : text) {
        if (!std::isalnum(c) && c != '.' && c != '-' && c != '_')
            return false;
    }
    return true;
}

} // namespace

RefusalOr installSoftware(pugi::xml_node request, const std::vector<std::uint8_t>& image,
    const std::string& currentVersion, InstalledSoftware& installed)
{
    if (image.empty())
        return makeRefusal(DataRefusalCode::SoftwareImageRefused, "Software update refused",
            "The update holds no software image. Choose a system software file (.bin or .prn) and send it "
            "again.");
    // A missing child gives an empty text, which fails the check below.
    std::string version = request.child("version").text().get();
    if (!isUsableVersion(version))
        version = versionInImage(image.data(), image.size());
    if (version.empty())
        version = nextVersion(currentVersion);
    installed.version = version;
    installed.record.size = image.size();
    installed.record.crc32 = imageChecksum(image.data(), image.size());
    return std::nullopt;
}

} // namespace printersim
