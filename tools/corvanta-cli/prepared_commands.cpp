/*
 * Reads the facts an operation is prepared with, and turns a refused software update into a
 * UsageError that may name the option lifting the refusal.
 */
#include "prepared_commands.h"

#include "setting_exchange.h"

PrinterFacts readPrinterFacts(CommandContext& context)
{
    std::string error;
    const Kestrum::KeyValStore settings = readSettings(context, factKeys(), error);
    return printerFactsFrom(settings);
}

void refuseUnlessReady(const Prepared<SoftwareUpdate>& prepared, SoftwareOverride overridable)
{
    if (prepared.ready())
        return;
    // Stays empty for SoftwareOverride::None, so a refusal that cannot be lifted is reported as
    // the operation's sentence alone; the other texts start with a space because they are appended
    // to it.
    std::string lifted;
    switch (overridable) {
    case SoftwareOverride::Force:
        lifted = " --force sends it anyway.";
        break;
    case SoftwareOverride::AllowOlder:
        lifted = " --allow-older installs it anyway.";
        break;
    case SoftwareOverride::Reinstall:
        lifted = " --reinstall installs it again.";
        break;
    case SoftwareOverride::None:
        break;
    }
    throw UsageError(fromQString(prepared.refusal) + lifted);
}
