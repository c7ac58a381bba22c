// A printer's path on Windows is a long device interface name, copied from
// "list" rather than typed.
#include "help_texts.h"

const char* const UsbOptionHelp = "  --usb PATH      the USB printer's device path, as \"list\" shows it\n";

const char* const DoctorDetails
    = "Checks in order: Kestrum printers attached by USB, Windows' USB printing\n"
      "support bound to each, its printer device, this user's access to it, another\n"
      "program (a print queue or another service tool) holding it, and an answer\n"
      "from the printer; with --ip, the TCP connection time and one error read\n"
      "instead. Each step shows its verdict and, when it fails, the fix. Exits with\n"
      "0 when a printer is usable, with 3 otherwise.";
