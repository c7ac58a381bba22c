// Numbers in request texts. The printer takes a number only when the whole
// text is one: "12", "-3"; never "12px", " 12", "" or a value out of range.
#pragma once

#include <optional>
#include <string_view>

namespace printersim {

std::optional<long long> parseStrictDecimal(std::string_view text);

// parseStrictDecimal, and the value lies within [low, high].
std::optional<int> parseDecimalInRange(std::string_view text, int low, int high);

} // namespace printersim
