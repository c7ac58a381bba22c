/*
 * Turns a seeded generator into a repeatable run of faults and reads the seed and rate that set it
 * up. draw() spends one number on whether a fault fires and, only then, more through below() on
 * which one from kinds(). Both steps share the generator under one mutex. parseChaos() checks the
 * text piece by piece and fills the settings only when all of it is good.
 */
#include "chaos.h"

#include <cmath>
#include <cstdlib>

namespace printersim {

// The threshold needs 64 bits: rate 1 gives 4294967296, above any 32-bit draw, so every request
// fires, while rate 0 gives 0 and none does. The default 0.2 gives 858993459.
Chaos::Chaos(const ChaosSettings& settings)
    : generator(settings.seed)
    , threshold(static_cast<std::uint64_t>(std::llround(settings.rate * 4294967296.0)))
{
}

const std::vector<Fault>& Chaos::kinds()
{
    // ResetOnPayload last: a request without a payload draws from the others.
    static const std::vector<Fault> all = {
        Fault::DropInText,
        Fault::DropInPayload,
        Fault::DropInChecksum,
        Fault::FlipChecksumBit,
        Fault::NoTerminator,
        Fault::OversizeText,
        Fault::OversizePayload,
        Fault::GarbageBeforeReply,
        Fault::Trickle,
        Fault::NoReply,
        Fault::FloodBeforeReply,
        Fault::TrickleBeforeReply,
        Fault::TrickleInText,
        Fault::TrickleInPayload,
        Fault::ResetInText,
        Fault::LateReply,
        Fault::OtherReply,
        Fault::ErrorRecord,
        Fault::NoiseBurst,
        Fault::ResetOnPayload,
    };
    // The order is part of what a seed means: moving or inserting an entry changes which fault a
    // given draw selects.
    return all;
}

std::uint32_t Chaos::below(std::uint32_t bound)
{
    // 2^32 mod bound: the draws under it are the ones a plain remainder favours.
    const std::uint32_t skip = static_cast<std::uint32_t>(-bound) % bound;
    // With bound 20, skip is 16: values 0 to 15 are drawn again, and the 4294967280 left divide
    // evenly by 20. The bound must not be 0.
    for (;;) {
        const std::uint32_t value = static_cast<std::uint32_t>(generator());
        if (value >= skip)
            return value % bound;
    }
}

Fault Chaos::draw(bool requestHasPayload)
{
    // Held across both draws, so requests on other threads cannot take numbers in between.
    std::lock_guard<std::mutex> lock(mutex);
    if (static_cast<std::uint64_t>(generator()) >= threshold)
        return Fault::None;
    const std::vector<Fault>& all = kinds();
    const auto count = static_cast<std::uint32_t>(requestHasPayload ? all.size() : all.size() - 1);
    return all[below(count)];
}

namespace {

bool allDigits(const std::string& text)
{
    if (text.empty())
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

bool parseSeed(const std::string& text, std::uint32_t& seed)
{
    // Ten digits at most keep strtoull far from overflow; leading zeros count towards the ten.
    if (!allDigits(text) || text.size() > 10)
        return false;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    if (value > 0xffffffffULL)
        return false;
    seed = static_cast<std::uint32_t>(value);
    return true;
}

// Digits with at most one point among or before them: "0.3", "1", ".5", "0.".
// No sign, exponent, blank or hexadecimal, which strtod would take.
bool parseRate(const std::string& text, double& rate)
{
    const auto point = text.find('.');
    std::string digits = text;
    if (point != std::string::npos)
        digits.erase(point, 1);
    // A lone "." leaves no digits and "1.2.3" still holds a point, so both are refused here.
    if (!allDigits(digits))
        return false;
    rate = std::strtod(text.c_str(), nullptr);
    return rate >= 0.0 && rate <= 1.0;
}

} // namespace

bool parseChaos(const std::string& text, ChaosSettings& settings, std::string* problem)
{
    auto refuse = [problem](const std::string& reason) {
        if (problem)
            *problem = reason;
        return false;
    };
    const auto colon = text.find(':');
    // Without a colon the position is npos, and substr takes the whole text as the seed.
    const std::string seedText = text.substr(0, colon);
    ChaosSettings read;
    if (seedText.empty())
        return refuse("a seed is needed before any rate, e.g. 7 or 7:0.3");
    if (!parseSeed(seedText, read.seed))
        return refuse("the seed \"" + seedText + "\" is not a whole number from 0 to 4294967295");
    if (colon != std::string::npos) {
        const std::string rateText = text.substr(colon + 1);
        if (!parseRate(rateText, read.rate))
            return refuse("the rate \"" + rateText + "\" is not a number from 0 to 1, e.g. 0.3");
    }
    settings = read;
    return true;
}

} // namespace printersim
