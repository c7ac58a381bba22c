// What every command gets: the global options, the output, and the printer,
// opened on first use so that commands that refuse their arguments never
// touch it.
#pragma once

#include "command_line.h"
#include "output.h"
#include "printer_selection.h"

#include <string>

class TraceLog;

class CommandContext {
public:
    CommandContext(const GlobalOptions& options, Kestrum::Comms& comms, TraceLog* trace);

    const GlobalOptions& options;
    const Output output;

    Kestrum::Comms& comms() { return communication; }
    Kestrum::Printer& printer();
    // A session of its own to the same printer, for procedures that open the
    // printer for every step. Throws as printer() does.
    std::unique_ptr<Kestrum::Printer> openAnotherSession();
    // Throws ExchangeFailure naming the printer and what was being done.
    void requireExchange(bool ok, const std::string& doing);
    // The printer's error text, if any, on stderr: ExitPrinterError, else ExitOk.
    int printerOutcome(const std::string& error) const;

private:
    Kestrum::Comms& communication;
    TraceLog* trace;
    SelectedPrinter selected;
};
