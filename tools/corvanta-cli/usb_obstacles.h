// Attached printers of the vendor that the USB list leaves out, each with a
// short name of what stands in the way (for scripts) and the sentence that
// says what to do (for people).
#pragma once

#include <veracomms/veracomms.h>

#include <string>
#include <vector>

struct UnusableUsbPrinter {
    Kestrum::UsbDeviceDiagnosis device;
    std::string problem; // no-driver, no-permission, busy, open-failed or no-answer
    std::string reason;
};

// The short name of an obstacle; "no-answer" for a node that opens.
std::string problemName(Kestrum::UsbAccess access);

// The devices the diagnostic finds that are not among the printers listed.
std::vector<UnusableUsbPrinter> unusableUsbPrinters(
    Kestrum::Comms& comms, const std::vector<Kestrum::UsbPrinterInfo>& listed);
