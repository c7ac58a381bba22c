/*
 * Reads the facts an operation is prepared with, and turns a card job's outcome into an exit
 * status.
 */
#include "prepared_commands.h"

#include "setting_exchange.h"

PrinterFacts readPrinterFacts(CommandContext& context)
{
    std::string error;
    // The stored error that comes along is not looked at here.
    const Kestrum::KeyValStore settings = readSettings(context, factKeys(), error);
    return printerFactsFrom(settings);
}

int cardJobStatus(CommandContext& context, const CardJobOutcome& outcome, int cards)
{
    // Checked before `done`, so an error decides the status whatever else the outcome says.
    if (!outcome.error.empty())
        return context.printerOutcome(outcome.error);
    if (!outcome.done) {
        complain("The printer is still printing: " + std::to_string(outcome.cardsMade) + " of "
            + std::to_string(cards)
            + " cards are out and none came out while waiting. Check the printer before "
              "sending another job.");
        return ExitPrinterError;
    }
    return ExitOk;
}
