// A printer's path on Windows is a long device interface name, copied from
// "list" rather than typed. The examples are for PowerShell, the shell a
// Windows technician has at hand.
#include "help_texts.h"

const char* const UsbOptionHelp = "  --usb PATH      the USB printer's device path, as \"list\" shows it\n";

const char* const DoctorDetails
    = "Checks in order: Kestrum printers attached by USB, Windows' USB printing\n"
      "support bound to each, its printer device, this user's access to it, another\n"
      "program (a print queue or another service tool) holding it, and an answer\n"
      "from the printer; with --ip, the TCP connection time and one error read\n"
      "instead. Each step shows its verdict and, when it fails, the fix. Exits with\n"
      "0 when a printer is usable, with 3 otherwise.";

const char* const Examples
    = "Examples (PowerShell):\n"
      "  corvanta-cli list\n"
      "  corvanta-cli --ip 192.168.1.20 status --json\n"
      "  $env:CORVANTA_IP = \"printer.example:9100\"; corvanta-cli --json info\n"
      "  corvanta-cli get delta-print-power encoding-start\n"
      "  corvanta-cli set delta-print-power=2 operation-eject-speed=475\n"
      "  corvanta-cli backup -o printer.json; if ($?) { corvanta-cli restore --dry-run printer.json }\n"
      "  corvanta-cli print --card-size cr80 --copies 2 badge.png\n"
      "  $password | corvanta-cli wifi join Workshop --password-stdin\n";
