// Error records of commands the printer refuses: TAB-separated code, brief
// description, detailed description, retry allowed, cancel allowed.
#pragma once

#include <string>

namespace printersim {

// Codes of the refusals of the data commands.
enum class RefusalCode {
    PrintJobRefused = 2101,
    CardOutputFailed = 2102,
    GlintmarkSlotMissing = 2201,
    GlintmarkImageRefused = 2202,
    SoftwareImageRefused = 2301,
};

// TABs and line breaks in the texts become blanks, so the record keeps its five
// fields; overlong texts are cut short.
std::string refusalRecord(RefusalCode code, const std::string& brief, const std::string& detail,
    bool retryAllowed = false, bool cancelAllowed = true);

} // namespace printersim
