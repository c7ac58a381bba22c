// Fetching the printer's diagnostic report (a ZIP archive it builds).
#pragma once

#include "procedure_result.h"
#include "procedure_sink.h"

#include <veracomms/veracomms.h>

#include <cstdint>
#include <vector>

struct ReportResult : ProcedureResult {
    std::vector<std::uint8_t> report;
};

// The report is wanted most when the printer holds an error: a record that
// is not a refusal of this request is kept in `record`, and the report is
// still Done.
ReportResult fetchReport(Kestrum::Printer& printer, ProcedureSink& sink);
