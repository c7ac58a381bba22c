#include "print_file.h"

#include "printer_commands.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

// Bytes written per call: each call gets the library's full write timeout,
// so a large file on a slow link is not cut off.
constexpr qint64 ChunkBytes = 1 << 20;

} // namespace

ProcedureResult sendPrintFile(
    Kestrum::Printer& printer, const char* data, qint64 size, const QString& name, ProcedureSink& sink)
{
    ProcedureResult result;
    // Raw bytes pass the library's payload observer by; the chunks are the steps.
    sink.progress(0, size);
    for (qint64 sent = 0; sent < size;) {
        if (sink.cancelRequested()) {
            result.ending = ProcedureResult::Ending::Cancelled;
            result.sentence = QCoreApplication::translate("PrintFile",
                "Stopped sending %1 after %2 of %3 bytes; the printer may hold part of a job: check it before "
                "printing again.")
                                  .arg(name)
                                  .arg(sent)
                                  .arg(size);
            return result;
        }
        const qint64 length = std::min(ChunkBytes, size - sent);
        if (!printer.write(data + sent, int(length))) {
            result.failure = failureOf(printer);
            return result;
        }
        sent += length;
        sink.progress(sent, size);
    }
    result.ending = ProcedureResult::Ending::Done;
    result.sentence = QCoreApplication::translate("PrintFile", "%1 sent to the printer.").arg(name);
    return result;
}
