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

const std::vector<OptionSpec> ProbeOptions = { { "--in-flight", true }, { "--deadline", true } };

ScanOptions probeOptions(CommandContext& context, const CommandArguments& arguments)
{
    ScanOptions options;
    options.port = context.options.port;
    if (arguments.has("--in-flight"))
        options.inFlight = unsigned(parseWholeNumber(arguments.value("--in-flight"), 1, 256, "--in-flight"));
    if (arguments.has("--deadline"))
        options.deadlineMs
            = unsigned(parseWholeNumber(arguments.value("--deadline"), 100, 60000, "--deadline"));
    return options;
}

std::vector<OptionSpec> withProbeOptions(std::vector<OptionSpec> specs)
{
    specs.insert(specs.end(), ProbeOptions.begin(), ProbeOptions.end());
    return specs;
}

// Searches with a progress bar on a terminal; an interrupt stops the search.
std::vector<ProbeResult> search(const Output& output, const std::vector<std::string>& addresses,
    const std::vector<std::string>& keys, const ScanOptions& options)
{
    ProgressBar bar(output, "Searching " + std::to_string(addresses.size()) + " addresses");
    stopOnInterrupt();
    return probeAll(addresses, keys, options, &interruptFlag(),
        [&](const ProbeResult&, std::size_t done, std::size_t total) { bar.update(done, total); });
}

// A note on stderr beside the result, silenced by --quiet as every progress note is.
void note(const Output& output, const std::string& text)
{
    if (output.verbosity() != Verbosity::Quiet)
        std::fprintf(stderr, "%s\n", text.c_str());
}

void tellCounts(const Output& output, const std::vector<ProbeResult>& results)
{
    std::map<std::string, int> counts;
    for (const ProbeResult& result : results)
        ++counts[result.answered() ? "printers" : fromQString(describeOutcome(result))];
    std::string line = std::to_string(results.size())
        + " addresses tried: " + std::to_string(counts["printers"]) + " printer(s) answered";
    counts.erase("printers");
    for (const auto& [reason, count] : counts)
        line += "; " + std::to_string(count) + " " + reason;
    note(output, line + ".");
}

QJsonValue textOrNull(const std::string& text)
{
    return text.empty() ? QJsonValue(QJsonValue::Null) : jsonText(text);
}

} // namespace

int runScan(CommandContext& context, const Words& words)
{
    const CommandArguments arguments = parseCommandArguments(words, ProbeOptions);
    if (arguments.positional.size() != 1)
        throw UsageError("Name one address range.");
    const auto range = parseAddressRange(QString::fromStdString(arguments.positional.front()));
    if (!range.ready())
        throw UsageError(fromQString(range.refusal));
    const std::vector<ProbeResult> results
        = search(context.output, range.request, identityKeys(), probeOptions(context, arguments));

    QJsonArray printers, others;
    for (const ProbeResult& result : results) {
        if (result.answered()) {
            printers.append(QJsonObject { { "address", jsonText(result.address) },
                { "model", jsonText(result.value("id-model-name")) },
                { "serial", jsonText(result.value("id-printer-serial")) },
                { "version", jsonText(result.value("id-version-system")) },
                { "error", textOrNull(fromQString(errorBrief(result.error))) } });
            if (!context.output.json())
                context.output.line(result.address + "  " + printable(result.value("id-model-name")) + "  "
                    + printable(result.value("id-printer-serial")) + "  "
                    + printable(result.value("id-version-system"))
                    + (result.error.empty()
                            ? ""
                            : "  error: " + printable(fromQString(errorBrief(result.error)))));
        } else {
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
    if (interruptFlag())
        complain("The search was interrupted; addresses not tried are listed as such.");
    return printers.isEmpty() ? ExitExchangeFailed : ExitOk;
}

int runInventory(CommandContext& context, const Words& words)
{
    const CommandArguments arguments
        = parseCommandArguments(words, withProbeOptions({ { "--from", true }, { "--csv", false } }));
    if (!arguments.positional.empty())
        throw UsageError("inventory takes no arguments; name the printers with --from FILE|RANGE.");
    const bool csv = arguments.has("--csv");
    if (csv == context.output.json())
        throw UsageError("Choose one table format: --json or --csv.");

    std::vector<ProbeResult> results;
    if (arguments.has("--from")) {
        results = search(context.output, fleetAddresses(arguments.value("--from")), inventoryKeys(),
            probeOptions(context, arguments));
    } else {
        ProbeResult one;
        one.address = context.options.ipAddress.empty() ? context.options.usbPath : context.options.ipAddress;
        one.settings = readSettings(context, inventoryKeys(), one.error);
        one.outcome = ProbeOutcome::Answered;
        results.push_back(std::move(one));
    }
    if (csv) {
        const QByteArray table = inventoryCsv(results);
        std::fwrite(table.constData(), 1, std::size_t(table.size()), stdout);
    } else {
        context.output.document(inventoryJson(results));
    }
    const bool everyAnswered
        = std::all_of(results.begin(), results.end(), [](const ProbeResult& r) { return r.answered(); });
    if (!everyAnswered)
        tellCounts(context.output, results);
    return everyAnswered ? ExitOk : ExitExchangeFailed;
}

namespace {

// The keys two printers are compared on: what the pages change, and the
// identity and network keys, shown apart. Counters and sensors differ by use.
Kestrum::KeyValStore comparable(const Kestrum::KeyValStore& settings)
{
    Kestrum::KeyValStore kept;
    for (const auto& [key, value] : settings)
        if (isRestorable(key) || settingGroup(key) != SettingGroup::Settings)
            kept.emplace(key, value);
    return kept;
}

Kestrum::KeyValStore settingsOf(CommandContext& context, const std::string& printer)
{
    GlobalOptions options = context.options;
    options.usbPath = printer.rfind('/', 0) == 0 ? printer : std::string();
    options.ipAddress = options.usbPath.empty() ? printer : std::string();
    const SelectedPrinter opened = openSelectedPrinter(context.comms(), options, nullptr);
    Kestrum::KeyValStore settings;
    for (const std::string& key : pageSettingKeys())
        settings.emplace(key, std::string());
    std::string error;
    if (!opened.printer->readSettings(settings, error, 0))
        throw ExchangeFailure(opened.name + " gave no valid reply while its settings were read.");
    return settings;
}

int showDifferences(CommandContext& context, const std::string& first, const std::string& second,
    const std::vector<SettingDifference>& differences)
{
    const bool alike = settingsAlike(differences);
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
            rows.append(QJsonObject { { "key", jsonText(difference.key) },
                { "first", difference.inFirst ? jsonText(difference.first) : QJsonValue() },
                { "second", difference.inSecond ? jsonText(difference.second) : QJsonValue() } });
            if (context.output.json())
                continue;
            if (rows.size() == 1)
                context.output.line(std::string(group.title) + ":");
            const auto shown = [](bool held, const std::string& value) {
                return held ? "\"" + printable(value) + "\"" : std::string("(absent)");
            };
            context.output.line("  " + difference.key + ": " + shown(difference.inFirst, difference.first)
                + " | " + shown(difference.inSecond, difference.second));
        }
        document.insert(QLatin1String(group.key), rows);
    }
    if (context.output.json())
        context.output.document(document);
    else
        context.output.line(alike ? "The settings of " + first + " and " + second + " are alike."
                                  : "The settings of " + first + " and " + second + " differ.");
    return alike ? ExitOk : ExitPrinterError;
}

} // namespace

int runDiff(CommandContext& context, const Words& words)
{
    const CommandArguments arguments = parseCommandArguments(words, { { "--backup", true } });
    if (arguments.has("--backup")) {
        if (!arguments.positional.empty())
            throw UsageError("With --backup, name the printer with --ip or --usb, not here.");
        const std::string path = arguments.value("--backup");
        const BackupDocument backup = readBackupFile(path);
        std::string error;
        const Kestrum::KeyValStore settings = readSettings(context, pageSettingKeys(), error);
        return showDifferences(
            context, "the printer", path, diffSettings(comparable(settings), comparable(backup.settings)));
    }
    if (arguments.positional.size() != 2)
        throw UsageError(
            "Name two printers (addresses or USB device paths), or a backup with --backup FILE.");
    const std::string& first = arguments.positional[0];
    const std::string& second = arguments.positional[1];
    return showDifferences(context, first, second,
        diffSettings(comparable(settingsOf(context, first)), comparable(settingsOf(context, second))));
}

bool asksForFleet(const Words& words)
{
    return std::any_of(words.begin(), words.end(),
        [](const std::string& word) { return word == "--fleet" || word.rfind("--fleet=", 0) == 0; });
}

int runUpdateSoftwareFleet(CommandContext& context, const Words& words)
{
    const CommandArguments arguments = parseCommandArguments(words,
        withProbeOptions(
            { { "--fleet", true }, { "--parallel", true }, { "--force", false }, { "--allow-older", false },
                { "--reinstall", false }, { "--report", true } }));
    if (arguments.positional.size() != 1)
        throw UsageError("Name one software file.");
    const std::string& path = arguments.positional.front();
    // The file alone is checked here; its fit is asked of every printer in turn.
    SoftwareOverride overridable = SoftwareOverride::None;
    const Prepared<SoftwareUpdate> update = prepareSoftwareUpdate(QString::fromStdString(path),
        SoftwareUpdateChoices { arguments.has("--force"), false, false }, PrinterFacts {}, &overridable);
    refuseUnlessReady(update, overridable);
    const std::vector<std::string> addresses = fleetAddresses(arguments.value("--fleet"));
    confirmLastingChange(context.options.yes, "update-software",
        "installs new system software on up to " + std::to_string(addresses.size())
            + " printers, which then restart (" + arguments.value("--fleet") + ")");
    std::unique_ptr<SavedOutput> report;
    if (arguments.has("--report"))
        report = std::make_unique<SavedOutput>(
            arguments.value("--report"), FileAccess::OwnerOnly, context.output.json());

    StagedUpdateOptions options;
    options.probe = probeOptions(context, arguments);
    if (arguments.has("--parallel"))
        options.parallel = unsigned(parseWholeNumber(arguments.value("--parallel"), 1, 64, "--parallel"));
    options.allowOlder = arguments.has("--allow-older");
    options.reinstall = arguments.has("--reinstall");
    const SoftwareLabel& label = update.request.label;
    // Summary lines are the result in text mode; beside JSON they are progress on stderr.
    const bool json = context.output.json();
    const auto say = [&](const QString& line) {
        if (json)
            note(context.output, fromQString(line));
        else
            context.output.line(fromQString(line));
    };
    stopOnInterrupt();
    const std::vector<PrinterUpdate> printers = updateFleet(addresses, update.request.image, options,
        &interruptFlag(), [&](const PrinterUpdate& printer, bool started) {
            if (started)
                note(context.output, printer.before.address + ": sending " + path);
            else
                say(updateSummaryLine(printer, label));
        });
    const QJsonObject document = updateReportJson(printers, QString::fromStdString(path), label);
    if (json)
        context.output.document(document);
    if (report) {
        const QByteArray text = QJsonDocument(document).toJson(QJsonDocument::Indented);
        report->commit(text.constData(), std::size_t(text.size()));
    }
    if (interruptFlag())
        complain("The update was interrupted: printers not started are listed as such.");
    const bool allWell = std::all_of(printers.begin(), printers.end(), [](const PrinterUpdate& printer) {
        return printer.outcome == UpdateOutcome::Updated || printer.outcome == UpdateOutcome::AlreadyCurrent
            || printer.outcome == UpdateOutcome::OtherModel || printer.outcome == UpdateOutcome::OlderImage;
    });
    return allWell ? ExitOk : ExitPrinterError;
}
