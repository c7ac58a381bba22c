// Which printer a command talks to: --usb PATH, --ip ADDRESS [--port N], or
// the only supported USB printer attached.
#pragma once

#include <veracomms/veracomms.h>

#include <memory>
#include <string>

struct GlobalOptions;
class TraceLog;
namespace recordings {
class RecordingFile;
}

// Who is told of every frame of a session: the trace, a field recording;
// either may be null.
struct SessionWatchers {
    TraceLog* trace = nullptr;
    std::shared_ptr<recordings::RecordingFile> recording;
};

struct SelectedPrinter {
    std::unique_ptr<Kestrum::Printer> printer;
    std::string name; // for messages: the device path or address:port
};

// Throws UsageError when several USB printers leave the choice open, and
// ExchangeFailure when none is found or the chosen one cannot be opened.
// Every frame of the session goes to the watchers.
SelectedPrinter openSelectedPrinter(
    Kestrum::Comms& comms, const GlobalOptions& options, const SessionWatchers& watchers);
