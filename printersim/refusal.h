// Why the printer refuses a data command: the code and the two texts of the
// error record the handler reports.
#pragma once

#include <optional>
#include <string>

namespace printersim {

// Codes of the refusals of the data commands.
namespace DataRefusalCode {
constexpr int PrintJobRefused = 2101;
constexpr int CardOutputFailed = 2102;
constexpr int GlintmarkSlotMissing = 2201;
constexpr int GlintmarkImageRefused = 2202;
constexpr int SoftwareImageRefused = 2301;
} // namespace DataRefusalCode

struct Refusal {
    int code = 0;
    std::string brief;
    std::string detail;
};

// The texts end up in a TAB-separated record inside a reply of at most 6000
// bytes: TABs and line breaks become blanks and overlong texts are cut short.
Refusal makeRefusal(int code, const std::string& brief, const std::string& detail);

// Empty when the command was carried out.
using RefusalOr = std::optional<Refusal>;

} // namespace printersim
