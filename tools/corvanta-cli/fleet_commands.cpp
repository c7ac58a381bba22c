// scan, inventory, diff and update-software --fleet: work across many printers.
#include "backup_document.h"
#include "command_context.h"
#include "commands.h"
#include "confirmation.h"
#include "exit_status.h"
#include "files.h"
#include "fleet_targets.h"
#include "interrupt_flag.h"
#include "prepared_commands.h"
#include "progress_bar.h"
#include "setting_catalogue.h"
#include "setting_exchange.h"

#include "address_range.h"
#include "fleet_scan.h"
#include "inventory.h"
#include "settings_diff.h"
#include "software_update_operation.h"
#include "staged_update.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <map>

namespace {

// --ip and --usb name one printer; a command that works on many takes its
// addresses from its own arguments, and would otherwise silently pass them over.
void refuseOnePrinter(CommandContext& context, const std::string& instead)
{
    // `instead` is a clause that completes the sentence, such as "scan searches the range it is
    // given". When both options are present the message names --ip.
    if (context.options.ipGiven || context.options.usbGiven)
        throw UsageError(std::string(context.options.ipGiven ? "--ip" : "--usb") + " names one printer, and "
            + instead + "; leave it out (the port of every address is --port N).");
}

// Reads the search options shared by scan, inventory --from and the fleet update. An option left
// out keeps the default of ScanOptions; --in-flight is held to 1 to 256 and --deadline to 100 to
// 60000 milliseconds.
ScanOptions probeOptions(CommandContext& context, const CommandArguments& arguments)
{
    ScanOptions options;
    // Only a port given on the command line: the environment's names one printer.
    if (context.options.portGiven)
        options.port = context.options.port;
    if (arguments.has("--in-flight"))
        options.inFlight = unsigned(parseWholeNumber(arguments.value("--in-flight"), 1, 256, "--in-flight"));
    if (arguments.has("--deadline"))
        options.deadlineMs
            = unsigned(parseWholeNumber(arguments.value("--deadline"), 100, 60000, "--deadline"));
    return options;
}

// Searches with a progress bar on a terminal; an interrupt stops the search.
std::vector<ProbeResult> search(const Output& output, const std::vector<std::string>& addresses,
    const std::vector<std::string>& keys, const ScanOptions& options)
{
    ProgressBar bar(
        output, "Searching " + std::to_string(addresses.size()) + " addresses", ProgressBar::Unit::Items);
    // Comes before the probing, so that Ctrl-C raises the flag probeAll is handed instead of
    // ending the process, and the callers can still show what was found.
    stopOnInterrupt();
    return probeAll(addresses, keys, options, &interruptFlag(),
        [&](const ProbeResult&, std::size_t done, std::size_t total) {
            // Addresses passed over after an interrupt were not searched.
            if (!interruptFlag())
                bar.update(done, total);
        });
}

// Addresses skipped after an interrupt stay in the list as NotTried, so its size alone does not
// tell how far a search came. With 254 results of which 54 are NotTried this gives 200, and
// callers take 200 < 254 as a search cut short.
std::size_t countTried(const std::vector<ProbeResult>& results)
{
    return std::size_t(std::count_if(results.begin(), results.end(),
        [](const ProbeResult& result) { return result.outcome != ProbeOutcome::NotTried; }));
}

// A note on stderr beside the result, silenced by --quiet as every progress note is.
void note(const Output& output, const std::string& text)
{
    // Going to stderr keeps notes out of the JSON or CSV a script reads from standard output.
    if (output.verbosity() != Verbosity::Quiet)
        std::fprintf(stderr, "%s\n", text.c_str());
}

// Sums a search up in one note, grouping the addresses without an answer by the wording of
// describeOutcome. With 254 results, 2 answers and 252 addresses sharing one reason, it reads "254
// addresses tried: 2 printer(s) answered; 252", then that reason.
void tellCounts(const Output& output, const std::vector<ProbeResult>& results)
{
    // The map keeps its keys sorted, so the reasons come in the same order from run to run.
    std::map<std::string, int> counts;
    for (const ProbeResult& result : results)
        ++counts[result.answered() ? "printers" : fromQString(describeOutcome(result))];
    // Indexing creates the entry at zero when nothing answered, so the line then says "0
    // printer(s) answered".
    std::string line = std::to_string(results.size())
        + " addresses tried: " + std::to_string(counts["printers"]) + " printer(s) answered";
    // Already told above; left in, it would appear again among the reasons.
    counts.erase("printers");
    for (const auto& [reason, count] : counts)
        line += "; " + std::to_string(count) + " " + reason;
    note(output, line + ".");
}

// An empty text becomes JSON null, so a reader can test for "no error" without comparing strings.
QJsonValue textOrNull(const std::string& text)
{
    return text.empty() ? QJsonValue(QJsonValue::Null) : jsonText(text);
}

} // namespace

// Checks the range and options, searches, then prints the results, the counts and finally any
// complaint. The exit status is 130 for a search cut short, 0 when at least one printer answered,
// and 3 when none did.
int runScan(CommandContext& context, const Words& words)
{
    const CommandArguments arguments = context.arguments(words);
    if (arguments.positional.size() != 1)
        throw UsageError("Name one address range.");
    refuseOnePrinter(context, "scan searches the range it is given");
    const auto range = parseAddressRange(QString::fromStdString(arguments.positional.front()));
    if (!range.ready())
        throw UsageError(fromQString(range.refusal));
    const std::vector<ProbeResult> results
        = search(context.output, range.request, identityKeys(), probeOptions(context, arguments));

    // Each result lands in exactly one of the two arrays, so their lengths add up to the
    // "addresses" member. The arrays are filled in text mode too, because the exit status below
    // depends on `printers`.
    QJsonArray printers, others;
    for (const ProbeResult& result : results) {
        if (result.answered()) {
            printers.append(QJsonObject { { "address", jsonText(result.address) },
                { "model", jsonText(result.value("id-model-name")) },
                { "serial", jsonText(result.value("id-printer-serial")) },
                { "version", jsonText(result.value("id-version-system")) },
                { "error", textOrNull(fromQString(errorBrief(result.error))) } });
            // What the printer sent goes through printable before it reaches the terminal; the
            // address comes from the range parsed here.
            if (!context.output.json())
                context.output.line(result.address + "  " + printable(result.value("id-model-name")) + "  "
                    + printable(result.value("id-printer-serial")) + "  "
                    + printable(result.value("id-version-system"))
                    + (result.error.empty()
                            ? ""
                            : "  error: " + printable(fromQString(errorBrief(result.error)))));
        } else {
            // JSON lists every address that did not answer, with its outcome; text mode leaves out
            // refused and untried ones, which would bury the others in a large range.
            others.append(QJsonObject { { "address", jsonText(result.address) },
                { "outcome", outcomeName(result.outcome) }, { "reason", describeOutcome(result) } });
            // A refusal is what an address without a printer says; the rest may be printers in trouble.
            if (!context.output.json() && result.outcome != ProbeOutcome::Refused
                && result.outcome != ProbeOutcome::NotTried)
                context.output.line(result.address + "  " + fromQString(describeOutcome(result)));
        }
    }
    if (context.output.json())
        context.output.document(
            QJsonObject { { "schema", 1 }, { "range", jsonText(arguments.positional.front()) },
                { "addresses", int(results.size()) }, { "printers", printers }, { "others", others } });
    tellCounts(context.output, results);
    // An interrupt that came once every address was tried cut nothing short.
    if (interruptFlag() && countTried(results) < results.size()) {
        // The results gathered so far have been printed by now, so an interrupted scan still gives
        // its findings.
        complain("The search was interrupted after " + std::to_string(countTried(results)) + " of "
            + std::to_string(results.size()) + " addresses; " + std::to_string(printers.size())
            + " printer(s) answered, and addresses not tried are listed as such.");
        return ExitInterrupted;
    }
    // One answer is enough for success, even if other addresses timed out or gave trouble.
    if (!printers.isEmpty())
        return ExitOk;
    // The options are worked out again to name the port that was really used, which is the default
    // of ScanOptions when --port was not given.
    complain("No printer answered in " + arguments.positional.front() + " on port "
        + std::to_string(probeOptions(context, arguments).port) + ".");
    return ExitExchangeFailed;
}

// Builds one list of results, either from a search of the --from targets or from the single
// printer of the global options, and prints it as one table. The table is written before any
// complaint, so partial results survive an interrupt or silent printers.
int runInventory(CommandContext& context, const Words& words)
{
    const CommandArguments arguments = context.arguments(words);
    if (!arguments.positional.empty())
        throw UsageError("inventory takes no arguments; name the printers with --from FILE|RANGE.");
    const bool csv = arguments.has("--csv");
    // The two flags are equal when both or neither are given, and both cases are refused; exactly
    // one must be set.
    if (csv == context.output.json())
        throw UsageError("Choose one table format: --json or --csv.");

    std::vector<ProbeResult> results;
    int nothingListening = 0;
    bool cutShort = false;
    if (arguments.has("--from")) {
        refuseOnePrinter(context, "inventory --from reads the printers it names");
        const std::vector<FleetTarget> targets = fleetTargets(arguments.value("--from"));
        std::vector<std::string> addresses;
        for (const FleetTarget& target : targets)
            addresses.push_back(target.address);
        // The results are matched to `targets` by index below, which relies on one result per
        // address in the order given. Sorting or filtering either list in between would mix up
        // which addresses came from a range.
        std::vector<ProbeResult> searched
            = search(context.output, addresses, inventoryKeys(), probeOptions(context, arguments));
        tellCounts(context.output, searched);
        // Must be worked out before the loop, which moves entries out of `searched`.
        cutShort = countTried(searched) < searched.size();
        // In a range, an address where nothing listens holds no printer: it is counted, not listed.
        for (std::size_t i = 0; i < searched.size(); ++i) {
            // An address the user named singly is kept even when it refuses the connection, and
            // then counts as a printer that did not answer. Only addresses that came from a range
            // are reduced to a number.
            if (targets[i].fromRange && searched[i].outcome == ProbeOutcome::Refused)
                ++nothingListening;
            else
                results.push_back(std::move(searched[i]));
        }
    } else {
        // The search options mean nothing for a single printer. A port is accepted when there is
        // an IP address for it to belong to, and refused when it stands alone.
        if (arguments.has("--in-flight") || arguments.has("--deadline")
            || (context.options.portGiven && context.options.ipAddress.empty()))
            throw UsageError("--in-flight, --deadline and --port alone go with --from FILE|RANGE.");
        ProbeResult one;
        // A printer on USB has its device path in the address column.
        one.address = context.options.ipAddress.empty() ? context.options.usbPath : context.options.ipAddress;
        one.settings = readSettings(context, inventoryKeys(), one.error);
        // Getting this far counts as an answer: readSettings hands back the settings and leaves no
        // failure value to test here.
        one.outcome = ProbeOutcome::Answered;
        results.push_back(std::move(one));
    }
    if (csv) {
        const QByteArray table = inventoryCsv(results);
        std::fwrite(table.constData(), 1, std::size_t(table.size()), stdout);
    } else {
        QJsonObject document = inventoryJson(results);
        // Added separately because inventoryJson sees only `results`, from which these addresses
        // were dropped. Without --from it is 0.
        document.insert("nothing-listening", nothingListening);
        context.output.document(document);
    }
    // Tested before the failures are counted, so that a run cut short exits with 130 and not with
    // 3.
    if (cutShort) {
        complain("The inventory was interrupted; addresses not tried are listed as such.");
        return ExitInterrupted;
    }
    std::string silent;
    int failed = 0;
    // The increment sits in the condition so that every failure is counted while only the first
    // three are spelled out. With five silent printers, `failed` ends at 5, three are named and ";
    // ..." follows.
    for (const ProbeResult& result : results)
        if (!result.answered() && ++failed <= 3)
            silent += (silent.empty() ? "" : "; ") + result.address + ": "
                + fromQString(describeOutcome(result));
    // Also reached with an empty list: a range in which every address refused holds no printer to
    // complain about, where scan would exit with 3.
    if (failed == 0)
        return ExitOk;
    complain(std::to_string(failed) + " of " + std::to_string(results.size())
        + " printers did not answer: " + silent + (failed > 3 ? "; ..." : "") + ".");
    return ExitExchangeFailed;
}

namespace {

// The keys two printers are compared on: what the pages change, and the
// identity and network keys, shown apart. Counters and sensors differ by use.
Kestrum::KeyValStore comparable(const Kestrum::KeyValStore& settings)
{
    // What gets dropped is a key in the Settings group that is not restorable. Both sides of a
    // comparison must pass through here, or a dropped key would show up as present on one side and
    // absent on the other.
    Kestrum::KeyValStore kept;
    for (const auto& [key, value] : settings)
        if (isRestorable(key) || settingGroup(key) != SettingGroup::Settings)
            kept.emplace(key, value);
    return kept;
}

// One of the two printers diff compares: a USB device path, or HOST[:PORT]
// as --ip takes it (--port N otherwise); throws UsageError for anything else.
GlobalOptions printerNamed(const CommandContext& context, const std::string& printer)
{
    // Starts from a copy, so the remaining global options, such as the timeout, hold for both
    // printers; the printer they select is cleared, or it could compete with the one named here.
    GlobalOptions options = context.options;
    options.usbPath.clear();
    options.ipAddress.clear();
    // A leading slash marks a device path, which needs no port.
    if (printer.rfind('/', 0) == 0) {
        options.usbPath = printer;
        return options;
    }
    // Set before choosePrinterAddress reads the argument, as the port for a HOST without one. A
    // port in the global options that was not given on the command line is passed over in favour
    // of the raw port.
    options.port = context.options.portGiven ? context.options.port : std::uint16_t(Kestrum::Port::Raw);
    // "a.b.c.d-e" reads as a host name too; it is a range a user meant.
    const auto range = parseAddressRange(QString::fromStdString(printer));
    // A single address also parses as a range, of size 1, and must pass; only two or more
    // addresses are refused.
    if (range.ready() && range.request.size() > 1)
        throw UsageError("\"" + printable(printer)
            + "\" is a range of addresses and names no printer: diff "
              "compares two printers, each HOST or HOST:PORT.");
    choosePrinterAddress(options, printer, "The printer");
    return options;
}

// The port is always part of a network name, so two printers behind one host with different ports
// stay distinguishable in the output.
std::string printerName(const GlobalOptions& options)
{
    return options.usbPath.empty() ? options.ipAddress + ":" + std::to_string(options.port) : options.usbPath;
}

// The store goes in with the wanted keys and empty values, and readSettings fills it in place. A
// false return becomes an ExchangeFailure that names the printer, since with two of them the user
// must know which one failed.
Kestrum::KeyValStore settingsOf(CommandContext& context, const GlobalOptions& options)
{
    const SelectedPrinter opened = openSelectedPrinter(context.comms(), options, {});
    Kestrum::KeyValStore settings;
    for (const std::string& key : pageSettingKeys())
        settings.emplace(key, std::string());
    std::string error;
    if (!opened.printer->readSettings(settings, error, 0))
        throw ExchangeFailure(opened.name + " gave no valid reply while its settings were read.");
    return settings;
}

// Prints the differences group by group, building the JSON document in the same pass, and returns
// the exit status. The order of the arguments matters: `first` and `second` must name the same
// sides that inFirst and inSecond refer to.
int showDifferences(CommandContext& context, const std::string& first, const std::string& second,
    const std::vector<SettingDifference>& differences)
{
    const bool alike = settingsAlike(differences);
    // Fixes the order of the sections. Each group gets its array in the document even when empty,
    // so a reader can count on all of the members.
    const struct {
        SettingGroup group;
        const char* key;
        const char* title;
    } groups[] = { { SettingGroup::Settings, "settings", "Settings" },
        { SettingGroup::Identity, "identity", "Identity (differs from printer to printer)" },
        { SettingGroup::Network, "network", "Network (differs from printer to printer)" } };
    QJsonObject document { { "schema", 1 }, { "first", jsonText(first) }, { "second", jsonText(second) },
        { "alike", alike } };
    for (const auto& group : groups) {
        QJsonArray rows;
        for (const SettingDifference& difference : differences) {
            if (difference.group != group.group)
                continue;
            // A key one side lacks becomes JSON null, which keeps it apart from a key held with an
            // empty value.
            rows.append(QJsonObject { { "key", jsonText(difference.key) },
                { "first", difference.inFirst ? jsonValue(difference.first) : QJsonValue() },
                { "second", difference.inSecond ? jsonValue(difference.second) : QJsonValue() } });
            if (context.output.json())
                continue;
            // The row has just been appended, so a size of 1 means the first of its group: the
            // heading appears once, and not at all for a group without differences.
            if (rows.size() == 1)
                context.output.line(std::string(group.title) + ":");
            // An empty value shows as "" and a missing key as (absent), the same distinction the
            // JSON rows make.
            const auto shown = [](bool held, const std::string& value) {
                return held ? "\"" + printable(value) + "\"" : std::string("(absent)");
            };
            context.output.line("  " + difference.key + ": " + shown(difference.inFirst, difference.first)
                + " | " + shown(difference.inSecond, difference.second));
        }
        document.insert(QLatin1String(group.key), rows);
    }
    const std::string verdict
        = "The settings of " + first + " and " + second + (alike ? " are alike." : " differ.");
    if (!context.output.json())
        context.output.line(verdict);
    else if (alike)
        context.output.document(document);
    else {
        // The document's error says why the exit status is 1, as every failing run's does.
        context.output.document(document);
        complain(verdict);
    }
    // Status 1 here says that the settings differ, in the way of the diff tool, and not that a
    // printer reported an error.
    return alike ? ExitOk : ExitPrinterError;
}

} // namespace

// Compares either one printer with a backup file or two printers with each other. Both forms
// reduce the two sides with comparable, hand them to diffSettings and leave output and exit status
// to showDifferences.
int runDiff(CommandContext& context, const Words& words)
{
    const CommandArguments arguments = context.arguments(words);
    if (arguments.has("--backup")) {
        if (!arguments.positional.empty())
            throw UsageError("With --backup, name the printer with --ip or --usb, not here.");
        const std::string path = arguments.value("--backup");
        // Read before the printer is contacted, so an unusable file ends the command without an
        // exchange.
        const BackupDocument backup = readBackupFile(path);
        std::string error;
        if (context.options.ipAddress.empty() && context.options.portGiven)
            throw UsageError("--port only goes with --ip ADDRESS.");
        const Kestrum::KeyValStore settings = readSettings(context, pageSettingKeys(), error);
        // The printer is the first side and the file the second, so each text row reads printer
        // value, then backup value.
        return showDifferences(context, context.printerName(), path,
            diffSettings(comparable(settings), comparable(backup.settings)));
    }
    if (arguments.positional.size() != 2)
        throw UsageError(
            "Name two printers (addresses or USB device paths), or a backup with --backup FILE.");
    refuseOnePrinter(context, "diff compares the two printers it is given");
    // Both names are checked before either printer is asked anything.
    const GlobalOptions first = printerNamed(context, arguments.positional[0]);
    const GlobalOptions second = printerNamed(context, arguments.positional[1]);
    // C++ leaves the order in which arguments are evaluated open, so either printer may be read
    // first. Each result still reaches its own side, but when both fail, which one is reported is
    // not fixed.
    return showDifferences(context, printerName(first), printerName(second),
        diffSettings(comparable(settingsOf(context, first)), comparable(settingsOf(context, second))));
}

// Looks at the raw words, so it can be asked before the arguments are parsed. Both "--fleet" alone
// and "--fleet=VALUE" match; a longer word such as "--fleets" does not.
bool asksForFleet(const Words& words)
{
    return std::any_of(words.begin(), words.end(),
        [](const std::string& word) { return word == "--fleet" || word.rfind("--fleet=", 0) == 0; });
}

// Checks what can be checked without a printer first: the options, the software file and the list
// of addresses. Then it asks for confirmation, opens the report and starts updating. A mistake in
// the command line thus ends the run before any printer is changed.
int runUpdateSoftwareFleet(CommandContext& context, const Words& words)
{
    const CommandArguments arguments = context.arguments(words);
    if (arguments.positional.size() != 1)
        throw UsageError("Name one software file.");
    refuseOnePrinter(context, "update-software --fleet updates the printers it names");
    if (arguments.has("--wait"))
        throw UsageError("--fleet waits for every printer it updates; leave --wait out.");
    // SavedOutput would refuse this as well, but only after the user had answered the question
    // below.
    if (context.output.json() && arguments.value("--report") == "-")
        throw UsageError(
            "--json and --report - would both write to standard output; name a file with --report.");
    const std::string& path = arguments.positional.front();
    // The file alone is checked here; its fit is asked of every printer in turn.
    SoftwareOverride overridable = SoftwareOverride::None;
    // `overridable` is passed on to refuseUnlessReady together with the result, so the two calls
    // belong together.
    const Prepared<SoftwareUpdate> update = prepareSoftwareUpdate(QString::fromStdString(path),
        SoftwareUpdateChoices { arguments.has("--force"), false, false }, PrinterFacts {}, &overridable);
    refuseUnlessReady(update, overridable);
    const std::vector<std::string> addresses = fleetAddresses(arguments.value("--fleet"));
    // The text says "up to" because a printer may be passed over, for example when it already runs
    // this version or is another model.
    confirmLastingChange(context.options.yes, "update-software",
        "installs new system software on up to " + std::to_string(addresses.size())
            + " printers, which then restart (" + arguments.value("--fleet") + ")");
    // Opened after the user agreed but before the first printer is touched: a path that cannot be
    // written stops the run while nothing has changed, rather than losing the report at the end.
    std::unique_ptr<SavedOutput> report;
    if (arguments.has("--report"))
        report = std::make_unique<SavedOutput>(
            arguments.value("--report"), FileAccess::OwnerOnly, context.output.json(), "--report");

    StagedUpdateOptions options;
    options.probe = probeOptions(context, arguments);
    if (arguments.has("--parallel"))
        options.parallel = unsigned(parseWholeNumber(arguments.value("--parallel"), 1, 64, "--parallel"));
    options.allowOlder = arguments.has("--allow-older");
    options.reinstall = arguments.has("--reinstall");
    // A reference into `update`, which must therefore outlive the callback and the report below.
    const SoftwareLabel& label = update.request.label;
    // Summary lines are the result in text mode; beside JSON they are progress on stderr.
    const bool json = context.output.json();
    const auto say = [&](const QString& line) {
        if (json)
            note(context.output, fromQString(line));
        else
            context.output.line(fromQString(line));
    };
    // Needed before updateFleet starts, since its interrupt flag is how Ctrl-C keeps further
    // printers from being started.
    stopOnInterrupt();
    // The callback serves two moments: with `started` true it only notes on stderr that sending
    // begins, and with false it prints the printer's summary line, which in text mode is the
    // result itself.
    const std::vector<PrinterUpdate> printers = updateFleet(addresses, update.request.image, options,
        &interruptFlag(), [&](const PrinterUpdate& printer, bool started) {
            if (started)
                note(context.output, printer.before.address + ": sending " + path);
            else
                say(updateSummaryLine(printer, label));
        });
    // Built once for both uses, so the report file and the JSON on standard output hold the same
    // data.
    const QJsonObject document = updateReportJson(printers, QString::fromStdString(path), label);
    if (json)
        context.output.document(document);
    // Written before the exit status is decided, so interrupted and partly failed runs leave a
    // report too.
    if (report) {
        const QByteArray text = QJsonDocument(document).toJson(QJsonDocument::Indented);
        report->commit(text.constData(), std::size_t(text.size()));
    }
    // Printers passed over on purpose count as well as updated ones: already current, another
    // model, or an image older than what they run. Any other outcome makes the run fail.
    const auto wentWell = [](const PrinterUpdate& printer) {
        return printer.outcome == UpdateOutcome::Updated || printer.outcome == UpdateOutcome::AlreadyCurrent
            || printer.outcome == UpdateOutcome::OtherModel || printer.outcome == UpdateOutcome::OlderImage;
    };
    // Counts real installations only, for the interrupt message; printers passed over are not
    // included.
    const auto updated = std::count_if(printers.begin(), printers.end(),
        [](const PrinterUpdate& printer) { return printer.outcome == UpdateOutcome::Updated; });
    // Ctrl-C ends the run as interrupted even when no printer was left to
    // start: the ones under way were let finish, and each one's line above
    // says how it ended.
    if (interruptFlag()) {
        complain("The update was interrupted: " + std::to_string(updated)
            + " printer(s) updated before it; printers not started are listed as such and run the "
              "software they ran.");
        return ExitInterrupted;
    }
    // With 10 printers of which 6 were updated, 3 were already current and 1 failed, this gives 1:
    // the message says "1 of 10" and the exit status is 1.
    const auto failed = std::count_if(
        printers.begin(), printers.end(), [&](const PrinterUpdate& printer) { return !wentWell(printer); });
    if (failed == 0)
        return ExitOk;
    // Unreached printers are included, so a fleet run reports them with status 1 and not with the
    // 3 a single failed exchange gives.
    complain(std::to_string(failed) + " of " + std::to_string(printers.size())
        + " printers were not updated (failed or not reached); the lines above say why.");
    return ExitPrinterError;
}
