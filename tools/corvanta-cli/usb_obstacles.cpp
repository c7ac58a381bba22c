/*
 * Sets the devices the diagnosis finds against the printers already listed, matching them by path,
 * and returns the rest, each with a short problem word for scripts and a sentence for people.
 */
#include "usb_obstacles.h"

#include "output.h"
#include "printer_access.h"

#include <algorithm>

std::string problemName(Kestrum::UsbAccess access)
{
    switch (access) {
    case Kestrum::UsbAccess::NoPrinterNode:
        return "no-driver";
    case Kestrum::UsbAccess::NoPermission:
        return "no-permission";
    case Kestrum::UsbAccess::Busy:
        return "busy";
    case Kestrum::UsbAccess::OpenFailed:
        return "open-failed";
    // Leaves the switch for the shared answer below, which also serves a value that has no case
    // here.
    case Kestrum::UsbAccess::Opens:
        break;
    }
    return "no-answer";
}

std::vector<UnusableUsbPrinter> unusableUsbPrinters(
    Kestrum::Comms& comms, const std::vector<Kestrum::UsbPrinterInfo>& listed)
{
    std::vector<UnusableUsbPrinter> unusable;
    for (const Kestrum::UsbDeviceDiagnosis& device : comms.diagnoseUsbDevices()) {
        const bool isListed
            = std::any_of(listed.begin(), listed.end(), [&](const Kestrum::UsbPrinterInfo& info) {
                  // An empty path matches nothing; otherwise a device without one could pass as
                  // listed and drop out of the findings.
                  return !device.path.empty() && info.path == device.path;
              });
        if (isListed)
            continue;
        UnusableUsbPrinter printer { device, problemName(device.access),
            fromQString(PrinterAccess::usbDeviceObstacle(device)) };
        unusable.push_back(std::move(printer));
    }
    return unusable;
}
