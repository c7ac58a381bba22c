// corvanta-cli: service work on the printers from scripts. Parses the command
// line, picks the command and turns what it throws into the exit status.
#include "command_context.h"
#include "command_line.h"
#include "command_words.h"
#include "commands.h"
#include "exit_status.h"
#include "output.h"
#include "trace_log.h"

#include <recording_file.h>

#include <veracomms/veracomms.h>

#include <QJsonObject>
#include <QtGlobal>

#include <algorithm>
#include <iostream>
#include <memory>

namespace {

// --verbose lets the worker's notes for developers (timings) through.
bool showDebugNotes = false;

// Complains first, so that the message and not the usage text becomes lastComplaint(), which main
// hands to finish() for the "error" member.
int badUsage(const std::string& message, const std::string& usage)
{
    complain(message);
    std::cerr << usage;
    return ExitBadUsage;
}

// A failed parse cannot say whether --json was meant; a script that asked
// for it still gets its document.
bool asksForJson(const std::vector<std::string>& words)
{
    // Looks at the raw words, as the parse that failed left no options to ask. The word must match
    // exactly, wherever it stands.
    return std::find(words.begin(), words.end(), "--json") != words.end();
}

// With --json the versions are only held in `output`; the finish() at the end of main writes them.
int version(Output& output)
{
    if (output.json())
        output.document(QJsonObject { { "version", CORVANTA_VERSION },
            { "library-version", Kestrum::libraryVersion() }, { "qt-version", qVersion() } });
    else
        std::cout << "corvanta-cli " << CORVANTA_VERSION << " (veracomms " << Kestrum::libraryVersion()
                  << ", Qt " << qVersion() << ")\n";
    return ExitOk;
}

// "help COMMAND" is "COMMAND --help".
void readHelpCommand(GlobalOptions& options)
{
    // "help print" becomes command "print" with help set; "help" alone leaves the command empty,
    // for which main prints the usage of the whole tool.
    if (options.command != "help")
        return;
    if (options.arguments.size() > 1)
        throw UsageError("help takes one command name.");
    options.help = true;
    options.command = options.arguments.empty() ? std::string() : options.arguments.front();
    // An unknown name is thrown here, so that it ends as bad usage with its own sentence.
    if (!options.command.empty() && !findCommand(options.command))
        throw UsageError(unknownCommandSentence(options.command));
}

// The --record file, opened before the printer is: a file that cannot be
// written is bad usage, not a lost session.
std::shared_ptr<recordings::RecordingFile> openRecording(const GlobalOptions& options)
{
    if (options.recordFile.empty())
        return nullptr;
    auto recording = std::make_shared<recordings::RecordingFile>(QString::fromStdString(options.recordFile));
    recordings::Header header;
    header.program = QStringLiteral("corvanta-cli " CORVANTA_VERSION);
    header.transport = options.ipAddress.empty() ? QStringLiteral("usb") : QStringLiteral("tcp");
    header.printer = QString::fromStdString(
        options.ipAddress.empty() ? options.usbPath : options.ipAddress + ":" + std::to_string(options.port));
    header.payloadLimit = options.recordPayloadLimit;
    QString problem;
    if (!recording->open(header, &problem))
        throw UsageError(fromQString(problem));
    return recording;
}

// Completes the recording however the command ended; a recording that could
// not be written makes a command that succeeded fail.
int finishRecording(recordings::RecordingFile* recording, int status)
{
    QString problem;
    if (!recording || recording->finish(&problem))
        return status;
    complain(fromQString(problem) + " The session was not recorded.");
    return status == ExitOk ? ExitBadUsage : status;
}

int run(Output& output, const GlobalOptions& options, const CommandInfo& command, std::string& printerError)
{
    std::shared_ptr<recordings::RecordingFile> recording;
    try {
        std::unique_ptr<TraceLog> trace;
        if (!options.traceFile.empty())
            trace = std::make_unique<TraceLog>(options.traceFile);
        else if (options.verbosity == Verbosity::Verbose)
            trace = std::make_unique<TraceLog>("-", true);
        recording = openRecording(options);
        Kestrum::Comms comms;
        int status = ExitOk;
        {
            CommandContext context(
                options, output, comms, SessionWatchers { trace.get(), recording }, command);
            status = command.run(context, options.arguments);
            printerError = context.failingRecord();
        } // the printer closes: its session's end is recorded
        return finishRecording(recording.get(), status);
    } catch (const UsageError& problem) {
        return finishRecording(recording.get(), badUsage(problem.what(), commandUsage(command)));
    } catch (const Refusal& refusal) {
        complain(refusal.what());
        return finishRecording(recording.get(), ExitBadUsage);
    } catch (const ExchangeFailure& failure) {
        complain(failure.what());
        return finishRecording(recording.get(), ExitExchangeFailed);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // The worker's procedures note their polling for developers; a script's
    // stderr gets only what it is meant to read.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (showDebugNotes || (type != QtDebugMsg && type != QtInfoMsg))
            complain(fromQString(message));
    });
    const std::vector<std::string> words = commandWords(argc, argv);

    GlobalOptions options;
    try {
        options = parseCommandLine(words, printerEnvironment());
        readHelpCommand(options);
    } catch (const UsageError& problem) {
        Output output(asksForJson(words));
        const int status = badUsage(problem.what(), shortUsage());
        output.finish(status, lastComplaint(), {});
        return status;
    }
    showDebugNotes = options.verbosity == Verbosity::Verbose;
    Output output(options.json, options.verbosity);
    int status = ExitOk;
    std::string printerError;
    const CommandInfo* command = findCommand(options.command);
    if (options.version)
        status = version(output);
    else if (options.help && !options.command.empty() && !command)
        status = badUsage(unknownCommandSentence(options.command), shortUsage());
    else if (options.help)
        std::cout << (command ? commandHelp(*command) : toolUsage());
    else if (options.command.empty())
        status = badUsage("Name a command.", shortUsage());
    else if (!command)
        status = badUsage(unknownCommandSentence(options.command), shortUsage());
    else
        status = run(output, options, *command, printerError);
    output.finish(status, status == ExitOk ? std::string() : lastComplaint(), printerError);
    // Results a script never got are a failure, however the command ended.
    if (!finishStandardOutput() && status == ExitOk)
        status = ExitBadUsage;
    return status;
}
