#include "help_texts.h"

const char* const UsbOptionHelp
    = "  --usb PATH      the USB printer device, e.g. /dev/usb/lp0 (see \"list\")\n";

const char* const DoctorDetails
    = "Checks in order: Kestrum printers attached by USB, the printer driver bound,\n"
      "the device node, this user's permission (and which group or udev rule\n"
      "grants it), other programs holding the node, and an answer from the\n"
      "printer; with --ip, the TCP connection time and one error read instead.\n"
      "Each step shows its verdict and, when it fails, the fix. Exits with 0 when\n"
      "a printer is usable, with 3 otherwise.";
