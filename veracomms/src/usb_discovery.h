// The platform's lists of attached USB devices of the supported vendor: the
// printer-class devices in enumeration order, and every device of the vendor.
#pragma once

#include <string>
#include <vector>

namespace Kestrum {

struct UsbDeviceEntry {
    std::string path; // the device node that opens the printer
    std::string location; // the USB port path, empty when unknown
};

std::vector<UsbDeviceEntry> enumerateUsbPrinterDevices();

// A USB device of the supported vendor, with or without a printer interface.
struct UsbVendorDevice {
    std::string location; // the USB port path
    std::string product; // empty when the device gives none
    std::string node; // the printer-class device node; empty when no interface has one
};

// Every attached USB device of the supported vendor, ordered by port path.
std::vector<UsbVendorDevice> enumerateUsbVendorDevices();

} // namespace Kestrum
