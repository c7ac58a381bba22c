#include "command_context.h"

#include "error_record.h"
#include "exit_status.h"

CommandContext::CommandContext(const GlobalOptions& options, Kestrum::Comms& comms, TraceLog* trace)
    : options(options)
    , output(options.json)
    , communication(comms)
    , trace(trace)
{
}

Kestrum::Printer& CommandContext::printer()
{
    if (!selected.printer)
        selected = openSelectedPrinter(communication, options, trace);
    return *selected.printer;
}

std::unique_ptr<Kestrum::Printer> CommandContext::openAnotherSession()
{
    SelectedPrinter another = openSelectedPrinter(communication, options, trace);
    selected.name = another.name;
    return std::move(another.printer);
}

void CommandContext::requireExchange(bool ok, const std::string& doing)
{
    if (!ok)
        throw ExchangeFailure("No valid reply from the printer " + selected.name + " while " + doing
            + " (timed out, connection lost or reply damaged); --trace FILE records the frames.");
}

void CommandContext::warnStoredError(const std::string& error) const
{
    if (!error.empty())
        complain("The printer holds an error: " + describeError(error)
            + " (\"corvanta-cli status\" shows it, \"clear-error\" clears it).");
}

QJsonObject CommandContext::withStoredError(QJsonObject document, const std::string& error)
{
    if (!error.empty())
        document.insert("printerError", errorRecordJson(decodeErrorRecord(error)));
    return document;
}

bool CommandContext::refusesCommand(const std::string& error)
{
    if (error.empty())
        return false;
    const ErrorRecord record = decodeErrorRecord(error);
    return !record.retryAllowed && !record.cancelAllowed;
}

int CommandContext::commandOutcome(const std::string& error) const
{
    if (!refusesCommand(error)) {
        warnStoredError(error);
        return ExitOk;
    }
    complain("The printer refused: " + describeError(error));
    return ExitPrinterError;
}

int CommandContext::printerOutcome(const std::string& error) const
{
    if (error.empty())
        return ExitOk;
    complain("The printer reports: " + describeError(error));
    return ExitPrinterError;
}
