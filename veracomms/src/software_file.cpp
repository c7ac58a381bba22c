#include "software_file.h"

#include <pugixml.hpp>

#include <algorithm>

namespace Kestrum {

SoftwareFileKind classifySoftwareFile(const std::uint8_t* bytes, std::size_t size)
{
    // A frame starts with its document text and ends the text with 0x00;
    // anything else can only be an image for the printer to take as it is.
    if (size == 0 || bytes[0] != '<')
        return SoftwareFileKind::Raw;
    const std::uint8_t* terminator = std::find(bytes, bytes + size, std::uint8_t { 0 });
    if (terminator == bytes + size)
        return SoftwareFileKind::Raw;

    pugi::xml_document document;
    const auto textSize = static_cast<std::size_t>(terminator - bytes);
    if (!document.load_buffer(bytes, textSize, pugi::parse_default, pugi::encoding_auto))
        return SoftwareFileKind::Raw;
    return document.child("prn").child("update-software") ? SoftwareFileKind::Frame
                                                          : SoftwareFileKind::NotAnUpdate;
}

} // namespace Kestrum
