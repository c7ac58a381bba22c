// corvanta-cli: service work on the printers from scripts. Parses the command
// line, picks the command and turns what it throws into the exit status.
#include "command_context.h"
#include "command_line.h"
#include "commands.h"
#include "exit_status.h"
#include "output.h"
#include "trace_log.h"

#include <veracomms/veracomms.h>

#include <QtGlobal>

#include <iostream>
#include <memory>

namespace {

int badUsage(const std::string& message, const std::string& usage)
{
    complain(message);
    std::cerr << usage;
    return ExitBadUsage;
}

} // namespace

int main(int argc, char** argv)
{
    // The worker's procedures note their polling for developers; a script's
    // stderr gets only what it is meant to read.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type != QtDebugMsg && type != QtInfoMsg)
            complain(fromQString(message));
    });
    const std::vector<std::string> words(argv + 1, argv + argc);

    GlobalOptions options;
    try {
        options = parseCommandLine(words);
    } catch (const UsageError& problem) {
        return badUsage(problem.what(), toolUsage());
    }
    if (options.version) {
        std::cout << "corvanta-cli " << CORVANTA_VERSION << "\n";
        return ExitOk;
    }
    const CommandInfo* command = findCommand(options.command);
    if (options.help) {
        std::cout << (command ? commandHelp(*command) : toolUsage());
        return ExitOk;
    }
    if (options.command.empty())
        return badUsage("Name a command.", toolUsage());
    if (!command)
        return badUsage("Unknown command \"" + options.command + "\".", toolUsage());

    try {
        std::unique_ptr<TraceLog> trace;
        if (!options.traceFile.empty())
            trace = std::make_unique<TraceLog>(options.traceFile);
        Kestrum::Comms comms;
        CommandContext context(options, comms, trace.get());
        return command->run(context, options.arguments);
    } catch (const UsageError& problem) {
        return badUsage(problem.what(), commandUsage(*command));
    } catch (const ExchangeFailure& failure) {
        complain(failure.what());
        return ExitExchangeFailed;
    }
}
