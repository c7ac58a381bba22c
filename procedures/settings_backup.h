// A settings backup taken from a printer, and one written back.
#pragma once

#include "procedure_result.h"

#include <veracomms/veracomms.h>

#include <string>
#include <vector>

struct BackupResult : ProcedureResult {
    Kestrum::KeyValStore settings; // every setting the pages use, as the printer reported it
};

BackupResult readSettingsBackup(Kestrum::Printer& printer);

// A setting the printer answered with another value than was written.
struct NotTaken {
    std::string key;
    std::string wanted;
    std::string kept;
};

struct WriteResult : ProcedureResult {
    Kestrum::KeyValStore written; // what was sent, the printer's answer replacing each value
    std::vector<NotTaken> notTaken; // keys whose answer differs from what was written
};

// The network settings take longer to apply, as on the window's Network page.
unsigned settingsTimeout(const Kestrum::KeyValStore& settings);

// Writes the settings in one exchange and compares the answer with what was
// written ("+5" and "05" are the 5 the printer answers; the WiFi join order is
// never compared: it answers with the state). Done only when every key was
// taken and the printer refused nothing.
WriteResult writeAndCompareSettings(Kestrum::Printer& printer, const Kestrum::KeyValStore& settings);

// After a write whose exchange failed: what the printer holds now, read
// through `printer` (a new session; null when none could be opened). Each key
// holds what was written or not; when the read fails too, nothing is known.
// The WiFi join order is not compared, as in writeAndCompareSettings.
struct WriteCheck {
    bool known = false; // the read answered
    std::vector<std::string> holding; // keys that hold the value written
    std::vector<std::string> notHolding; // keys that hold another
    QString sentence; // what the user is told, in either case
};
WriteCheck checkInterruptedWrite(Kestrum::Printer* printer, const Kestrum::KeyValStore& settings);
