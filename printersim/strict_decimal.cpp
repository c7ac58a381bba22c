/*
 * Turns a whole text into a base-10 integer or into nothing, with from_chars reading the digits.
 */
#include "strict_decimal.h"

#include <charconv>

namespace printersim {

std::optional<long long> parseStrictDecimal(std::string_view text)
{
    if (text.empty() || text.front() == '+')
        return std::nullopt;
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars reads 12 from "12px" and reports success, so only the end pointer shows the
    // leftover; overflow shows in the error code.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<int> parseDecimalInRange(std::string_view text, int low, int high)
{
    const auto value = parseStrictDecimal(text);
    if (!value || *value < low || *value > high)
        return std::nullopt;
    return int(*value);
}

} // namespace printersim
