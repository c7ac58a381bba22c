// doctor: walks the way from this computer to a printer in the order it is
// taken (attached, driver bound, device node, permission, other holders, an
// answer; for --ip the connection and one error read) and gives a verdict and
// a fix for each step. A step that fails ends the walk for that printer.
#include "command_context.h"
#include "commands.h"
#include "error_record.h"
#include "exit_status.h"
#include "printer_access.h"
#include "system_error.h"
#include "usb_node_checks.h"
#include "usb_obstacles.h"

#include <QJsonArray>
#include <QJsonObject>

#include <chrono>

namespace {

struct Step {
    std::string check;
    std::string subject; // the USB port path or the address; empty for the tool itself
    bool ok;
    std::string finding;
    std::string fix; // empty when ok
};

class Verdicts {
public:
    // Without an output the steps are only collected (the support bundle's findings).
    explicit Verdicts(Output* output)
        : output(output)
    {
    }

    // Returns ok, so that a walk reads "if (!verdicts.add(...)) stop".
    bool add(Step step)
    {
        if (output && !output->json()) {
            std::string check = step.check;
            check.resize(12, ' ');
            output->line(std::string(step.ok ? "[ok]      " : "[problem] ") + check
                + printable(step.subject.empty() ? step.finding : step.subject + ": " + step.finding));
            if (!step.fix.empty())
                output->line("          fix: " + printable(step.fix));
        }
        const bool ok = step.ok;
        steps.push_back(std::move(step));
        return ok;
    }

    QJsonObject document(bool usable) const
    {
        QJsonArray list;
        for (const Step& step : steps)
            list.append(QJsonObject { { "check", jsonText(step.check) },
                { "subject", jsonText(step.subject) }, { "verdict", step.ok ? "ok" : "problem" },
                { "finding", jsonText(step.finding) }, { "fix", jsonText(step.fix) } });
        return QJsonObject { { "steps", list }, { "usable", usable } };
    }

    int finish(bool usable) const
    {
        if (output->json()) {
            // The error member's message, and the line on stderr, say it in one sentence.
            if (!usable)
                complain(
                    "No printer is usable yet; the fix of each step that found a problem says what to do.");
            output->document(document(usable));
        } else {
            output->line(usable ? "A printer is usable." : "No printer is usable yet; see the fixes above.");
        }
        return usable ? ExitOk : ExitExchangeFailed;
    }

private:
    Output* output;
    std::vector<Step> steps;
};

long millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return long(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count());
}

std::string identityText(const Kestrum::KeyValStore& identity)
{
    const auto value = [&](const char* key) {
        const auto found = identity.find(key);
        return found == identity.end() ? std::string() : found->second;
    };
    return value("id-manufacturer") + " " + value("id-model-name") + " (" + value("id-printer-serial") + ")";
}

std::string errorState(const std::string& error)
{
    return error.empty() ? "no error" : "the printer reports " + describeError(error);
}

// How each step opens the printer: with the reply wait --timeout gives.
Kestrum::OpenOptions openOptions(const GlobalOptions& options)
{
    Kestrum::OpenOptions open;
    open.replyTimeoutMs = options.timeoutMs;
    return open;
}

// Why a read got no usable answer, as the library saw it: a damaged reply is
// a different fault (cabling, noise, another program on the line) from none.
std::string noAnswer(const Kestrum::Printer* printer, const GlobalOptions& options)
{
    const unsigned waitedMs = options.timeoutMs ? options.timeoutMs : 7000;
    const std::string waited = std::to_string(waitedMs / 1000) + " s";
    switch (printer ? printer->lastFailure() : Kestrum::Printer::Failure::Disconnected) {
    case Kestrum::Printer::Failure::DamagedReply:
        return "the reply was damaged (a bad checksum, a frame cut short or text that is not XML)";
    case Kestrum::Printer::Failure::Disconnected:
        return "the connection closed before a reply";
    case Kestrum::Printer::Failure::NoAnswer:
    case Kestrum::Printer::Failure::None:
        break;
    }
    return "no reply within " + waited;
}

// One attached device, from its driver to an answer. True when it answered.
bool walkUsbDevice(Kestrum::Comms& comms, const Kestrum::UsbDeviceDiagnosis& device, const GlobalOptions& options,
    Verdicts& verdicts)
{
    const std::string& where = device.location;
    const std::string fix = fromQString(PrinterAccess::usbDeviceObstacle(device));
    if (!verdicts.add({ "driver", where, !device.path.empty(),
            device.path.empty() ? "no printer driver is bound to its printer interface"
                                : "the printer driver is bound",
            device.path.empty() ? fix : "" }))
        return false;
    const bool nodeExists = usbNodeExists(device.path);
    // A node may outlive the driver's hold on the device: it then opens to ENODEV or ENXIO.
    const bool nodeWorks = nodeExists && device.access != Kestrum::UsbAccess::NoPrinterNode;
    if (!verdicts.add({ "node", where, nodeWorks,
            nodeWorks        ? device.path
                : nodeExists ? device.path + " leads to no device: " + systemErrorText(device.openError)
                             : device.path + " does not exist",
            nodeWorks ? "" : fix }))
        return false;
    if (device.access == Kestrum::UsbAccess::NoPermission)
        return verdicts.add({ "permission", where, false, usbNodeRefusal(device.path), fix });
    if (device.access == Kestrum::UsbAccess::OpenFailed)
        return verdicts.add({ "permission", where, false,
            "opening " + device.path + " failed: " + systemErrorText(device.openError), fix });
    verdicts.add({ "permission", where, true, usbNodeGrantedBy(device.path), "" });
    if (device.access == Kestrum::UsbAccess::Busy)
        return verdicts.add({ "holders", where, false, usbNodeHolders(device.holders), fix });
    verdicts.add({ "holders", where, true, "no other program has it open", "" });

    Kestrum::KeyValStore identity { { "id-manufacturer", "" }, { "id-model-name", "" },
        { "id-printer-serial", "" } };
    std::string error;
    const std::unique_ptr<Kestrum::Printer> printer = comms.getUsbPrinter(device.path, openOptions(options));
    const bool answered = printer && printer->readSettings(identity, error, 0);
    return verdicts.add({ "answers", where, answered,
        answered ? identityText(identity) + ", " + errorState(error) : noAnswer(printer.get(), options),
        answered ? "" : fix });
}

bool walkUsb(Kestrum::Comms& comms, const GlobalOptions& options, Verdicts& verdicts)
{
    const std::vector<Kestrum::UsbDeviceDiagnosis> devices = comms.diagnoseUsbDevices();
    std::string found;
    for (const Kestrum::UsbDeviceDiagnosis& device : devices)
        found += (found.empty() ? "" : ", ")
            + (device.product.empty() ? std::string("a device") : device.product) + " on USB port "
            + device.location;
    if (!verdicts.add({ "attached", "", !devices.empty(),
            devices.empty() ? "no Kestrum printer (USB vendor id " KESTRUM_USB_VENDOR_ID ") is attached"
                            : found,
            devices.empty() ? attachPrinterAdvice() : "" }))
        return false;
    bool usable = false;
    for (const Kestrum::UsbDeviceDiagnosis& device : devices)
        usable = walkUsbDevice(comms, device, options, verdicts) || usable;
    return usable;
}

bool walkNetwork(Kestrum::Comms& comms, const GlobalOptions& options, Verdicts& verdicts)
{
    const std::string where = options.ipAddress + ":" + std::to_string(options.port);
    const std::string fix = fromQString(
        PrinterAccess::networkOpenFailure(QString::fromStdString(options.ipAddress), options.port));
    const auto connecting = std::chrono::steady_clock::now();
    const std::unique_ptr<Kestrum::Printer> printer
        = comms.getEthernetPrinter(options.ipAddress, static_cast<Kestrum::Port>(options.port), openOptions(options));
    const long connectMs = millisecondsSince(connecting);
    if (!verdicts.add({ "connect", where, printer != nullptr,
            printer ? "connected in " + std::to_string(connectMs) + " ms"
                    : std::string("no connection: ") + systemErrorText(Kestrum::lastOpenError()),
            printer ? "" : fix }))
        return false;
    Kestrum::KeyValStore none;
    std::string error;
    const auto reading = std::chrono::steady_clock::now();
    const bool answered = printer->readSettings(none, error, 0);
    return verdicts.add({ "error-read", where, answered,
        answered ? "answered in " + std::to_string(millisecondsSince(reading)) + " ms, " + errorState(error)
                 : noAnswer(printer.get(), options),
        answered
            ? ""
            : "Something answers at this address but not as a Kestrum printer: check the address and the "
              "port (the printer listens on 9100)." });
}

// The walk for the printer the global options name, and the tool's version.
bool walk(CommandContext& context, Verdicts& verdicts)
{
    const bool usable = context.options.ipAddress.empty()
        ? walkUsb(context.comms(), context.options, verdicts)
        : walkNetwork(context.comms(), context.options, verdicts);
    verdicts.add({ "version", "", true, "corvanta-cli " CORVANTA_VERSION, "" });
    return usable;
}

} // namespace

int runDoctor(CommandContext& context, const Words& words)
{
    const CommandArguments arguments = parseCommandArguments(words, {});
    if (!arguments.positional.empty())
        throw UsageError("doctor takes no arguments.");
    Verdicts verdicts(&context.output);
    return verdicts.finish(walk(context, verdicts));
}

QJsonObject doctorFindings(CommandContext& context)
{
    Verdicts verdicts(nullptr);
    const bool usable = walk(context, verdicts);
    return verdicts.document(usable);
}
