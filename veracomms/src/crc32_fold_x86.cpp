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
//
// The wide path does the same on four 16-byte blocks per 512-bit register
// with VPCLMULQDQ: the multiplication acts on each 128-bit lane alone, so the
// lanes of one register are four independent blocks, and four registers fold
// 256 bytes per round. At the end the lanes are folded into one block in
// message order and the 16-byte path takes over.
#include "crc32.h"

#include <immintrin.h>

#include <cstring>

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
constexpr std::uint64_t Fold2048Hi = xPowerModP(2048 + 64);
constexpr std::uint64_t Fold2048Lo = xPowerModP(2048);
constexpr std::uint64_t Fold512Hi = xPowerModP(512 + 64);
constexpr std::uint64_t Fold512Lo = xPowerModP(512);
constexpr std::uint64_t Fold128Hi = xPowerModP(128 + 64);
constexpr std::uint64_t Fold128Lo = xPowerModP(128);

constexpr std::size_t Block = 16;
// Eight independent lanes keep the multiplier busy across its latency.
constexpr std::size_t Lanes = 8;

#define CRC_FOLD_TARGET __attribute__((target("pclmul,sse4.1")))

// Where the bytes read are also copied to: nowhere, or a destination that
// advances with the source, so that one pass both checksums and copies.
struct NoCopy {
    void advance(std::size_t) { }
    std::uint8_t* at(std::size_t) { return nullptr; }
    static constexpr bool copies = false;
};

struct CopyTo {
    std::uint8_t* out;
    void advance(std::size_t count) { out += count; }
    std::uint8_t* at(std::size_t offset) { return out + offset; }
    static constexpr bool copies = true;
};

template <typename Copy>
CRC_FOLD_TARGET inline __m128i loadBigEndian(const std::uint8_t* p, __m128i swap, Copy copy)
{
    const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    if constexpr (Copy::copies)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(copy.at(0)), raw);
    return _mm_shuffle_epi8(raw, swap);
}

CRC_FOLD_TARGET inline __m128i fold(__m128i block, __m128i constants)
{
    return _mm_xor_si128(
        _mm_clmulepi64_si128(block, constants, 0x11), _mm_clmulepi64_si128(block, constants, 0x00));
}

// Folds the 16-byte blocks that are left after the wide or lane loops into
// rest, then finishes with the table over the remainder and the tail.
template <typename Copy>
CRC_FOLD_TARGET std::uint32_t finish(
    __m128i rest, const std::uint8_t* data, std::size_t count, __m128i swap, Copy copy)
{
    const __m128i by128
        = _mm_set_epi64x(static_cast<long long>(Fold128Hi), static_cast<long long>(Fold128Lo));
    while (count >= Block) {
        rest = _mm_xor_si128(fold(rest, by128), loadBigEndian(data, swap, copy));
        data += Block;
        count -= Block;
        copy.advance(Block);
    }
    if constexpr (Copy::copies)
        std::memcpy(copy.at(0), data, count);
    alignas(16) std::uint8_t remainder[Block];
    _mm_store_si128(reinterpret_cast<__m128i*>(remainder), _mm_shuffle_epi8(rest, swap));
    const std::uint32_t reg = Crc32::updateSliced(0, remainder, Block);
    return Crc32::updateSliced(reg, data, count);
}

#define CRC_WIDE_TARGET __attribute__((target("avx512f,avx512bw,vpclmulqdq,pclmul,sse4.1")))

constexpr std::size_t WideBlock = 64;
constexpr std::size_t WideLanes = 4;

template <typename Copy>
CRC_WIDE_TARGET inline __m512i loadWide(const std::uint8_t* p, __m512i swap, Copy copy)
{
    const __m512i raw = _mm512_loadu_si512(p);
    if constexpr (Copy::copies)
        _mm512_storeu_si512(copy.at(0), raw);
    return _mm512_shuffle_epi8(raw, swap);
}

// Built from 64-bit parts: GCC 12's broadcast and extract intrinsics trip its
// own uninitialised-value warning.
CRC_WIDE_TARGET inline __m512i inEveryLane(std::uint64_t hi, std::uint64_t lo)
{
    const auto h = static_cast<long long>(hi);
    const auto l = static_cast<long long>(lo);
    return _mm512_set_epi64(h, l, h, l, h, l, h, l);
}

CRC_WIDE_TARGET inline __m512i foldWide(__m512i block, __m512i constants)
{
    return _mm512_xor_si512(
        _mm512_clmulepi64_epi128(block, constants, 0x11), _mm512_clmulepi64_epi128(block, constants, 0x00));
}

template <typename Copy>
CRC_WIDE_TARGET std::uint32_t foldWideBlocks(
    std::uint32_t reg, const std::uint8_t* data, std::size_t count, Copy copy)
{
    const __m128i swap = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m512i swapWide = inEveryLane(0x0001020304050607u, 0x08090A0B0C0D0E0Fu);
    const __m512i byLanes = inEveryLane(Fold2048Hi, Fold2048Lo);
    const __m512i by512 = inEveryLane(Fold512Hi, Fold512Lo);

    __m512i lane[WideLanes];
    for (std::size_t i = 0; i < WideLanes; ++i) {
        lane[i] = loadWide(data + i * WideBlock, swapWide, copy);
        copy.advance(WideBlock);
    }
    // The register enters as if XORed into the first four message bytes.
    lane[0] = _mm512_xor_si512(lane[0], _mm512_maskz_set1_epi32(1 << 3, static_cast<int>(reg)));
    data += WideLanes * WideBlock;
    count -= WideLanes * WideBlock;

    while (count >= WideLanes * WideBlock) {
        for (std::size_t i = 0; i < WideLanes; ++i) {
            lane[i] = _mm512_xor_si512(
                foldWide(lane[i], byLanes), loadWide(data + i * WideBlock, swapWide, copy));
            copy.advance(WideBlock);
        }
        data += WideLanes * WideBlock;
        count -= WideLanes * WideBlock;
    }

    __m512i wide = lane[0];
    for (std::size_t i = 1; i < WideLanes; ++i)
        wide = _mm512_xor_si512(foldWide(wide, by512), lane[i]);

    // The four blocks of the last register, earliest first, into one.
    const __m128i by128
        = _mm_set_epi64x(static_cast<long long>(Fold128Hi), static_cast<long long>(Fold128Lo));
    alignas(64) __m128i blocks[WideBlock / Block];
    _mm512_store_si512(blocks, wide);
    __m128i rest = blocks[0];
    for (std::size_t i = 1; i < WideBlock / Block; ++i)
        rest = _mm_xor_si128(fold(rest, by128), blocks[i]);
    return finish(rest, data, count, swap, copy);
}

template <typename Copy>
CRC_FOLD_TARGET std::uint32_t foldBlocks(
    std::uint32_t reg, const std::uint8_t* data, std::size_t count, Copy copy)
{
    const __m128i swap = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i byLanes
        = _mm_set_epi64x(static_cast<long long>(Fold1024Hi), static_cast<long long>(Fold1024Lo));
    const __m128i by128
        = _mm_set_epi64x(static_cast<long long>(Fold128Hi), static_cast<long long>(Fold128Lo));

    __m128i lane[Lanes];
    for (std::size_t i = 0; i < Lanes; ++i) {
        lane[i] = loadBigEndian(data + i * Block, swap, copy);
        copy.advance(Block);
    }
    // The register enters as if XORed into the first four message bytes.
    lane[0] = _mm_xor_si128(lane[0], _mm_set_epi32(static_cast<int>(reg), 0, 0, 0));
    data += Lanes * Block;
    count -= Lanes * Block;

    while (count >= Lanes * Block) {
        for (std::size_t i = 0; i < Lanes; ++i) {
            lane[i] = _mm_xor_si128(fold(lane[i], byLanes), loadBigEndian(data + i * Block, swap, copy));
            copy.advance(Block);
        }
        data += Lanes * Block;
        count -= Lanes * Block;
    }

    __m128i rest = lane[0];
    for (std::size_t i = 1; i < Lanes; ++i)
        rest = _mm_xor_si128(fold(rest, by128), lane[i]);
    return finish(rest, data, count, swap, copy);
}

} // namespace

std::uint32_t Crc32::updateCopying(
    std::uint32_t reg, std::uint8_t* destination, const std::uint8_t* source, std::size_t count)
{
    if (count >= WideLanes * WideBlock && hasWideCarrylessMultiply())
        return foldWideBlocks(reg, source, count, CopyTo { destination });
    if (count >= Lanes * Block && hasCarrylessMultiply())
        return foldBlocks(reg, source, count, CopyTo { destination });
    std::memcpy(destination, source, count);
    return updateSliced(reg, source, count);
}

bool Crc32::hasCarrylessMultiply()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}

bool Crc32::hasWideCarrylessMultiply()
{
    __builtin_cpu_init();
    return hasCarrylessMultiply() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")
        && __builtin_cpu_supports("vpclmulqdq");
}

std::uint32_t Crc32::updateWide(std::uint32_t reg, const std::uint8_t* data, std::size_t count)
{
    if (count < WideLanes * WideBlock || !hasWideCarrylessMultiply())
        return updateFolded(reg, data, count);
    return foldWideBlocks(reg, data, count, NoCopy {});
}

std::uint32_t Crc32::updateFolded(std::uint32_t reg, const std::uint8_t* data, std::size_t count)
{
    if (count < Lanes * Block || !hasCarrylessMultiply())
        return updateSliced(reg, data, count);
    return foldBlocks(reg, data, count, NoCopy {});
}

} // namespace Kestrum
