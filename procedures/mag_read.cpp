/*
 * Asks the printer for the stripe in one exchange and turns the answer into an ending and a
 * sentence.
 */
#include "mag_read.h"

#include "printer_commands.h"

#include <QCoreApplication>

MagReadResult readMagStripe(Kestrum::Printer& printer, bool jis2)
{
    MagReadResult result;
    const Kestrum::KeyValStore options = { { "direction", jis2 ? "1" : "0" } };
    std::string error;
    // On failure the ending keeps its default, ExchangeFailed, and the sentence stays empty for
    // the front end to word.
    if (!printer.magRead(options, result.data, error)) {
        result.failure = failureOf(printer);
        return result;
    }
    // A printer holding an error answers the read with nothing, whichever
    // job left the record.
    result.record = ErrorRecord::parse(error);
    // Any record counts as a refusal here, not only one for which refusesCommand is true.
    if (result.record.isEmpty()) {
        result.ending = ProcedureResult::Ending::Done;
        result.sentence = QCoreApplication::translate("MagRead", "Magnetic stripe read.");
    } else {
        result.ending = ProcedureResult::Ending::PrinterRefused;
        result.sentence = QCoreApplication::translate("MagRead", "The printer did not read the magnetic stripe: %1")
                              .arg(result.record.explanation());
    }
    return result;
}
