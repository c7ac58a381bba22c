// The platform's list of attached USB printer-class devices of the supported
// vendor, in enumeration order.
#pragma once

#include <string>
#include <vector>

namespace Kestrum {

struct UsbDeviceEntry {
    std::string path; // the device node that opens the printer
    std::string location; // the USB port path, empty when unknown
};

std::vector<UsbDeviceEntry> enumerateUsbPrinterDevices();

} // namespace Kestrum
