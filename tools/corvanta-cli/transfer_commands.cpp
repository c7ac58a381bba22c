// report, send-prn and update-software: files to and from the printer.
#include "command_context.h"
#include "commands.h"
#include "exit_status.h"
#include "files.h"
#include "progress_bar.h"
#include "software_update_operation.h"

#include <QJsonObject>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// Print files go out in pieces so that a large one never needs one huge write.
constexpr std::size_t PrnChunkBytes = 1 << 20;

std::string singleFile(const Words& words)
{
    const CommandArguments arguments = parseCommandArguments(words, {});
    if (arguments.positional.size() != 1)
        throw UsageError("Name one file.");
    return arguments.positional.front();
}

void reportSent(CommandContext& context, const std::string& path, std::size_t size, const std::string& what)
{
    if (context.output.json())
        context.output.document(QJsonObject { { "file", jsonText(path) }, { "bytes", double(size) } });
    else
        context.output.line("Sent " + path + " (" + std::to_string(size) + " bytes)" + what);
}

constexpr auto RestartLimit = std::chrono::minutes(3);
constexpr auto RetryInterval = std::chrono::seconds(2);

std::string systemVersion(Kestrum::Printer& printer, std::string& error)
{
    Kestrum::KeyValStore settings = { { "id-version-system", "" } };
    if (!printer.readSettings(settings, error, 0))
        return {};
    return settings["id-version-system"];
}

// The printer drops its connection while it installs and restarts: a new
// session is tried until one answers with the version, or the limit passes.
std::string versionAfterRestart(CommandContext& context)
{
    const auto deadline = std::chrono::steady_clock::now() + RestartLimit;
    for (;;) {
        try {
            std::unique_ptr<Kestrum::Printer> printer = context.openAnotherSession();
            std::string error;
            if (printer->waitForPrinter(error)) {
                const std::string version = systemVersion(*printer, error);
                if (!version.empty())
                    return version;
            }
        } catch (const ExchangeFailure&) {
            // Still restarting.
        }
        if (std::chrono::steady_clock::now() + RetryInterval > deadline)
            throw ExchangeFailure("The printer did not answer within 3 minutes of the software update; "
                                  "check it, then \"corvanta-cli info\" shows its version.");
        std::this_thread::sleep_for(RetryInterval);
    }
}

} // namespace

int runReport(CommandContext& context, const Words& words)
{
    const CommandArguments arguments = parseCommandArguments(words, { { "-o", true }, { "--output", true } });
    const std::string path = arguments.has("-o") ? arguments.value("-o") : arguments.value("--output");
    if (path.empty() || !arguments.positional.empty())
        throw UsageError("Name the file for the report with -o FILE.zip (and nothing else).");
    SavedOutput file(path, FileAccess::Shared, context.output.json());
    std::vector<std::uint8_t> report;
    std::string error;
    ProgressBar bar(context.output, "Receiving the report");
    bar.watch(context.printer());
    context.requireExchange(context.printer().getReport(report, error), "fetching the report");
    // The report is wanted most when the printer holds an error: that error is
    // a warning here, never the command's failure.
    const int outcome = context.commandOutcome(error);
    if (report.empty()) {
        complain("The printer sent an empty report; nothing was written.");
        return ExitPrinterError;
    }
    file.commit(reinterpret_cast<const char*>(report.data()), report.size());
    if (file.isStandardOutput())
        return outcome;
    if (context.output.json())
        context.output.document(CommandContext::withStoredError(
            QJsonObject { { "file", jsonText(path) }, { "bytes", double(report.size()) } }, error));
    else
        context.output.line(
            "Saved the report to " + path + " (" + std::to_string(report.size()) + " bytes).");
    return outcome;
}

int runSendPrn(CommandContext& context, const Words& words)
{
    const std::string path = singleFile(words);
    const std::vector<std::uint8_t> bytes = readWholeFile(path);
    Kestrum::Printer& printer = context.printer();
    // Raw bytes pass the library's payload observer by; the chunks are the steps.
    ProgressBar bar(context.output, "Sending the print file");
    bar.update(0, bytes.size());
    for (std::size_t sent = 0; sent < bytes.size();) {
        const std::size_t length = std::min(PrnChunkBytes, bytes.size() - sent);
        context.requireExchange(
            printer.write(reinterpret_cast<const char*>(bytes.data() + sent), int(length)),
            "sending the print file");
        sent += length;
        bar.update(sent, bytes.size());
    }
    reportSent(context, path, bytes.size(), ".");
    return ExitOk;
}

int runUpdateSoftware(CommandContext& context, const Words& words)
{
    if (asksForFleet(words))
        return runUpdateSoftwareFleet(context, words);
    const CommandArguments arguments
        = parseCommandArguments(words, { { "--force", false }, { "--wait", false } });
    if (arguments.positional.size() != 1)
        throw UsageError("Name one file.");
    const std::string& path = arguments.positional.front();
    const bool force = arguments.has("--force");
    // Checked before the printer is even opened: a wrong file must never reach it.
    const Prepared<SoftwareUpdate> update = prepareSoftwareUpdate(filePath(path), force);
    if (!update.ready()) {
        // Only the name or the look of the file stand in the way when a forced
        // preparation would send it.
        const bool forceWouldSend = !force && prepareSoftwareUpdate(filePath(path), true).ready();
        throw UsageError(fromQString(update.refusal) + (forceWouldSend ? " --force sends it anyway." : ""));
    }
    const std::vector<std::uint8_t>& file = update.request.image;
    context.confirm("update-software", "installs new system software on the printer, which then restarts");
    std::string error;
    const bool wait = arguments.has("--wait");
    const std::string before = wait ? systemVersion(context.printer(), error) : std::string();
    ProgressBar bar(context.output, "Sending the software update");
    bar.watch(context.printer());
    // The preparation refused every file the library would not send.
    context.requireExchange(
        context.printer().updateSoftware(file, error, nullptr), "sending the software update");
    const int outcome = context.commandOutcome(error);
    if (outcome != ExitOk)
        return outcome;
    if (!wait) {
        reportSent(context, path, file.size(), "; the printer installs it and restarts.");
        return outcome;
    }
    context.output.progress("Sent " + path + "; waiting for the printer to restart.");
    const std::string after = versionAfterRestart(context);
    if (context.output.json())
        context.output.document(QJsonObject { { "file", jsonText(path) }, { "bytes", double(file.size()) },
            { "version-before", jsonText(before) }, { "version-after", jsonText(after) } });
    else
        context.output.line("System software: " + printable(before) + " -> " + printable(after));
    return outcome;
}
