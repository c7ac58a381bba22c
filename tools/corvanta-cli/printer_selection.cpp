/*
 * Opens the one printer a command talks to and ties the session's watchers to it. The traffic
 * observer is built first, because it is part of the options the printer is opened with. Then the
 * network address, the given USB path or the single attached USB printer is chosen and opened. A
 * failed open ends in an ExchangeFailure worded from the error code; after a successful one the
 * trace and the recording are told the printer's name.
 */
#include "printer_selection.h"

#include "command_line.h"
#include "exit_status.h"
#include "host_lookup.h"
#include "output.h"
#include "printer_access.h"
#include "system_error.h"
#include "trace_session.h"

#include <session_recorder.h>

#include <cerrno>

namespace {

std::string reasonText(int error)
{
    // EINVAL and 0 get wording of their own, as the system's text would not tell the user that the
    // address was malformed or that no cause was recorded.
    switch (error) {
    case EINVAL:
        return "not an IPv4 address such as 192.168.1.20";
    case ETIMEDOUT:
        return "no answer to the connection attempt";
    case 0:
        return "unknown reason";
    default:
        return systemErrorText(error);
    }
}

std::string onlyUsbPrinter(Kestrum::Comms& comms)
{
    const std::vector<Kestrum::UsbPrinterInfo> printers = comms.getUsbPrinterInfos();
    if (printers.empty())
        throw ExchangeFailure("No USB printer found. Connect and switch on the printer, or name it with "
                              "--usb PATH or --ip ADDRESS.");
    // Picking one of several could send the command to the wrong device, so the paths are listed
    // in the form --usb takes.
    if (printers.size() > 1) {
        std::string list;
        for (const Kestrum::UsbPrinterInfo& info : printers)
            list += "\n  " + info.path + "  " + info.description;
        throw UsageError(
            std::to_string(printers.size()) + " USB printers found; choose one with --usb PATH:" + list);
    }
    return printers.front().path;
}

} // namespace

SelectedPrinter openSelectedPrinter(
    Kestrum::Comms& comms, const GlobalOptions& options, const SessionWatchers& watchers)
{
    SelectedPrinter selected;
    Kestrum::OpenOptions open;
    open.replyTimeoutMs = options.timeoutMs;
    // Shared, because the observer is made from the session and this function still needs it after
    // the open, to call opened().
    std::shared_ptr<TraceSession> traced;
    if (watchers.trace) {
        traced = std::make_shared<TraceSession>(*watchers.trace);
        open.traffic = traceObserver(traced);
    }
    std::shared_ptr<recordings::SessionRecorder> recorded;
    if (watchers.recording) {
        recorded = std::make_shared<recordings::SessionRecorder>(watchers.recording);
        Kestrum::TrafficObserver recording = recordings::recordingObserver(recorded);
        // OpenOptions has one observer slot, so with both watchers the two are chained: each frame
        // goes to the trace first, then to the recording.
        if (open.traffic)
            open.traffic = [trace = std::move(open.traffic), recording](const Kestrum::Traffic& traffic) {
                trace(traffic);
                recording(traffic);
            };
        else
            open.traffic = std::move(recording);
    }
    // An address wins over a USB path when both are set.
    if (!options.ipAddress.empty()) {
        selected.name = options.ipAddress + ":" + std::to_string(options.port);
        selected.printer = comms.getEthernetPrinter(
            resolvedAddress(options.ipAddress), static_cast<Kestrum::Port>(options.port), open);
    } else {
        selected.name = options.usbPath.empty() ? onlyUsbPrinter(comms) : options.usbPath;
        selected.printer = comms.getUsbPrinter(selected.name, open);
    }
    // Read straight after the attempt, and only when it gave no printer; 0 stands for success
    // here.
    const int openError = selected.printer ? 0 : Kestrum::lastOpenError();
    // The permission sentence names the node's group and the udev rule that let the user in.
    if (!selected.printer && openError == EACCES && options.ipAddress.empty())
        throw ExchangeFailure(
            fromQString(PrinterAccess::usbOpenFailure(QString::fromStdString(selected.name))));
    if (!selected.printer)
        throw ExchangeFailure(
            "Cannot open the printer " + selected.name + ": " + reasonText(openError) + ".");
    if (traced)
        traced->opened(selected.name);
    if (recorded)
        recorded->opened(selected.name, options.ipAddress.empty() ? "usb" : "tcp");
    return selected;
}
