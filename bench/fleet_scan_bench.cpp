// A search of a whole /24 of loopback addresses holding 20 simulated printers
// (the rest refuse), against its floor: one bare identity read of one printer
// times the rounds the in-flight bound needs for 254 addresses.
#include "ratio_reporter.h"

#include "fleet_scan.h"
#include "loopback_fleet.h"

#include <veracomms/veracomms.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Serves both as the scan's limit and as the divisor of the floor in main, so changing it moves
// the two together.
constexpr unsigned InFlight = 64;
constexpr std::size_t BlockAddresses = 254;

LoopbackFleet& fleet()
{
    // Built on the first call and shared by both benchmarks. The hosts are 12, 24 and so on up to
    // 240, so the printers are spread through the block instead of filling its start.
    static LoopbackFleet printers([] {
        std::vector<int> hosts;
        for (int host = 1; host <= 20; ++host)
            hosts.push_back(host * 12);
        return hosts;
    }());
    if (!printers.started()) {
        std::fprintf(stderr, "no loopback block free: %s\n", printers.error().c_str());
        std::abort();
    }
    return printers;
}

std::vector<std::string> block()
{
    std::vector<std::string> addresses;
    for (std::size_t host = 1; host <= BlockAddresses; ++host)
        addresses.push_back(fleet().address(int(host)));
    return addresses;
}

void BM_ScanBlock(benchmark::State& state)
{
    // Built ahead of the loop, so starting the fleet is not timed.
    const std::vector<std::string> addresses = block();
    const ScanOptions options { InFlight, 3000, 9100 };
    for (auto _ : state) {
        const std::vector<ProbeResult> results = probeAll(addresses, identityKeys(), options);
        std::size_t answered = 0;
        for (const ProbeResult& result : results)
            answered += result.answered();
        // Must match the number of hosts that fleet() starts; a scan that misses a printer would
        // otherwise pass for a fast one.
        if (answered != 20)
            state.SkipWithError("not every printer answered");
    }
}
BENCHMARK(BM_ScanBlock)->Unit(benchmark::kMillisecond)->UseRealTime();

// What one probe of a printer costs alone: connect, one identity read, close.
void BM_IdentityRead(benchmark::State& state)
{
    Kestrum::Comms comms;
    // Host 12 is the first simulated printer; an address such as host 1 has none.
    const std::string address = fleet().address(12);
    for (auto _ : state) {
        // Made anew inside the loop and destroyed at the end of each round, so connecting and
        // closing are timed with the read.
        std::unique_ptr<Kestrum::Printer> printer = comms.getEthernetPrinter(address, Kestrum::Port::Raw);
        Kestrum::KeyValStore identity;
        for (const std::string& key : identityKeys())
            identity.emplace(key, std::string());
        std::string error;
        if (!printer || !printer->readSettings(identity, error, 0))
            state.SkipWithError("the printer did not answer");
    }
}
BENCHMARK(BM_IdentityRead)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The cast keeps the fraction: 254 / 64 gives 3.97 rounds, where integer division would give
    // 3. UseRealTime adds the "/real_time" suffix to the names.
    reporter.printScaledRatio(
        "BM_ScanBlock/real_time", "BM_IdentityRead/real_time", double(BlockAddresses) / InFlight);
    benchmark::Shutdown();
    return 0;
}
