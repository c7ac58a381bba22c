// The words of the help that name the platform's own ways to a USB printer.
#pragma once

// The --usb lines of the tool's help, each ending in a line end.
extern const char* const UsbOptionHelp;

// The examples that end the tool's help, in the platform's usual shell.
extern const char* const Examples;

// The doctor's --help after its summary.
extern const char* const DoctorDetails;
