/*
 * Opens the printer the options choose and hands it back ready for use. An IP address wins over a
 * USB path, and with neither there must be exactly one USB printer. The opened session is wrapped
 * in a timeout, then in a trace, as the options ask, and the Printer takes ownership of the
 * outermost layer. Whatever prevents this is thrown as a sentence for the user.
 */
#include "printer_selection.h"

#include "command_line.h"
#include "ethernet_session.h"
#include "exit_status.h"
#include "host_lookup.h"
#include "output.h"
#include "printer_access.h"
#include "system_error.h"
#include "timeout_session.h"
#include "trace_log.h"
#include "trace_session.h"
#include "usb_session.h"

#include <cerrno>

namespace {

// The texts have no full stop, because the caller puts them inside its own sentence. Zero stands
// for a session that is not open yet reports no error.
std::string reasonText(int error)
{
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

// None found is a failed exchange, several are bad usage: the user can settle the second by naming
// a path from the list.
std::string onlyUsbPrinter(Kestrum::Comms& comms)
{
    const std::vector<Kestrum::UsbPrinterInfo> printers = comms.getUsbPrinterInfos();
    if (printers.empty())
        throw ExchangeFailure("No USB printer found. Connect and switch on the printer, or name it with "
                              "--usb PATH or --ip ADDRESS.");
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

SelectedPrinter openSelectedPrinter(Kestrum::Comms& comms, const GlobalOptions& options, TraceLog* trace)
{
    SelectedPrinter selected;
    std::unique_ptr<Kestrum::Session> session;
    int openError = 0;
    if (!options.ipAddress.empty()) {
        // Messages show the address as it was given, not the resolved one.
        selected.name = options.ipAddress + ":" + std::to_string(options.port);
        auto ethernet = std::make_unique<Kestrum::EthernetSession>(
            resolvedAddress(options.ipAddress), static_cast<Kestrum::Port>(options.port));
        // Read before the move, which leaves `ethernet` null.
        openError = ethernet->openError();
        session = std::move(ethernet);
    } else {
        selected.name = options.usbPath.empty() ? onlyUsbPrinter(comms) : options.usbPath;
        auto usb = std::make_unique<Kestrum::UsbSession>(selected.name);
        openError = usb->openError();
        session = std::move(usb);
    }
    // The permission sentence names the node's group and the udev rule that let the user in.
    if (!session->isOpen() && openError == EACCES && options.ipAddress.empty())
        throw ExchangeFailure(
            fromQString(PrinterAccess::usbOpenFailure(QString::fromStdString(selected.name))));
    if (!session->isOpen())
        throw ExchangeFailure(
            "Cannot open the printer " + selected.name + ": " + reasonText(openError) + ".");
    // Zero adds no layer, so the session keeps its own timeouts.
    if (options.timeoutMs != 0)
        session = std::make_unique<TimeoutSession>(std::move(session), options.timeoutMs);
    // Wrapped last, so the trace sits outside the timeout layer. The entry is reached only by a
    // session that did open.
    if (trace) {
        trace->entry("--", "session opened to " + selected.name);
        session = std::make_unique<TraceSession>(std::move(session), *trace);
    }
    selected.printer = std::make_unique<Kestrum::Printer>(std::move(session));
    return selected;
}
