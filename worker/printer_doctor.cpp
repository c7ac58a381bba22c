/*
 * Checks the way to a printer one step at a time and records a verdict, a finding and a fix for
 * each step. walkToPrinter picks the USB or the network walk, and both report through one Steps
 * object, which fills the DoctorWalk and tells the caller as it goes. The order matters, since
 * each step relies on what the earlier ones established and a failed one ends the walk for that
 * device. doctorDocument turns the finished walk into JSON.
 */
#include "printer_doctor.h"

#include "error_record.h"
#include "printer_access.h"
#include "system_error.h"
#include "usb_node_checks.h"

#include <QJsonArray>

#include <chrono>

namespace {

std::string toText(const QString& text)
{
    return text.toUtf8().toStdString();
}

// The steps so far; adding one tells the caller and returns its verdict, so
// that a walk reads "if (!verdicts.add(...)) stop".
class Steps {
public:
    // Keeps references only, so the walk and the callback must outlive this object; in
    // walkToPrinter both do.
    Steps(DoctorWalk& walk, const std::function<void(const DoctorStep&)>& onStep)
        : walk(walk)
        , onStep(onStep)
    {
    }

    bool add(DoctorStep step)
    {
        // The callback comes before the move, which may leave the step's strings empty. For the
        // same reason the verdict is read from the stored step. An empty callback is skipped, as
        // calling it would throw.
        if (onStep)
            onStep(step);
        walk.steps.push_back(std::move(step));
        return walk.steps.back().ok;
    }

private:
    DoctorWalk& walk;
    const std::function<void(const DoctorStep&)>& onStep;
};

// Measured on the steady clock, so a change of the system time during the walk cannot distort the
// result.
long millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return long(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count());
}

std::string identityText(const Kestrum::KeyValStore& identity)
{
    // Looks keys up with find, so one the printer left out gives empty text instead of an
    // exception. Values "A", "B" and "12" read "A B (12)".
    const auto value = [&](const char* key) {
        const auto found = identity.find(key);
        return found == identity.end() ? std::string() : found->second;
    };
    return value("id-manufacturer") + " " + value("id-model-name") + " (" + value("id-printer-serial") + ")";
}

std::string errorState(const std::string& error)
{
    return error.empty() ? "no error" : "the printer reports " + toText(ErrorRecord::parse(error).oneLine());
}

// How each step opens the printer: with the reply wait the caller gives.
Kestrum::OpenOptions openOptions(const DoctorTarget& options)
{
    Kestrum::OpenOptions open;
    open.replyTimeoutMs = options.timeoutMs;
    return open;
}

// Why a read got no usable answer, as the library saw it: a damaged reply is
// a different fault (cabling, noise, another program on the line) from none.
std::string noAnswer(const Kestrum::Printer* printer, const DoctorTarget& options)
{
    // Used for the wording only; the wait itself is set in openOptions. Whole seconds are shown:
    // 2500 gives "2 s", and 0 gives "7 s".
    const unsigned waitedMs = options.timeoutMs ? options.timeoutMs : 7000;
    const std::string waited = std::to_string(waitedMs / 1000) + " s";
    // A null printer, one that could not be opened, is reported like a closed connection. NoAnswer
    // and None share the sentence about the wait.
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
bool walkUsbDevice(Kestrum::Comms& comms, const Kestrum::UsbDeviceDiagnosis& device,
    const DoctorTarget& options, Steps& verdicts)
{
    const std::string& where = device.location;
    // Worked out once, because every failing step of this device offers the same fix.
    const std::string fix = toText(PrinterAccess::usbDeviceObstacle(device));
    // An empty path means no driver is bound, and the later steps need the path, so the walk
    // cannot go on without it.
    if (!verdicts.add({ "driver", where, !device.path.empty(),
            device.path.empty() ? "no printer driver is bound to its printer interface"
                                : "the printer driver is bound",
            device.path.empty() ? fix : "" }))
        return false;
    const bool nodeExists = usbNodeExists(device.path);
    // A node may outlive the driver's hold on the device: it then opens to ENODEV or ENXIO.
    const bool nodeWorks = nodeExists && device.access != Kestrum::UsbAccess::NoPrinterNode;
    // Three findings are possible: the path itself when the node works, the system's error when it
    // exists but leads nowhere, and a plain statement when it is absent.
    if (!verdicts.add({ "node", where, nodeWorks,
            nodeWorks        ? device.path
                : nodeExists ? device.path + " leads to no device: " + systemErrorText(device.openError)
                             : device.path + " does not exist",
            nodeWorks ? "" : fix }))
        return false;
    // add returns the step's verdict, so returning a failed step's result both records it and ends
    // this device's walk with false.
    if (device.access == Kestrum::UsbAccess::NoPermission)
        return verdicts.add({ "permission", where, false, usbNodeRefusal(device.path), fix });
    if (device.access == Kestrum::UsbAccess::OpenFailed)
        return verdicts.add({ "permission", where, false,
            "opening " + device.path + " failed: " + systemErrorText(device.openError), fix });
    verdicts.add({ "permission", where, true, usbNodeGrantedBy(device.path), "" });
    // Busy is judged only after permission has been recorded as granted: the node may be opened,
    // but another program has it.
    if (device.access == Kestrum::UsbAccess::Busy)
        return verdicts.add({ "holders", where, false, usbNodeHolders(device.holders), fix });
    verdicts.add({ "holders", where, true, "no other program has it open", "" });

    // The keys say which settings to read; their empty values are replaced by the reply and then
    // make up the finding.
    Kestrum::KeyValStore identity { { "id-manufacturer", "" }, { "id-model-name", "" },
        { "id-printer-serial", "" } };
    std::string error;
    const std::unique_ptr<Kestrum::Printer> printer = comms.getUsbPrinter(device.path, openOptions(options));
    // The null check comes first, so a printer that did not open is never read from; noAnswer
    // accepts the null pointer as well.
    const bool answered = printer && printer->readSettings(identity, error, 0);
    // An answer is enough for a good verdict. An error the printer reports, such as an open door,
    // appears in the finding but does not make the step fail.
    return verdicts.add({ "answers", where, answered,
        answered ? identityText(identity) + ", " + errorState(error) : noAnswer(printer.get(), options),
        answered ? "" : fix });
}

bool walkUsb(Kestrum::Comms& comms, const DoctorTarget& options, Steps& verdicts)
{
    const std::vector<Kestrum::UsbDeviceDiagnosis> devices = comms.diagnoseUsbDevices();
    std::string found;
    // Joins the devices with commas, putting none before the first. One without a product text is
    // listed as "a device on USB port" and its location.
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
    // The call stands left of the ||, so every device is walked even after one has answered. The
    // other way round, the first usable printer would hide the problems of the rest.
    for (const Kestrum::UsbDeviceDiagnosis& device : devices)
        usable = walkUsbDevice(comms, device, options, verdicts) || usable;
    return usable;
}

bool walkNetwork(Kestrum::Comms& comms, const DoctorTarget& options, Steps& verdicts)
{
    const std::string where = options.ipAddress + ":" + std::to_string(options.port);
    const std::string fix
        = toText(PrinterAccess::networkOpenFailure(QString::fromStdString(options.ipAddress), options.port));
    const auto connecting = std::chrono::steady_clock::now();
    const std::unique_ptr<Kestrum::Printer> printer = comms.getEthernetPrinter(
        options.ipAddress, static_cast<Kestrum::Port>(options.port), openOptions(options));
    // Taken before the step is added, so the time the callback needs is not counted as connecting
    // time.
    const long connectMs = millisecondsSince(connecting);
    if (!verdicts.add({ "connect", where, printer != nullptr,
            printer ? "connected in " + std::to_string(connectMs) + " ms"
                    : std::string("no connection: ") + systemErrorText(Kestrum::lastOpenError()),
            printer ? "" : fix }))
        return false;
    // Left empty because no setting is wanted here: the read serves to get the error record and to
    // show that a printer speaks at this address.
    Kestrum::KeyValStore none;
    std::string error;
    // A fresh start time keeps the connecting time out of the answer time.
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

} // namespace

// An empty address selects the USB walk, where one answering device makes the whole walk usable.
// The steps land in walk through the reference Steps holds.
DoctorWalk walkToPrinter(
    Kestrum::Comms& comms, const DoctorTarget& target, const std::function<void(const DoctorStep&)>& onStep)
{
    DoctorWalk walk;
    Steps steps(walk, onStep);
    walk.usable
        = target.ipAddress.empty() ? walkUsb(comms, target, steps) : walkNetwork(comms, target, steps);
    return walk;
}

QJsonObject doctorDocument(const DoctorWalk& walk)
{
    // Passing the length converts the whole string, even if it holds a zero byte.
    const auto text
        = [](const std::string& value) { return QString::fromUtf8(value.data(), int(value.size())); };
    QJsonArray list;
    // Steps keep the order in which they were taken, and "fix" is written even when it is empty,
    // so each entry has the same keys.
    for (const DoctorStep& step : walk.steps)
        list.append(QJsonObject { { "check", text(step.check) }, { "subject", text(step.subject) },
            { "verdict", step.ok ? "ok" : "problem" }, { "finding", text(step.finding) },
            { "fix", text(step.fix) } });
    return QJsonObject { { "steps", list }, { "usable", walk.usable } };
}
