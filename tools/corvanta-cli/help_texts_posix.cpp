/*
 * Holds the POSIX wording of the help as three constants. The include is needed for more than the
 * names: a const at namespace scope is private to its source file unless an extern declaration,
 * here the header's, comes first.
 */
#include "help_texts.h"

const char* const UsbOptionHelp
    = "  --usb PATH      the USB printer device, e.g. /dev/usb/lp0 (see \"list\")\n";

// Ends without a line end, unlike the other two texts.
const char* const DoctorDetails
    = "Checks in order: Kestrum printers attached by USB, the printer driver bound,\n"
      "the device node, this user's permission (and which group or udev rule\n"
      "grants it), other programs holding the node, and an answer from the\n"
      "printer; with --ip, the TCP connection time and one error read instead.\n"
      "Each step shows its verdict and, when it fails, the fix. Exits with 0 when\n"
      "a printer is usable, with 3 otherwise.";

// The doubled backslash prints as a single one, so the person sees '%s\n' as the shell needs it.
const char* const Examples
    = "Examples:\n"
      "  corvanta-cli list\n"
      "  corvanta-cli --ip 192.168.1.20 status --json\n"
      "  CORVANTA_IP=printer.example:9100 corvanta-cli --json info\n"
      "  corvanta-cli get delta-print-power encoding-start\n"
      "  corvanta-cli set delta-print-power=2 operation-eject-speed=475\n"
      "  corvanta-cli backup -o printer.json && corvanta-cli restore --dry-run printer.json\n"
      "  corvanta-cli print --card-size cr80 --copies 2 badge.png\n"
      "  printf '%s\\n' \"$PASSWORD\" | corvanta-cli wifi join Workshop --password-stdin\n";
