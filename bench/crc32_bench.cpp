// Checksum throughput over a 4 MiB block, the size of one USB write chunk:
// Crc32::update (512-bit or 128-bit carry-less folding or the sliced table,
// whichever the processor allows) against copying the same bytes with memcpy,
// and against the plain byte-wise table loop that defines the checksum.
#include "ratio_reporter.h"

#include "crc32.h"

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr std::size_t BlockSize = 4 * 1024 * 1024;

const std::vector<std::uint8_t>& block()
{
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> data(BlockSize);
        std::mt19937 random(2024);
        for (auto& byte : data)
            byte = static_cast<std::uint8_t>(random());
        return data;
    }();
    return bytes;
}

void Crc32Update(benchmark::State& state)
{
    const auto& data = block();
    for (auto _ : state) {
        Kestrum::Crc32 crc;
        crc.update(data.data(), data.size());
        benchmark::DoNotOptimize(crc.value());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(data.size()));
}
BENCHMARK(Crc32Update)->Unit(benchmark::kMicrosecond);

void Crc32Sliced(benchmark::State& state)
{
    const auto& data = block();
    for (auto _ : state)
        benchmark::DoNotOptimize(Kestrum::Crc32::updateSliced(0xFFFFFFFFu, data.data(), data.size()));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(data.size()));
}
BENCHMARK(Crc32Sliced)->Unit(benchmark::kMicrosecond);

void MemcpyReference(benchmark::State& state)
{
    const auto& data = block();
    std::vector<std::uint8_t> target(data.size());
    for (auto _ : state) {
        std::memcpy(target.data(), data.data(), data.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(data.size()));
}
BENCHMARK(MemcpyReference)->Unit(benchmark::kMicrosecond);

void BytewiseTableReference(benchmark::State& state)
{
    const auto& data = block();
    for (auto _ : state)
        benchmark::DoNotOptimize(Kestrum::Crc32::updateBytewise(0xFFFFFFFFu, data.data(), data.size()));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(data.size()));
}
BENCHMARK(BytewiseTableReference)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    std::printf("carry-less multiplication: %s, 512-bit: %s\n",
        Kestrum::Crc32::hasCarrylessMultiply() ? "yes" : "no",
        Kestrum::Crc32::hasWideCarrylessMultiply() ? "yes" : "no");
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Checksum time over copy time (target: at most 1.2).
    reporter.printRatio("Crc32Update", "MemcpyReference");
    // Time of the reference over time of the fast path: how many times faster it is.
    reporter.printRatio("BytewiseTableReference", "Crc32Update");
    reporter.printRatio("BytewiseTableReference", "Crc32Sliced");
    benchmark::Shutdown();
    return 0;
}
