// Checksum throughput over a 4 MiB block, the size of one USB write chunk:
// Crc32::update (512-bit or 128-bit carry-less folding or the sliced table,
// whichever the processor allows) against copying the same bytes with memcpy,
// against the carry-less multiplier's own limit,
// and against the plain byte-wise table loop that defines the checksum.
#include "ratio_reporter.h"

#include "crc32.h"

#include <cstdio>
#include <cstring>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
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

#if defined(__x86_64__) || defined(__i386__)
// The carry-less multiplier's own limit: as many 16-byte folds as the block
// holds, each two multiplications and an XOR, on eight independent lanes, but
// on values already in registers, with no loads or byte swaps. No 128-bit
// folding checksum can run faster than this on the processor, so it shows
// how much of the distance to memcpy is the multiplier's.
__attribute__((target("pclmul,sse4.1"))) void CarrylessFoldCeiling(benchmark::State& state)
{
    constexpr std::size_t Lanes = 8;
    const __m128i constants = _mm_set_epi64x(0x1D8AC87E, 0x25A6BFDB);
    __m128i lane[Lanes];
    for (std::size_t i = 0; i < Lanes; ++i)
        lane[i] = _mm_set_epi64x(static_cast<long long>(i + 1), static_cast<long long>(3 * i + 7));
    for (auto _ : state) {
        for (std::size_t round = 0; round < BlockSize / (16 * Lanes); ++round)
            for (auto& value : lane)
                value = _mm_xor_si128(_mm_clmulepi64_si128(value, constants, 0x11),
                    _mm_clmulepi64_si128(value, constants, 0x00));
        benchmark::DoNotOptimize(lane);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(BlockSize));
}
#endif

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
#if defined(__x86_64__) || defined(__i386__)
    if (Kestrum::Crc32::hasCarrylessMultiply())
        benchmark::RegisterBenchmark("CarrylessFoldCeiling", CarrylessFoldCeiling)->Unit(benchmark::kMicrosecond);
#endif
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Checksum time over copy time (target: at most 1.2).
    reporter.printRatio("Crc32Update", "MemcpyReference");
    // The least the 128-bit fold could take, over copy time; and how close
    // the checksum comes to it.
    reporter.printRatio("CarrylessFoldCeiling", "MemcpyReference");
    reporter.printRatio("Crc32Update", "CarrylessFoldCeiling");
    // Time of the reference over time of the fast path: how many times faster it is.
    reporter.printRatio("BytewiseTableReference", "Crc32Update");
    reporter.printRatio("BytewiseTableReference", "Crc32Sliced");
    benchmark::Shutdown();
    return 0;
}
