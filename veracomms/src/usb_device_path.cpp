/*
 * Splits the two forms of a Windows USB device name into vendor id, product id and instance. Each
 * entry point hands parseParts its own prefix and separator; parseParts cuts the text and passes
 * the id section to parseIds. The caller's name changes only when the whole text parses.
 */
#include "usb_device_path.h"

#include <algorithm>
#include <cctype>

namespace Kestrum {

namespace {

std::string lowered(std::string text)
{
    // tolower is undefined for negative values, so each char arrives as unsigned char.
    std::transform(text.begin(), text.end(), text.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool isHexId(const std::string& text)
{
    return text.size() == 4
        && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

// "vid_3f1c&pid_0042" (any case), possibly followed by "&mi_00" on a
// composite device's interface.
bool parseIds(const std::string& text, UsbDeviceName& name)
{
    const std::string ids = lowered(text);
    if (ids.size() < 17 || ids.compare(0, 4, "vid_") != 0 || ids.compare(8, 5, "&pid_") != 0)
        return false;
    // Index 17 follows the four product digits, so a fifth digit is refused while "&mi_00" passes.
    if (ids.size() > 17 && ids[17] != '&')
        return false;
    const std::string vendor = ids.substr(4, 4);
    const std::string product = ids.substr(13, 4);
    if (!isHexId(vendor) || !isHexId(product))
        return false;
    name.vendorId = vendor;
    name.productId = product;
    return true;
}

// Splits "<prefix><ids><separator><instance>[<separator><rest>]".
bool parseParts(
    const std::string& text, const std::string& prefix, char separator, bool needsRest, UsbDeviceName& name)
{
    // Only text is lowered, so prefix must be given in lower case.
    if (text.size() <= prefix.size() || lowered(text.substr(0, prefix.size())) != prefix)
        return false;
    const std::size_t idsEnd = text.find(separator, prefix.size());
    if (idsEnd == std::string::npos)
        return false;
    const std::size_t instanceEnd = text.find(separator, idsEnd + 1);
    // An interface path needs a second separator after the instance; an instance id must not have
    // one.
    if (needsRest != (instanceEnd != std::string::npos))
        return false;
    UsbDeviceName parsed;
    if (!parseIds(text.substr(prefix.size(), idsEnd - prefix.size()), parsed))
        return false;
    parsed.instance = text.substr(idsEnd + 1, needsRest ? instanceEnd - idsEnd - 1 : std::string::npos);
    if (parsed.instance.empty())
        return false;
    name = parsed;
    return true;
}

} // namespace

bool parseUsbInterfacePath(const std::string& text, UsbDeviceName& name)
{
    return parseParts(text, "\\\\?\\usb#", '#', true, name);
}

bool parseUsbInstanceId(const std::string& text, UsbDeviceName& name)
{
    return parseParts(text, "usb\\", '\\', false, name);
}

} // namespace Kestrum
