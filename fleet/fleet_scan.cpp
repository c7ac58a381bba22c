/*
 * Probes a list of addresses in parallel by letting worker threads draw indices from a shared
 * counter. Each result lands in the slot of its address, whatever order the probes finish in. The
 * mutex guards only the settled count and the report callback.
 */
#include "fleet_scan.h"

#include "worker_threads.h"

#include <algorithm>
#include <mutex>

const std::vector<std::string>& identityKeys()
{
    static const std::vector<std::string> keys
        = { "id-model-name", "id-printer-serial", "id-version-system" };
    return keys;
}

std::vector<ProbeResult> probeAll(const std::vector<std::string>& addresses,
    const std::vector<std::string>& keys, const ScanOptions& options, const std::atomic<bool>* cancel,
    const ProbeReport& report)
{
    const Kestrum::Comms sockets;
    std::vector<ProbeResult> results(addresses.size());
    for (std::size_t i = 0; i < addresses.size(); ++i)
        results[i].address = addresses[i];

    // Each thread holds at most one connection, so the thread count is the bound.
    std::atomic<std::size_t> next { 0 };
    std::mutex reporting;
    std::size_t done = 0;
    const auto settle = [&](std::size_t index) {
        const std::lock_guard<std::mutex> lock(reporting);
        ++done;
        if (report)
            report(results[index], done, addresses.size());
    };
    const auto work = [&] {
        for (;;) {
            // The atomic increment gives an index to one thread only, so results needs no lock.
            const std::size_t index = next++;
            if (index >= addresses.size())
                return;
            // After a cancel the loop still settles each remaining address, as NotTried, so done
            // reaches the total.
            if (!(cancel && *cancel))
                results[index] = probePrinter(addresses[index], options.port, keys, options.deadlineMs);
            settle(index);
        }
    };
    runOnThreads(std::min<std::size_t>(std::max(1u, options.inFlight), addresses.size()), work);
    return results;
}
