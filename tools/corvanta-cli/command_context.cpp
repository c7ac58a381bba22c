/*
 * Carries what one command run shares, namely its options, output and printer session, and turns
 * printer replies into exceptions, warnings and exit statuses. The session is opened by the first
 * call to printer() and reused. A failed exchange throws ExchangeFailure; a printer error that
 * refuses the command is kept in `refusal` and gives ExitPrinterError; an error the printer merely
 * holds is warned about and still counts as success.
 */
#include "command_context.h"

#include "commands.h"
#include "confirmation.h"
#include "error_record.h"
#include "exit_status.h"

CommandContext::CommandContext(const GlobalOptions& options, Output& output, Kestrum::Comms& comms,
    SessionWatchers watchers, const CommandInfo& command)
    : options(options)
    , output(output)
    , command(command)
    , communication(comms)
    , watchers(std::move(watchers))
{
}

CommandArguments CommandContext::arguments(const std::vector<std::string>& words) const
{
    return parseCommandArguments(words, command.options);
}

CommandArguments CommandContext::optionsOnly(const std::vector<std::string>& words) const
{
    CommandArguments parsed = arguments(words);
    // A word the command does not take would otherwise be dropped unseen.
    if (!parsed.positional.empty())
        throw UsageError(std::string(command.name) + " takes no arguments; \""
            + printable(parsed.positional.front()) + "\" is one too many.");
    return parsed;
}

Kestrum::Printer& CommandContext::printer()
{
    // Opening is put off until a command needs the printer, so mistakes in its arguments can be
    // reported without one.
    if (!selected.printer)
        selected = openSelectedPrinter(communication, options, watchers);
    return *selected.printer;
}

std::unique_ptr<Kestrum::Printer> CommandContext::openAnotherSession()
{
    // The caller owns the new session. The one in `selected` stays open and printer() goes on
    // returning it; only the name used in messages is replaced.
    SelectedPrinter another = openSelectedPrinter(communication, options, watchers);
    selected.name = another.name;
    return std::move(another.printer);
}

void CommandContext::confirm(const std::string& command, const std::string& change)
{
    // Called for its effect: the name in the question is filled in only when a session is opened.
    printer();
    confirmLastingChange(options.yes, command, change + " (" + selected.name + ")");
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
    // Without an error the document goes back unchanged, so a missing "printer-error" key means
    // none was reported.
    if (!error.empty())
        document.insert("printer-error", errorRecordJson(ErrorRecord::parse(error)));
    return document;
}

bool CommandContext::refusesCommand(const std::string& error)
{
    return ErrorRecord::parse(error).refusesCommand();
}

int CommandContext::commandOutcome(const std::string& error)
{
    // Not every error text means failure: one that does not refuse the command was held by the
    // printer anyway and only earns a warning.
    if (!refusesCommand(error)) {
        warnStoredError(error);
        return ExitOk;
    }
    refusal = error;
    complain("The printer refused: " + describeError(error));
    return ExitPrinterError;
}

int CommandContext::procedureOutcome(const ProcedureResult& result, const std::string& doing)
{
    // What a lost printer cut short comes before the failure itself.
    if (!result.commsOk() && !result.sentence.isEmpty())
        complain(fromQString(result.sentence));
    // Throws unless the exchange was complete, so the lines below deal only with a result the
    // printer really gave.
    requireExchange(result.commsOk(), doing);
    if (result.succeeded()) {
        warnStoredError(result.record.text.toStdString());
        return ExitOk;
    }
    // Keeps the raw error text, as commandOutcome does, while the user sees the procedure's own
    // sentence.
    refusal = result.record.text.toStdString();
    complain(fromQString(result.sentence));
    return ExitPrinterError;
}
