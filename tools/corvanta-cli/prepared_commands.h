// What the commands that run a prepared operation share: the printer's facts
// read before preparing, and a refusal as the tool reports it.
#pragma once

#include "command_context.h"
#include "exit_status.h"
#include "output.h"

#include "prepared.h"
#include "printer_facts.h"
#include "software_update_operation.h"

// Reads factKeys() from the printer.
PrinterFacts readPrinterFacts(CommandContext& context);

// A refused operation is bad input: exit 2 with the operation's sentence.
template <typename Request> void refuseUnlessReady(const Prepared<Request>& prepared)
{
    if (!prepared.ready())
        throw UsageError(fromQString(prepared.refusal));
}

// As refuseUnlessReady, and when the refusal is one the user may lift, the
// option that lifts it follows the sentence (" --force sends it anyway.").
void refuseUnlessReady(const Prepared<SoftwareUpdate>& prepared, SoftwareOverride overridable);
