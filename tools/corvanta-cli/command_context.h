// What every command gets: the global options, the output, and the printer,
// opened on first use so that commands that refuse their arguments never
// touch it.
#pragma once

#include "command_line.h"
#include "output.h"
#include "printer_selection.h"

#include "procedure_result.h"

#include <QJsonObject>

#include <string>

struct CommandInfo;

class CommandContext {
public:
    CommandContext(const GlobalOptions& options, Output& output, Kestrum::Comms& comms,
        SessionWatchers watchers, const CommandInfo& command);

    const GlobalOptions& options;
    Output& output;
    const CommandInfo& command; // the command being run

    // The command's words read against the options its table entry lists;
    // throws UsageError as parseCommandArguments does.
    CommandArguments arguments(const std::vector<std::string>& words) const;
    // The same, and no word other than options: throws UsageError naming the first.
    CommandArguments optionsOnly(const std::vector<std::string>& words) const;

    Kestrum::Comms& comms() { return communication; }
    Kestrum::Printer& printer();
    // The printer's name for messages (its address and port, or its device
    // path), once printer() opened it.
    const std::string& printerName() const { return selected.name; }
    // A session of its own to the same printer, for procedures that open the
    // printer for every step. Throws as printer() does.
    std::unique_ptr<Kestrum::Printer> openAnotherSession();
    // Asks before a change the printer keeps, naming the printer (which is
    // opened first); throws Refusal unless confirmed or --yes was given.
    // `change` follows the command's name: "restarts the printer".
    void confirm(const std::string& command, const std::string& change);
    // Throws ExchangeFailure naming the printer and what was being done.
    void requireExchange(bool ok, const std::string& doing);

    // Every reply carries the printer's error record, and a record left by an
    // earlier job stays there until it is cleared: it says nothing about the
    // command that just ran. These two keep it from deciding the exit status.
    //
    // A command that only reads (get, info, status, report, backup, ...), or
    // one whose result it judges itself (set compares what the printer kept):
    // the record, if any, as a warning on stderr, "The printer holds an
    // error: ..."; the exit status is the command's own.
    void warnStoredError(const std::string& error) const;
    // `document` with the record as its "printer-error" field (absent when
    // there is no error), for the --json output of the same commands.
    static QJsonObject withStoredError(QJsonObject document, const std::string& error);
    // A command that asked the printer to act: ExitPrinterError with the
    // printer's sentence on stderr when the printer refused this command,
    // otherwise warnStoredError and ExitOk. A refusal is a record that
    // allows neither retry nor cancel: it concerns this command alone, while
    // a stored job error always offers one way of clearing it.
    int commandOutcome(const std::string& error);
    // Whether `error` is a refusal of the command it answers (see above).
    static bool refusesCommand(const std::string& error);
    // How a procedure (procedures/) ended, as the exit status: a failed
    // exchange is thrown as requireExchange does, naming what was being done;
    // anything but Done is ExitPrinterError with the procedure's own sentence
    // on stderr; Done warns of a record left by an earlier job.
    int procedureOutcome(const ProcedureResult& result, const std::string& doing);
    // The printer's error record that made the command fail, for the error
    // document of --json; empty when the printer refused nothing.
    const std::string& failingRecord() const { return refusal; }

private:
    Kestrum::Comms& communication;
    SessionWatchers watchers;
    SelectedPrinter selected;
    std::string refusal;
};
