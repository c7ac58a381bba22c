// Installing a system software image sent with `update-software`, whether the
// program sent the raw image or wrote a ready-made frame file unchanged: both
// arrive as one request whose payload is the image.
#pragma once

#include "refusal.h"
#include "report_archive.h"

#include <pugixml.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace printersim {

constexpr const char* SystemVersionSetting = "id-version-system";

struct InstalledSoftware {
    std::string version;
    SoftwareUpdateRecord record;
};

// The version the printer reports after installing `image`: the `version`
// child of the request, else the version text marked in the image, else the
// current version counted up. `installed` is filled unless the image is
// refused (an empty image installs nothing).
RefusalOr installSoftware(pugi::xml_node request, const std::vector<std::uint8_t>& image,
    const std::string& currentVersion, InstalledSoftware& installed);

} // namespace printersim
