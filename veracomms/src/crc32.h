// CRC-32/BZIP2: polynomial 0x04C11DB7, initial 0xFFFFFFFF, not reflected,
// final complement. Check value over "123456789" is 0xFC891918.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Kestrum {

class Crc32 {
public:
    void reset() { reg = 0xFFFFFFFFu; }
    // Goes on from the value() of an earlier checksum, as if its bytes came first.
    void resume(std::uint32_t value) { reg = ~value; }
    void update(const void* data, std::size_t count);
    std::uint32_t value() const { return ~reg; }
    // Copies count bytes from source to destination and adds them to the
    // checksum in the same pass, so each byte is read once.
    void copy(void* destination, const void* source, std::size_t count);

    // The byte-wise table loop, kept as the reference the fast paths are tested against.
    static std::uint32_t updateBytewise(std::uint32_t reg, const std::uint8_t* data, std::size_t count);
    // The portable table fallback and the carry-less multiplication paths,
    // 128-bit (PCLMULQDQ) and 512-bit (VPCLMULQDQ); each falls back to the
    // next narrower one when the processor lacks it.
    static std::uint32_t updateSliced(std::uint32_t reg, const std::uint8_t* data, std::size_t count);
    static std::uint32_t updateFolded(std::uint32_t reg, const std::uint8_t* data, std::size_t count);
    static std::uint32_t updateWide(std::uint32_t reg, const std::uint8_t* data, std::size_t count);
    // Checksums and copies in one pass over the source, on the widest path.
    static std::uint32_t updateCopying(
        std::uint32_t reg, std::uint8_t* destination, const std::uint8_t* source, std::size_t count);
    static bool hasCarrylessMultiply();
    static bool hasWideCarrylessMultiply();

private:
    std::uint32_t reg = 0xFFFFFFFFu;
};

} // namespace Kestrum
