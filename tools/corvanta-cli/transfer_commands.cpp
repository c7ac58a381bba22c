// report, send-prn and update-software: files to and from the printer.
#include "command_context.h"
#include "commands.h"
#include "exit_status.h"
#include "files.h"
#include "prepared_commands.h"
#include "tool_sink.h"

#include "print_file.h"
#include "report.h"
#include "software_update.h"
#include "software_update_operation.h"

#include <QJsonObject>

namespace {

std::string singleFile(const Words& words)
{
    const CommandArguments arguments = parseCommandArguments(words, {});
    if (arguments.positional.size() != 1)
        throw UsageError("Name one file.");
    return arguments.positional.front();
}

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
    const CommandArguments arguments = parseCommandArguments(words, { { "-o", true }, { "--output", true } });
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
    const std::string path = singleFile(words);
    const std::vector<std::uint8_t> bytes = readWholeFile(path);
    ToolSink sink(context.output, "Sending the print file");
    // Ctrl+C stops between pieces rather than in the middle of one.
    sink.stopOnInterrupt();
    const ProcedureResult result = sendPrintFile(context.printer(), reinterpret_cast<const char*>(bytes.data()),
        qint64(bytes.size()), QString::fromStdString(path), sink);
    const int outcome = context.procedureOutcome(result, "sending the print file");
    if (outcome != ExitOk)
        return outcome;
    if (context.output.json())
        context.output.document(QJsonObject { { "file", jsonText(path) }, { "bytes", double(bytes.size()) } });
    else
        context.output.line("Sent " + path + " (" + std::to_string(bytes.size()) + " bytes).");
    return outcome;
}

int runUpdateSoftware(CommandContext& context, const Words& words)
{
    if (asksForFleet(words))
        return runUpdateSoftwareFleet(context, words);
    const CommandArguments arguments = parseCommandArguments(words,
        { { "--force", false }, { "--allow-older", false }, { "--reinstall", false }, { "--wait", false } });
    if (arguments.positional.size() != 1)
        throw UsageError("Name one file.");
    const std::string& path = arguments.positional.front();
    const SoftwareUpdateChoices choices { arguments.has("--force"), arguments.has("--allow-older"),
        arguments.has("--reinstall") };
    // A wrong file must never reach the printer: the file alone is checked
    // before the printer is opened, then its fit with what the printer says
    // of itself.
    SoftwareOverride overridable = SoftwareOverride::None;
    refuseUnlessReady(prepareSoftwareUpdate(filePath(path), choices, PrinterFacts {}, &overridable), overridable);
    const Prepared<SoftwareUpdate> update
        = prepareSoftwareUpdate(filePath(path), choices, readPrinterFacts(context), &overridable);
    refuseUnlessReady(update, overridable);
    context.confirm("update-software", "installs new system software on the printer, which then restarts");

    SoftwareUpdateWait wait;
    if (arguments.has("--wait"))
        wait.reopen = reopener(context);
    ToolSink sink(context.output, "Sending the software update");
    // Only the wait for the restart stops on Ctrl+C: the image is sent whole.
    sink.stopOnInterrupt();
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
