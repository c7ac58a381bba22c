/*
 * Fetches the report while passing transfer progress to the sink, then judges the outcome by
 * whether any bytes arrived rather than by the error record.
 */
#include "report.h"

#include "printer_commands.h"

#include <QCoreApplication>

ReportResult fetchReport(Kestrum::Printer& printer, ProcedureSink& sink)
{
    ReportResult result;
    printer.setProgressObserver(
        [&sink](std::uint64_t done, std::uint64_t total) { sink.progress(qint64(done), qint64(total)); });
    std::string error;
    const bool ok = printer.getReport(result.report, error);
    // The observer holds a reference to the caller's sink, so it is removed before either return;
    // left in place, a later transfer could call a sink that no longer exists.
    printer.setProgressObserver({});
    if (!ok) {
        result.failure = failureOf(printer);
        return result;
    }
    result.record = ErrorRecord::parse(error);
    if (!result.report.empty()) {
        result.ending = ProcedureResult::Ending::Done;
        result.sentence = QCoreApplication::translate("Report", "The printer sent its report (%1 bytes).")
                              .arg(qulonglong(result.report.size()));
        return result;
    }
    // No bytes means PrinterRefused even when the record is empty; only the sentence differs.
    result.ending = ProcedureResult::Ending::PrinterRefused;
    result.sentence = result.record.isEmpty()
        ? QCoreApplication::translate("Report", "The printer sent no report; nothing was saved.")
        : QCoreApplication::translate("Report", "The printer sent no report: %1").arg(result.record.explanation());
    return result;
}
