/*
 * Tries one address after another until a simulator starts, up to a fixed number of attempts. Each
 * try builds a new Simulator from the same options with only the bind address changed, so a failed
 * one is gone before the next address is drawn.
 */
#include "loopback_address.h"

#include <random>

namespace printersim {

namespace {

// A taken address is skipped; this many in a row taken means that something
// holds the port on every loopback address (a listener on 0.0.0.0).
constexpr int Attempts = 64;

AddressSource randomLoopbackAddresses()
{
    // The engine is seeded once and lives in the closure; the lambda is mutable because each draw
    // advances it.
    return [random = std::mt19937(std::random_device {}())]() mutable {
        std::uniform_int_distribution<int> second(1, 254), third(0, 255), fourth(2, 254);
        return "127." + std::to_string(second(random)) + "." + std::to_string(third(random)) + "."
            + std::to_string(fourth(random));
    };
}

} // namespace

std::unique_ptr<Simulator> startOnLoopback(
    Options options, std::uint16_t port, std::string* address, std::string* error, AddressSource nextAddress)
{
    if (!nextAddress)
        nextAddress = randomLoopbackAddresses();
    options.tcp = true;
    options.port = port;
    std::string reason;
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        options.bindAddress = nextAddress();
        auto simulator = std::make_unique<Simulator>(options);
        if (simulator->start(&reason)) {
            *address = options.bindAddress;
            return simulator;
        }
    }
    if (error)
        *error = "no loopback address had port " + std::to_string(port) + " free after "
            + std::to_string(Attempts) + " tries (does another program listen on 0.0.0.0:"
            + std::to_string(port) + "?); last: " + reason;
    return nullptr;
}

} // namespace printersim
