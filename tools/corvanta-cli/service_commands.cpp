// clear-error, test-print, calibrate-dye and language: the printer's own
// service actions, as the window's Commands, Setup and Identity pages offer them.
#include "command_context.h"
#include "commands.h"
#include "exit_status.h"
#include "setting_exchange.h"

#include "printer_commands.h"
#include "settings_backup.h"

#include <QJsonObject>

#include <iterator>

namespace {

// The one word a command takes, from a fixed list.
template <typename Value, std::size_t Count>
Value chosen(CommandContext& context, const Words& words,
    const std::pair<const char*, Value> (&choices)[Count], const char* what)
{
    const CommandArguments arguments = context.arguments(words);
    std::string list;
    for (const auto& [name, value] : choices) {
        if (arguments.positional.size() == 1 && arguments.positional.front() == name)
            return value;
        list += std::string(list.empty() ? "" : ", ") + name;
    }
    throw UsageError(std::string("Name ") + what + ": " + list + ".");
}

// The common ending of clear-error and test-print. One outcome decides both the exit status and
// what is shown: plain output prints the success line only for ExitOk, while --json writes a
// document either way, with done true or false.
int reportDone(CommandContext& context, const std::string& error, const std::string& done)
{
    const int outcome = context.commandOutcome(error);
    if (context.output.json())
        context.output.document(QJsonObject { { "done", outcome == ExitOk } });
    else if (outcome == ExitOk)
        context.output.line(done);
    return outcome;
}

const std::pair<const char*, Kestrum::ClearErrorAction> ClearActions[] = {
    { "retry", Kestrum::ClearErrorAction::RetryCurrentPrintJob },
    { "cancel", Kestrum::ClearErrorAction::CancelCurrentPrintJob },
};

// In the order of the printer's test card numbers, as the Setup page lists them.
const std::pair<const char*, Kestrum::TestId> TestCards[] = {
    { "setup", Kestrum::TestId::Setup },
    { "skew", Kestrum::TestId::SkewTest },
};

// The menu languages the Identity page offers; the printer may add a region.
const char* const LanguageCodes[] = { "en", "fr", "de", "it", "pl", "pt", "ro", "es" };

} // namespace

int runClearError(CommandContext& context, const Words& words)
{
    const Kestrum::ClearErrorAction action = chosen(context, words, ClearActions, "retry or cancel");
    std::string error;
    context.requireExchange(context.printer().clearError(action, error), "clearing the printer's error");
    // The reply carries the record as it stands after the clear: any record
    // left means the clear did not happen.
    if (!error.empty() && !CommandContext::refusesCommand(error)) {
        complain("The printer still holds an error: " + describeError(error) + " ("
            + (action == Kestrum::ClearErrorAction::RetryCurrentPrintJob ? "retry" : "cancel")
            + " is not allowed for it).");
        if (context.output.json())
            context.output.document(QJsonObject { { "done", false } });
        return ExitPrinterError;
    }
    return reportDone(context, error,
        action == Kestrum::ClearErrorAction::RetryCurrentPrintJob ? "The printer retries the job."
                                                                  : "The printer cancelled the job.");
}

int runTestPrint(CommandContext& context, const Words& words)
{
    const Kestrum::TestId test = chosen(context, words, TestCards, "the test card");
    const ProcedureResult result = printTestCard(context.printer(), test);
    const int outcome = context.procedureOutcome(result, "asking for a test card");
    if (context.output.json())
        context.output.document(QJsonObject { { "done", outcome == ExitOk } });
    else if (outcome == ExitOk)
        context.output.line(printable(fromQString(result.sentence)));
    return outcome;
}

int runCalibrateDye(CommandContext& context, const Words& words)
{
    context.optionsOnly(words);
    context.confirm("calibrate-dye", "replaces the printer's dye film sensor calibration");
    Kestrum::KeyValStore results;
    std::string error;
    context.requireExchange(context.printer().calibrateDyeCtrl(results, error), "calibrating the dye sensor");
    printSettings(context, results, error);
    return context.commandOutcome(error);
}

int runLanguage(CommandContext& context, const Words& words)
{
    const CommandArguments arguments = context.arguments(words);
    if (arguments.positional.size() > 1)
        throw UsageError("Name one language code.");
    if (arguments.positional.empty()) {
        std::string error;
        printSettings(context, readSettings(context, { "ui-language" }, error), error);
        context.warnStoredError(error);
        return ExitOk;
    }
    const std::string& code = arguments.positional.front();
    if (std::find(std::begin(LanguageCodes), std::end(LanguageCodes), code) == std::end(LanguageCodes)) {
        std::string list;
        for (const char* known : LanguageCodes)
            list += std::string(list.empty() ? "" : ", ") + known;
        throw UsageError("The printer's menus speak " + list + "; \"" + code + "\" is none of them.");
    }
    const WriteResult written = writeSettings(context, { { "ui-language", code } });
    const std::string kept = written.written.at("ui-language");
    printSettings(context, written.written, written.record.text.toStdString());
    if (written.record.refusesCommand())
        return context.procedureOutcome(written, "writing settings");
    context.warnStoredError(written.record.text.toStdString());
    // The printer may keep a region with the language ("de_AT"): only the
    // language counts, so the write's own comparison is not this command's.
    if (kept.compare(0, 2, code) != 0) {
        complain("The printer kept ui-language=\"" + printable(kept) + "\" (asked for \"" + code + "\").");
        return ExitPrinterError;
    }
    return ExitOk;
}
