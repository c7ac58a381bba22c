// report, send-prn and update-software: files to and from the printer.
#include "command_context.h"
#include "commands.h"
#include "exit_status.h"
#include "files.h"
#include "progress_bar.h"
#include "software_file.h"

#include <QFileInfo>
#include <QJsonObject>

#include <pugixml.hpp>

#include <algorithm>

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

// The library recognises a text document only when a 0x00 ends it, as in a
// frame; a complete XML document without one (notes, a settings export) is
// no software image either, and must not be sent as one.
bool looksLikeUpdate(const std::vector<std::uint8_t>& file)
{
    if (file.empty() || file.front() != '<' || std::find(file.begin(), file.end(), 0) != file.end())
        return true;
    pugi::xml_document document;
    return !document.load_buffer(file.data(), file.size()) || !document.document_element();
}

bool hasUpdateName(const std::string& path)
{
    const QString suffix = QFileInfo(QString::fromStdString(path)).suffix().toLower();
    return suffix == "bin" || suffix == "prn";
}

// Why the file is not sent as a software update, or empty. A raw image
// carries no mark of its own, so beyond what the library refuses outright the
// name decides, as the window's file filter does: .bin or .prn, or a frame the
// library recognises whatever its name. --force overrides the name and the
// look, never the library.
std::string refusalOfUpdate(const std::string& path, const std::vector<std::uint8_t>& file, bool force)
{
    const Kestrum::SoftwareFileKind kind = Kestrum::classifySoftwareFile(file.data(), file.size());
    const std::string nothingSent = "; nothing was sent.";
    if (kind == Kestrum::SoftwareFileKind::NotAnUpdate)
        return "\"" + path + "\" is not a printer software update (its frame holds another request)"
            + nothingSent;
    if (force || kind == Kestrum::SoftwareFileKind::Frame)
        return {};
    if (!looksLikeUpdate(file))
        return "\"" + path + "\" is an XML document, not a printer software update" + nothingSent
            + " --force sends it anyway.";
    if (!hasUpdateName(path))
        return "\"" + path + "\" is not a printer software update: updates are .bin images or .prn frames"
            + nothingSent + " --force sends it anyway.";
    return {};
}

} // namespace

int runReport(CommandContext& context, const Words& words)
{
    const CommandArguments arguments = parseCommandArguments(words, { { "-o", true }, { "--output", true } });
    const std::string path = arguments.has("-o") ? arguments.value("-o") : arguments.value("--output");
    if (path.empty() || !arguments.positional.empty())
        throw UsageError("Name the file for the report with -o FILE.zip (and nothing else).");
    const std::unique_ptr<QSaveFile> file = openOutputFile(path);
    std::vector<std::uint8_t> report;
    std::string error;
    ProgressBar bar("Receiving the report");
    bar.watch(context.printer());
    context.requireExchange(context.printer().getReport(report, error), "fetching the report");
    const int outcome = context.printerOutcome(error);
    if (report.empty()) {
        complain("The printer sent an empty report; nothing was written.");
        return ExitPrinterError;
    }
    commitOutputFile(*file, reinterpret_cast<const char*>(report.data()), report.size());
    if (context.output.json())
        context.output.document(
            QJsonObject { { "file", jsonText(path) }, { "bytes", double(report.size()) } });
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
    ProgressBar bar("Sending the print file");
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
    const CommandArguments arguments = parseCommandArguments(words, { { "--force", false } });
    if (arguments.positional.size() != 1)
        throw UsageError("Name one file.");
    const std::string& path = arguments.positional.front();
    const std::vector<std::uint8_t> file = readWholeFile(path);
    // Checked before the printer is even opened: a wrong file must never reach it.
    const std::string refusal = refusalOfUpdate(path, file, arguments.has("--force"));
    if (!refusal.empty())
        throw UsageError(refusal);
    bool valid = true;
    std::string error;
    ProgressBar bar("Sending the software update");
    bar.watch(context.printer());
    context.requireExchange(
        context.printer().updateSoftware(file, error, &valid), "sending the software update");
    if (!valid)
        throw UsageError("\"" + path + "\" is not a printer software update; nothing was sent.");
    const int outcome = context.printerOutcome(error);
    if (outcome == ExitOk)
        reportSent(context, path, file.size(), "; the printer installs it and restarts.");
    return outcome;
}
