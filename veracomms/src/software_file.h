// What kind of file a software update is: a raw image that the library frames
// itself, a file that already holds a complete request frame, or a well-formed
// XML document that is not an update at all.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Kestrum {

enum class SoftwareFileKind {
    Raw,
    Frame,
    NotAnUpdate,
};

SoftwareFileKind classifySoftwareFile(const std::uint8_t* bytes, std::size_t size);

} // namespace Kestrum
