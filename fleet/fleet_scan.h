// Many addresses probed at once, never more connections in flight than the
// bound. Each address gets its own deadline, so a whole search ends within
// about (addresses / bound) deadlines however many stay silent.
#pragma once

#include "printer_probe.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct ScanOptions {
    unsigned inFlight = 64;
    unsigned deadlineMs = 3000;
    std::uint16_t port = static_cast<std::uint16_t>(Kestrum::Port::Raw);
};

// Called once per address as it is settled, from the probing threads but
// never two at a time; done counts the addresses settled so far.
using ProbeReport = std::function<void(const ProbeResult& result, std::size_t done, std::size_t total)>;

// The identity a search reads: model, serial, software version.
const std::vector<std::string>& identityKeys();

// Results in the order of `addresses`. Once *cancel turns true no further
// address is started; those under way end within their deadline, and the
// rest are NotTried.
std::vector<ProbeResult> probeAll(const std::vector<std::string>& addresses,
    const std::vector<std::string>& keys, const ScanOptions& options,
    const std::atomic<bool>* cancel = nullptr, const ProbeReport& report = {});
