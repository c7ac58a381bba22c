// Carry-less multiplication folding for x86 processors with PCLMULQDQ.
//
// The checksum is not reflected, so the message maps directly onto the
// processor's bit order once each 16-byte block is loaded big-endian: bit i
// of a block is the coefficient of x^i. Folding replaces a block A that lies
// D bits before a later block by A * x^D mod P, split into its two 64-bit
// halves: hi * (x^(D+64) mod P) ^ lo * (x^D mod P). Each product is below
// 96 bits, so it can be added to the later block. What remains after the
// last full block is congruent to the message so far, and the table loop
// over its 16 bytes gives the same register as over the whole message.
#include "crc32.h"

#include <immintrin.h>

namespace Kestrum {

namespace {

constexpr std::uint64_t Polynomial = 0x04C11DB7u;

// x^n mod P, P = x^32 + Polynomial.
constexpr std::uint64_t xPowerModP(unsigned n)
{
    std::uint64_t value = 1;
    for (unsigned i = 0; i < n; ++i) {
        value <<= 1;
        if (value & 0x100000000u)
            value ^= 0x100000000u | Polynomial;
    }
    return value;
}

constexpr std::uint64_t Fold1024Hi = xPowerModP(1024 + 64);
constexpr std::uint64_t Fold1024Lo = xPowerModP(1024);
constexpr std::uint64_t Fold128Hi = xPowerModP(128 + 64);
constexpr std::uint64_t Fold128Lo = xPowerModP(128);

constexpr std::size_t Block = 16;
// Eight independent lanes keep the multiplier busy across its latency.
constexpr std::size_t Lanes = 8;

#define CRC_FOLD_TARGET __attribute__((target("pclmul,sse4.1")))

CRC_FOLD_TARGET inline __m128i loadBigEndian(const std::uint8_t* p, __m128i swap)
{
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), swap);
}

CRC_FOLD_TARGET inline __m128i fold(__m128i block, __m128i constants)
{
    return _mm_xor_si128(
        _mm_clmulepi64_si128(block, constants, 0x11), _mm_clmulepi64_si128(block, constants, 0x00));
}

CRC_FOLD_TARGET std::uint32_t foldBlocks(std::uint32_t reg, const std::uint8_t* data, std::size_t count)
{
    const __m128i swap = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i byLanes
        = _mm_set_epi64x(static_cast<long long>(Fold1024Hi), static_cast<long long>(Fold1024Lo));
    const __m128i by128
        = _mm_set_epi64x(static_cast<long long>(Fold128Hi), static_cast<long long>(Fold128Lo));

    __m128i lane[Lanes];
    for (std::size_t i = 0; i < Lanes; ++i)
        lane[i] = loadBigEndian(data + i * Block, swap);
    // The register enters as if XORed into the first four message bytes.
    lane[0] = _mm_xor_si128(lane[0], _mm_set_epi32(static_cast<int>(reg), 0, 0, 0));
    data += Lanes * Block;
    count -= Lanes * Block;

    while (count >= Lanes * Block) {
        for (std::size_t i = 0; i < Lanes; ++i)
            lane[i] = _mm_xor_si128(fold(lane[i], byLanes), loadBigEndian(data + i * Block, swap));
        data += Lanes * Block;
        count -= Lanes * Block;
    }

    __m128i rest = lane[0];
    for (std::size_t i = 1; i < Lanes; ++i)
        rest = _mm_xor_si128(fold(rest, by128), lane[i]);
    while (count >= Block) {
        rest = _mm_xor_si128(fold(rest, by128), loadBigEndian(data, swap));
        data += Block;
        count -= Block;
    }

    alignas(16) std::uint8_t remainder[Block];
    _mm_store_si128(reinterpret_cast<__m128i*>(remainder), _mm_shuffle_epi8(rest, swap));
    reg = Crc32::updateSliced(0, remainder, Block);
    return Crc32::updateSliced(reg, data, count);
}

} // namespace

bool Crc32::hasCarrylessMultiply()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}

std::uint32_t Crc32::updateFolded(std::uint32_t reg, const std::uint8_t* data, std::size_t count)
{
    if (count < Lanes * Block || !hasCarrylessMultiply())
        return updateSliced(reg, data, count);
    return foldBlocks(reg, data, count);
}

} // namespace Kestrum
