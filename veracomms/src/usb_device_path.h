// The parts of a Windows USB device name that discovery needs. SetupAPI names
// a printer-class interface after its USB device,
// "\\?\usb#vid_3f1c&pid_0042#<serial>#{28d78fad-...}", and names the device
// itself "USB\VID_3F1C&PID_0042\<serial>"; both carry the vendor and product
// ids and the instance (the serial number, or a port-derived id when the
// device has none). Case differs between Windows releases.
#pragma once

#include <string>

namespace Kestrum {

struct UsbDeviceName {
    std::string vendorId; // four lower-case hex digits
    std::string productId; // four lower-case hex digits
    std::string instance; // as given, case kept
};

// False when text is neither form, or its ids are not four hex digits each.
bool parseUsbInterfacePath(const std::string& text, UsbDeviceName& name);
bool parseUsbInstanceId(const std::string& text, UsbDeviceName& name);

} // namespace Kestrum
