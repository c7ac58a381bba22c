// Which printer a command talks to: --usb PATH, --ip ADDRESS [--port N], or
// the only supported USB printer attached.
#pragma once

#include <veracomms/veracomms.h>

#include <memory>
#include <string>

struct GlobalOptions;
class TraceLog;

struct SelectedPrinter {
    std::unique_ptr<Kestrum::Printer> printer;
    std::string name; // for messages: the device path or address:port
};

// Throws UsageError when several USB printers leave the choice open, and
// ExchangeFailure when none is found or the chosen one cannot be opened.
// With a trace, every frame of the session goes into it.
SelectedPrinter openSelectedPrinter(Kestrum::Comms& comms, const GlobalOptions& options, TraceLog* trace);
