// move-card, power-down, restart and restore-settings: the printer acts.
#include "command_context.h"
#include "commands.h"
#include "exit_status.h"

#include "printer_commands.h"

#include <QJsonObject>

namespace {

// Ties a word move-card accepts to the action the library is asked for. A new position needs an
// entry in Moves and a mention in both usage messages of runMoveCard, which spell the list out by
// hand.
struct NamedMove {
    const char* name;
    Kestrum::MoveCardAction action;
};

const NamedMove Moves[] = {
    { "initialise", Kestrum::MoveCardAction::Initialise },
    { "standby", Kestrum::MoveCardAction::ToStandby },
    { "contact", Kestrum::MoveCardAction::ToContact },
    { "contactless", Kestrum::MoveCardAction::ToContactless },
    { "flip", Kestrum::MoveCardAction::Flip },
    { "eject", Kestrum::MoveCardAction::Eject },
};

// Other and any value without a case of its own leave the switch and read "other", so callers get
// a usable string whatever the printer reports.
const char* positionName(Kestrum::CardPosition position)
{
    switch (position) {
    case Kestrum::CardPosition::Source:
        return "source";
    case Kestrum::CardPosition::Standby:
        return "standby";
    case Kestrum::CardPosition::EncoderModule:
        return "encoder-module";
    case Kestrum::CardPosition::Other:
        break;
    }
    return "other";
}

void noArguments(CommandContext& context, const Words& words)
{
    context.optionsOnly(words);
}

// The shared body of power-down and restart. Arguments are checked first, then the user is asked,
// and only then is the printer told. The exchange and the printer's own answer are judged apart:
// the returned bool goes to requireExchange, the error text to commandOutcome, which gives the
// exit status.
int powerDown(CommandContext& context, const Words& words, Kestrum::PowerDownAction action, const char* done)
{
    noArguments(context, words);
    if (action == Kestrum::PowerDownAction::ShutDown)
        context.confirm("power-down", "switches the printer off");
    else
        context.confirm("restart", "restarts the printer, which forgets its current error");
    std::string error;
    context.requireExchange(context.printer().powerDown(action, error), "sending the power command");
    const int outcome = context.commandOutcome(error);
    // Text mode prints `done` on success only, while JSON gets its document either way, with
    // "done" false when the printer reported an error.
    if (outcome == ExitOk && !context.output.json())
        context.output.line(done);
    if (context.output.json())
        context.output.document(QJsonObject { { "done", outcome == ExitOk } });
    return outcome;
}

} // namespace

int runMoveCard(CommandContext& context, const Words& words)
{
    const CommandArguments arguments = context.arguments(words);
    if (arguments.positional.size() != 1)
        throw UsageError("Name one position: initialise, standby, contact, contactless, flip or eject.");
    const std::string& wanted = arguments.positional.front();
    const NamedMove* move = nullptr;
    // Either the short name from the table or the library's own text for the action is accepted.
    // The loop runs on after a match, so a later entry would win if two matched the same word.
    for (const NamedMove& candidate : Moves)
        if (wanted == candidate.name || wanted == Kestrum::toText(candidate.action))
            move = &candidate;
    if (!move)
        throw UsageError("Unknown position \"" + wanted
            + "\"; use initialise, standby, contact, contactless, flip or eject.");
    const MoveCardResult result = moveCard(context.printer(), move->action);
    context.requireExchange(result.commsOk(), "moving the card");
    const std::string record = result.record.text.toStdString();
    // The position is printed before procedureOutcome judges the result, so it is also shown when
    // the move ends with an error.
    if (context.output.json())
        context.output.document(CommandContext::withStoredError(
            QJsonObject { { "position", positionName(result.position) } }, record));
    else
        context.output.line(std::string("Card position: ") + positionName(result.position));
    return context.procedureOutcome(result, "moving the card");
}

int runPowerDown(CommandContext& context, const Words& words)
{
    return powerDown(context, words, Kestrum::PowerDownAction::ShutDown, "The printer is shutting down.");
}

int runRestart(CommandContext& context, const Words& words)
{
    return powerDown(context, words, Kestrum::PowerDownAction::Reboot, "The printer is restarting.");
}

// Follows the same order as powerDown: arguments, question, exchange, outcome. Nothing is loaded
// until the user has agreed.
int runRestoreSettings(CommandContext& context, const Words& words)
{
    noArguments(context, words);
    context.confirm("restore-settings",
        "puts back the settings the printer left the factory with, losing every adjustment made since "
        "(\"backup\" keeps a copy first)");
    std::string error;
    context.requireExchange(
        context.printer().load(Kestrum::Store::Shipped, error), "restoring the factory settings");
    const int outcome = context.commandOutcome(error);
    if (context.output.json())
        context.output.document(QJsonObject { { "done", outcome == ExitOk } });
    else if (outcome == ExitOk)
        context.output.line("The printer's factory settings are restored.");
    return outcome;
}
