// Two version texts separated by a NUL byte: comparing them must never crash
// and must be antisymmetric, and every version equals itself.
#include "version.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const int split = input.indexOf('\0');
    const Version a(QString::fromUtf8(split < 0 ? input : input.left(split)));
    const Version b(QString::fromUtf8(split < 0 ? QByteArray() : input.mid(split + 1)));
    const int forward = Version::compare(a, b);
    const int backward = Version::compare(b, a);
    if (forward != -backward || forward < -1 || forward > 1)
        std::abort();
    if (Version::compare(a, a) != 0 || Version::compare(b, b) != 0)
        std::abort();
    return 0;
}
