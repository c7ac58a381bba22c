// list, info, status and sensors: what the printer reports.
#include "command_context.h"
#include "commands.h"
#include "error_record.h"
#include "exit_status.h"
#include "key_set_catalogue.h"
#include "setting_exchange.h"
#include "usb_obstacles.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <thread>
#include <utility>

namespace {

// Pairs a printer key with the name shown for it; a table's order is the order of the output.
struct Labelled {
    const char* key;
    const char* label;
};

// Used for the text output only: a key without an entry here is not printed by info, while --json
// is given the whole set that was read.
const std::vector<Labelled> IdentityLabels = {
    { "id-model-name", "Model" },
    { "id-manufacturer", "Manufacturer" },
    { "id-printer-serial", "Printer serial" },
    { "id-module-serial", "Module serial" },
    { "id-main-board-serial", "Main board serial" },
    { "id-printhead-serial", "Printhead serial" },
    { "id-sd-card-serial", "SD card serial" },
    { "id-mag-encoder-serial", "Mag encoder serial" },
    { "id-dealer-code", "Dealer code" },
    { "id-project-code", "Project code" },
    { "id-region", "Region" },
    { "id-grade", "Grade" },
    { "ui-language", "Menu language" },
    { "id-usb-vendor", "USB vendor id" },
    { "id-usb-product", "USB product id" },
    { "id-version-system", "System software" },
};

// These labels are also the member names under "capabilities" in the JSON, so rewording one
// changes what scripts read.
const std::vector<Labelled> Capabilities = {
    { "id-capability-mag", "mag" },
    { "id-capability-duplex", "duplex" },
    { "id-capability-chip", "chip" },
    { "id-capability-600dpi", "600dpi" },
    { "id-capability-wifi", "wifi" },
    { "id-capability-web-ui", "web-ui" },
};

// A sensor key without an entry here is left out of the text output, though the JSON is still
// built from the full reading.
const std::vector<Labelled> SensorLabels = {
    { "sensor-adc-dye", "Dye film sensor" },
    { "sensor-adc-current", "Dye motor current" },
    { "sensor-opto-enc-in", "Smart switch" },
    { "sensor-opto-enc-out", "Smart opto" },
    { "sensor-opto-cam", "Cam opto" },
    { "sensor-opto-front", "Front opto" },
    { "sensor-opto-rear", "Rear opto" },
    { "sensor-opto-flip", "Flipper opto" },
    { "sensor-opto-lid", "Lid opto" },
    { "sensor-opto-mid", "Mid opto" },
    { "sensor-position-dye", "Tacho sensor" },
    { "sensor-printhead-temperature", "Printhead temperature (°C)" },
    { "sensor-opto-hopper", "Low cards sensor" },
    { "sensor-opto-exit", "Eject opto" },
    { "id-board-type", "Board type" },
};

// The pause between two readings, counted from the end of one to the start of the next; the time a
// reading takes comes on top.
constexpr std::chrono::milliseconds WatchInterval { 500 };

// Set by the signal handler and polled by the loop in runSensors. The type is one a handler may
// write; volatile makes the loop read it afresh. Nothing here sets it back to 0.
volatile std::sig_atomic_t interrupted = 0;

void onInterrupt(int)
{
    interrupted = 1;
}

// Joins the keys of the given sets into one list, set after set. A key held by two sets is listed
// twice. The sets are passed by pointer, so none is copied.
std::vector<std::string> keysOf(std::initializer_list<const Kestrum::KeyValStore*> sets)
{
    std::vector<std::string> keys;
    for (const Kestrum::KeyValStore* set : sets)
        for (const auto& entry : *set)
            keys.push_back(entry.first);
    return keys;
}

// Pads to a width in characters, not bytes: labels such as "(°C)" hold UTF-8.
std::string padded(std::string text, std::size_t width)
{
    // Counts the bytes that do not continue a UTF-8 character (continuation bytes are 10xxxxxx).
    // "Printhead temperature (°C):" is 28 bytes but 27 characters, so a width of 28 still adds one
    // space; counting bytes would add none and the value would touch the colon. A text already as
    // wide as the column is returned whole, not cut.
    const auto characters = static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
    if (characters < width)
        text.append(width - characters, ' ');
    return text;
}

// Prints the values that have a label, in the table's order; a key the printer did not return is
// skipped without a line. Values go through printable() because they are the printer's own text.
void printLabelled(
    CommandContext& context, const std::vector<Labelled>& labels, const Kestrum::KeyValStore& values)
{
    for (const Labelled& entry : labels) {
        const auto found = values.find(entry.key);
        if (found != values.end())
            context.output.line(padded(std::string(entry.label) + ":", 28) + printable(found->second));
    }
}

} // namespace

int runList(CommandContext& context, const Words& words)
{
    context.optionsOnly(words);
    const std::vector<Kestrum::UsbPrinterInfo> printers = context.comms().getUsbPrinterInfos();
    const std::vector<UnusableUsbPrinter> unusable = unusableUsbPrinters(context.comms(), printers);
    if (context.output.json()) {
        // One key set for every entry: a usable printer has no problem.
        QJsonArray list;
        // jsonValue turns an empty location into null and a whole number such as "3" into a
        // number, while path and description remain strings whatever they hold.
        for (const Kestrum::UsbPrinterInfo& info : printers)
            list.append(QJsonObject { { "description", jsonText(info.description) },
                { "location", jsonValue(info.location) }, { "path", jsonText(info.path) }, { "usable", true },
                { "problem", QJsonValue() }, { "reason", QJsonValue() } });
        for (const UnusableUsbPrinter& printer : unusable)
            list.append(QJsonObject { { "description", jsonValue(printer.device.product) },
                { "location", jsonValue(printer.device.location) }, { "path", jsonText(printer.device.path) },
                { "usable", false }, { "problem", jsonText(printer.problem) },
                { "reason", jsonText(printer.reason) } });
        context.output.document(QJsonObject { { "printers", list } });
        return ExitOk;
    }
    // Said only when both lists are empty: a printer that is attached but unusable is listed below
    // with its reason.
    if (printers.empty() && unusable.empty())
        context.output.line("No USB printers found.");
    for (const Kestrum::UsbPrinterInfo& info : printers)
        context.output.line(padded(printable(info.description), 40) + "  "
            + padded(printable(info.location.empty() ? "-" : info.location), 10) + "  "
            + printable(info.path));
    // Printers that are there but cannot be used are named, with what to do.
    for (const UnusableUsbPrinter& printer : unusable)
        context.output.line(
            padded(printable(printer.device.product.empty() ? "-" : printer.device.product), 40) + "  "
            + padded(printable(printer.device.location), 10) + "  not usable (" + printer.problem
            + "): " + printable(printer.reason));
    // Finding no printer is a valid answer to list, so the status is still ExitOk, unlike opening
    // a printer, which fails without one.
    return ExitOk;
}

int runInfo(CommandContext& context, const Words& words)
{
    context.optionsOnly(words);
    KeySets keySets;
    initialiseKeySets(keySets);
    std::string error;
    // Identity and software keys are read in one call, so one error record covers both.
    const Kestrum::KeyValStore identity
        = readSettings(context, keysOf({ &keySets.identityMap, &keySets.softwareMap }), error);
    std::vector<std::string> capabilities;
    QJsonObject capabilityFlags;
    for (const Labelled& capability : Capabilities) {
        const auto found = identity.find(capability.key);
        // Only the exact text "true" counts as present; a missing key or any other value is
        // reported as false.
        const bool present = found != identity.end() && found->second == "true";
        // Inserted whether present or not, so the JSON has a flag for every capability in the
        // table, while the text line names just those present.
        capabilityFlags.insert(capability.label, present);
        if (present)
            capabilities.push_back(capability.label);
    }
    if (context.output.json()) {
        context.output.document(CommandContext::withStoredError(
            QJsonObject { { "settings", settingsJson(identity) }, { "capabilities", capabilityFlags } },
            error));
    } else {
        printLabelled(context, IdentityLabels, identity);
        std::string list;
        for (const std::string& capability : capabilities)
            list += (list.empty() ? "" : ", ") + capability;
        // Padded to the same 28 columns as printLabelled uses, so that this line aligns with those
        // above it.
        context.output.line(padded("Capabilities:", 28) + (list.empty() ? "none" : list));
    }
    // Runs in both modes: with --json the record is passed to the document and to this warning as
    // well.
    context.warnStoredError(error);
    return ExitOk;
}

int runStatus(CommandContext& context, const Words& words)
{
    context.optionsOnly(words);
    std::string error;
    // No keys are asked for: the call is made for the error record it fills in, and the returned
    // settings are dropped.
    readSettings(context, {}, error);
    const ErrorRecord record = ErrorRecord::parse(error);
    if (context.output.json()) {
        // A null "printer-error" means that the printer holds no record, so the member is there in
        // either case.
        context.output.document(
            QJsonObject { { "printer-error", error.empty() ? QJsonValue() : errorRecordJson(record) } });
    } else if (error.empty()) {
        context.output.line("No error.");
    } else {
        context.output.line("Error code:   " + printable(fromQString(record.code)));
        context.output.line("Brief:        " + printable(fromQString(record.brief)));
        context.output.line("Detail:       " + printable(fromQString(record.detail)));
        context.output.line(
            std::string("Retry job:    ") + (record.retryAllowed ? "allowed" : "not allowed"));
        context.output.line(
            std::string("Cancel job:   ") + (record.cancelAllowed ? "allowed" : "not allowed"));
    }
    // The record is what was asked for: showing it is the command done.
    return ExitOk;
}

int runSensors(CommandContext& context, const Words& words)
{
    const CommandArguments arguments = context.arguments(words);
    if (!arguments.positional.empty())
        throw UsageError("sensors takes no arguments.");
    const bool watch = arguments.has("--watch");
    if (arguments.has("--count") && !watch)
        throw UsageError("--count goes with --watch.");
    // Without --count this is 1, which gives the single reading of a run without --watch; an
    // endless watch does not look at it.
    const long count = arguments.has("--count")
        ? parseWholeNumber(arguments.value("--count"), 1, 1000000000, "--count")
        : 1;

    KeySets keySets;
    initialiseKeySets(keySets);
    // Gathered once, so that each reading of a watch asks for the same keys.
    const std::vector<std::string> keys = keysOf({ &keySets.sensorsMap });
    // Only a watch takes over the signals: they then end the loop between readings and the run
    // returns normally. A single reading leaves signal handling as it was.
    if (watch) {
        std::signal(SIGINT, onInterrupt);
        std::signal(SIGTERM, onInterrupt);
    }
    std::string lastError;
    // --watch alone runs until interrupted. With --watch --count 3 the readings are 0, 1 and 2;
    // without --watch count is 1, so the loop runs once.
    for (long reading = 0; !interrupted && (!arguments.has("--count") && watch ? true : reading < count);
         ++reading) {
        // The pause comes before each reading but the first, so the first appears at once and
        // nothing is waited for after the last.
        if (reading > 0) {
            const auto due = std::chrono::steady_clock::now() + WatchInterval;
            // Sleeping in 20 ms steps lets a signal end the pause promptly instead of after the
            // full interval. The steady clock keeps a change of the system time from stretching or
            // cutting it.
            while (!interrupted && std::chrono::steady_clock::now() < due)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            // Without this, a signal during the pause would still be followed by one more reading.
            if (interrupted)
                break;
        }
        std::string error;
        const Kestrum::KeyValStore sensors = readSettings(context, keys, error);
        // Taken after the exchange, in UTC with milliseconds, so it marks when the reading was
        // complete.
        const QString time = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
        if (context.output.json()) {
            const QJsonObject reading = CommandContext::withStoredError(
                QJsonObject { { "time", time }, { "sensors", settingsJson(sensors) } }, error);
            // Each reading of a watch is written at once; document() holds its result until the
            // run ends, which suits only the single reading.
            if (watch)
                context.output.stream(reading);
            else
                context.output.document(reading);
        } else {
            // From the second reading on, a blank line precedes the time to set the blocks apart.
            if (watch)
                context.output.line((reading > 0 ? "\n" : "") + time.toStdString());
            printLabelled(context, SensorLabels, sensors);
        }
        context.output.flush();
        // A watch repeats the warning only when the record changes.
        if (error != lastError)
            context.warnStoredError(error);
        // Stored even when empty, so a record that clears and then returns counts as a change. For
        // records A, A, none, A the comparison differs at the first, third and fourth reading.
        lastError = error;
    }
    // A watch ended by a signal also returns here with ExitOk, as does one that reached its count.
    return ExitOk;
}
