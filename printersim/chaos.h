// A printer that misbehaves at random. Each request draws from one generator
// seeded with the seed alone: whether its reply goes wrong (probability
// rate) and, if so, which of the faults it carries. The draws depend on
// nothing but the seed and the order of the requests, and the generator's
// numbers are turned into choices here rather than by the standard
// distributions (whose results differ between standard libraries), so a seed
// that made a caller fail replays the same faults on any platform.
#pragma once

#include "simulator.h"

#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace printersim {

class Chaos {
public:
    explicit Chaos(const ChaosSettings& settings);

    // The fault for the next request received; None for most. A request with
    // a payload may draw ResetOnPayload (it breaks off before the printer
    // acts); one without never does, and draws from the others alone. A
    // request that ends with no reply (the card job) fires none of the reply
    // faults it draws, but has used its draw all the same.
    Fault draw(bool requestHasPayload);

    // Every fault the generator chooses from.
    static const std::vector<Fault>& kinds();

private:
    // A whole number below `bound`, evenly: draws that would favour the
    // low numbers are drawn again.
    std::uint32_t below(std::uint32_t bound);

    std::mutex mutex;
    std::mt19937 generator;
    std::uint64_t threshold; // a draw below it fires a fault: rate * 2^32
};

// Reads "SEED" or "SEED:RATE" as the command line takes it: SEED a whole
// number from 0 to 4294967295, RATE a decimal from 0 to 1 (default 0.2).
// False with the reason in *problem, a sentence naming what is wrong.
bool parseChaos(const std::string& text, ChaosSettings& settings, std::string* problem);

} // namespace printersim
