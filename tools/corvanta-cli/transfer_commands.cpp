// report, send-prn and update-software: files to and from the printer.
#include "command_context.h"
#include "commands.h"
#include "exit_status.h"
#include "files.h"
#include "interrupt_flag.h"
#include "prepared_commands.h"
#include "tool_sink.h"

#include "print_file.h"
#include "report.h"
#include "software_update.h"
#include "software_update_operation.h"

#include <QJsonObject>

namespace {

std::string singleFile(CommandContext& context, const Words& words)
{
    const CommandArguments arguments = context.arguments(words);
    if (arguments.positional.size() != 1)
        throw UsageError("Name one file.");
    return arguments.positional.front();
}

// The update's progress, and what an interrupt at each point leaves on the printer.
class UpdateSink : public ToolSink {
public:
    UpdateSink(const Output& output, bool json)
        : ToolSink(output, "Sending the software update")
        , json(json)
    {
    }

    void progress(qint64 done, qint64 total) override
    {
        ToolSink::progress(done, total);
        reach(done < total ? 1 : 2);
    }

    void activity(const QString& line) override
    {
        ToolSink::activity(line);
        // Said once the transfer ended, however its last progress read.
        if (stage == 1)
            reach(2);
    }

private:
    void reach(int reached)
    {
        if (reached == stage)
            return;
        stage = reached;
        endOnInterrupt(stage == 1
                ? "Interrupted while the software update was sent: the printer got part of it, "
                  "which it does not take, and runs the software it ran."
                : "Interrupted after the software update was sent whole: the printer installs "
                  "it and restarts; \"corvanta-cli info\" shows the version once it answers.",
            json);
    }

    bool json;
    int stage = 0;
};

// A new session to the printer for each try while it restarts: until it
// answers again, opening it fails, which the procedure takes as "not yet".
PrinterOpener reopener(CommandContext& context)
{
    return [&context]() -> std::unique_ptr<Kestrum::Printer> {
        try {
            return context.openAnotherSession();
        } catch (const ExchangeFailure&) {
            return nullptr;
        }
    };
}

} // namespace

int runReport(CommandContext& context, const Words& words)
{
    const CommandArguments arguments = context.arguments(words);
    const std::string path = arguments.has("-o") ? arguments.value("-o") : arguments.value("--output");
    if (path.empty() || !arguments.positional.empty())
        throw UsageError("Name the file for the report with -o FILE.zip (and nothing else).");
    SavedOutput file(path, FileAccess::Shared, context.output.json());
    ToolSink sink(context.output, "Receiving the report");
    const ReportResult result = fetchReport(context.printer(), sink);
    // The report is wanted most when the printer holds an error: that error is
    // a warning here, never the command's failure.
    const int outcome = context.procedureOutcome(result, "fetching the report");
    if (outcome != ExitOk)
        return outcome;
    const std::vector<std::uint8_t>& report = result.report;
    file.commit(reinterpret_cast<const char*>(report.data()), report.size());
    if (file.isStandardOutput())
        return outcome;
    if (context.output.json())
        context.output.document(CommandContext::withStoredError(
            QJsonObject { { "file", jsonText(path) }, { "bytes", double(report.size()) } },
            result.record.text.toStdString()));
    else
        context.output.line(
            "Saved the report to " + path + " (" + std::to_string(report.size()) + " bytes).");
    return outcome;
}

int runSendPrn(CommandContext& context, const Words& words)
{
    const std::string path = singleFile(context, words);
    const std::vector<std::uint8_t> bytes = readWholeFile(path);
    ToolSink sink(context.output, "Sending the print file");
    // Ctrl+C stops between pieces rather than in the middle of one.
    sink.stopOnInterrupt();
    const ProcedureResult result
        = sendPrintFile(context.printer(), reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()),
            QString::fromStdString(path), sink);
    const int outcome = context.procedureOutcome(result, "sending the print file");
    if (outcome != ExitOk)
        return outcome;
    if (context.output.json())
        context.output.document(
            QJsonObject { { "file", jsonText(path) }, { "bytes", double(bytes.size()) } });
    else
        context.output.line("Sent " + path + " (" + std::to_string(bytes.size()) + " bytes).");
    return outcome;
}

int runUpdateSoftware(CommandContext& context, const Words& words)
{
    if (asksForFleet(words))
        return runUpdateSoftwareFleet(context, words);
    const CommandArguments arguments = context.arguments(words);
    if (arguments.positional.size() != 1)
        throw UsageError("Name one file.");
    for (const char* fleetOnly : { "--parallel", "--report", "--in-flight", "--deadline" })
        if (arguments.has(fleetOnly))
            throw UsageError(std::string(fleetOnly) + " goes with --fleet FILE|RANGE.");
    if (context.options.portGiven && context.options.ipAddress.empty())
        throw UsageError("--port only goes with --ip ADDRESS or --fleet.");
    // Nothing reaches the printer until the transfer starts: a stop before it
    // leaves the printer as it was, one during it leaves an incomplete frame
    // the printer does not take, and one after it leaves the whole update.
    const bool json = context.output.json();
    endOnInterrupt(
        "Interrupted before the software update was sent; the printer runs the software it ran.", json);
    const std::string& path = arguments.positional.front();
    const SoftwareUpdateChoices choices { arguments.has("--force"), arguments.has("--allow-older"),
        arguments.has("--reinstall") };
    // A wrong file must never reach the printer: the file alone is checked
    // before the printer is opened, then its fit with what the printer says
    // of itself.
    SoftwareOverride overridable = SoftwareOverride::None;
    refuseUnlessReady(
        prepareSoftwareUpdate(filePath(path), choices, PrinterFacts {}, &overridable), overridable);
    const Prepared<SoftwareUpdate> update
        = prepareSoftwareUpdate(filePath(path), choices, readPrinterFacts(context), &overridable);
    refuseUnlessReady(update, overridable);
    context.confirm("update-software", "installs new system software on the printer, which then restarts");

    SoftwareUpdateWait wait;
    if (arguments.has("--wait"))
        wait.reopen = reopener(context);
    UpdateSink sink(context.output, json);
    const SoftwareUpdateResult result = installSoftware(context.printer(), update.request, wait, sink);
    const int outcome = context.procedureOutcome(result, "sending the software update");
    if (outcome != ExitOk)
        return outcome;
    const std::size_t bytes = update.request.image.size();
    if (!context.output.json())
        context.output.line(printable(fromQString(result.sentence)));
    else if (wait.reopen)
        context.output.document(QJsonObject { { "file", jsonText(path) }, { "bytes", double(bytes) },
            { "version-before", jsonText(fromQString(result.versionBefore)) },
            { "version-after", jsonText(fromQString(result.versionAfter)) } });
    else
        context.output.document(QJsonObject { { "file", jsonText(path) }, { "bytes", double(bytes) } });
    return outcome;
}
