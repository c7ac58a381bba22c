// How a procedure ended, said once for every front end: the window logs
// `sentence`, the tool prints it, the fleet puts it in its report. A failed
// exchange is the exception: the front end names the printer and its own way
// of reaching it (address, --trace), so the sentence is left empty and
// `failure` says what went wrong.
#pragma once

#include "error_record.h"

#include <veracomms/veracomms.h>

#include <QString>

struct ProcedureResult {
    enum class Ending {
        Done, // the printer did all that was asked
        PrinterRefused, // the printer answered with an error record and did not do it
        Unfinished, // the printer was still at it, or had not come back, when the wait ended
        NotSent, // stopped before anything reached the printer
        Cancelled, // stopped on request at a safe point
        ExchangeFailed, // the printer could not be opened, went away or did not answer
    };

    Ending ending = Ending::ExchangeFailed;
    QString sentence; // how it ended; empty only for ExchangeFailed
    ErrorRecord record; // the printer's error record afterwards; empty when none
    Kestrum::Printer::Failure failure = Kestrum::Printer::Failure::None; // for ExchangeFailed

    bool commsOk() const { return ending != Ending::ExchangeFailed; }
    bool succeeded() const { return ending == Ending::Done; }
};
