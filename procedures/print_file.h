// Sending a prepared print file (PRN): bytes that already hold complete
// frames, passed to the printer as they are, in pieces, with progress.
#pragma once

#include "procedure_result.h"
#include "procedure_sink.h"

#include <veracomms/veracomms.h>

#include <QString>

// `name` is how the user knows the file (its path), for the sentence.
ProcedureResult sendPrintFile(
    Kestrum::Printer& printer, const char* data, qint64 size, const QString& name, ProcedureSink& sink);
