// What the commands that run a prepared operation share: the printer's facts
// read before preparing, a refusal as the tool reports it, and how a card
// job ended as an exit status.
#pragma once

#include "command_context.h"
#include "exit_status.h"
#include "output.h"

#include "card_job_wait.h"
#include "prepared.h"
#include "printer_facts.h"

// Reads factKeys() from the printer.
PrinterFacts readPrinterFacts(CommandContext& context);

// A refused operation is bad input: exit 2 with the operation's sentence.
template <typename Request> void refuseUnlessReady(const Prepared<Request>& prepared)
{
    if (!prepared.ready())
        throw UsageError(fromQString(prepared.refusal));
}

// ExitOk only when the printer made every card; the printer's error, or a
// printer still at work when the wait ended, on stderr and ExitPrinterError.
int cardJobStatus(CommandContext& context, const CardJobOutcome& outcome, int cards);
