// Installing system software: the prepared image sent, then (when asked) the
// wait while the printer installs it and restarts, and the version it comes
// back with compared with what the image names.
#pragma once

#include "procedure_result.h"
#include "procedure_sink.h"
#include "software_update_operation.h"

#include <veracomms/veracomms.h>

#include <chrono>
#include <functional>
#include <memory>

// A new session to the same printer; empty while it cannot be opened.
using PrinterOpener = std::function<std::unique_ptr<Kestrum::Printer>()>;

struct SoftwareUpdateWait {
    // Empty: the result is known once the printer has taken the image.
    PrinterOpener reopen;
    std::chrono::milliseconds limit = std::chrono::minutes(3);
    std::chrono::milliseconds pollInterval = std::chrono::seconds(2);
};

struct SoftwareUpdateResult : ProcedureResult {
    QString versionBefore; // read before sending, when waiting; empty otherwise
    QString versionAfter; // what the printer reports after its restart
};

SoftwareUpdateResult installSoftware(Kestrum::Printer& printer, const SoftwareUpdate& update,
    const SoftwareUpdateWait& wait, ProcedureSink& sink);
