/*
 * Runs the move and test card exchanges and words their endings. Each command first checks that
 * the exchange itself worked, then parses the error text and hands the record to its ending
 * function, which needs no printer and can be called alone.
 */
#include "printer_commands.h"

#include <QCoreApplication>

namespace {

QString text(const char* source)
{
    return QCoreApplication::translate("PrinterCommands", source);
}

} // namespace

Kestrum::Printer::Failure failureOf(const Kestrum::Printer& printer)
{
    // A closed connection is reported as Disconnected, whatever failure was stored last.
    return printer.isOpen() ? printer.lastFailure() : Kestrum::Printer::Failure::Disconnected;
}

ProcedureResult moveCardEnding(Kestrum::MoveCardAction action, const ErrorRecord& record)
{
    const bool eject = action == Kestrum::MoveCardAction::Eject;
    ProcedureResult result;
    result.record = record;
    // Only a refusing record fails a move; any other record stays in the result beside Done.
    // testCardEnding is stricter and fails on any record.
    if (record.refusesCommand()) {
        result.ending = ProcedureResult::Ending::PrinterRefused;
        result.sentence = eject ? text("The printer did not eject the card: %1").arg(record.explanation())
                                : text("The printer did not move the card: %1").arg(record.explanation());
    } else {
        result.ending = ProcedureResult::Ending::Done;
        result.sentence = eject ? text("Card ejected.") : text("Card moved.");
    }
    return result;
}

ProcedureResult testCardEnding(const ErrorRecord& record)
{
    ProcedureResult result;
    result.record = record;
    if (!record.isEmpty()) {
        result.ending = ProcedureResult::Ending::PrinterRefused;
        result.sentence = text("The printer did not print the test card: %1").arg(record.explanation());
    } else {
        result.ending = ProcedureResult::Ending::Done;
        result.sentence = text("Test card printed.");
    }
    return result;
}

MoveCardResult moveCard(Kestrum::Printer& printer, Kestrum::MoveCardAction action)
{
    MoveCardResult result;
    std::string error;
    if (!printer.moveCard(action, result.position, error)) {
        result.failure = failureOf(printer);
        return result;
    }
    // Assigns the base part only, so the position that moveCard filled in above is kept.
    static_cast<ProcedureResult&>(result) = moveCardEnding(action, ErrorRecord::parse(error));
    return result;
}

ProcedureResult printTestCard(Kestrum::Printer& printer, Kestrum::TestId test)
{
    std::string error;
    if (!printer.testPrint(test, error)) {
        // A fresh result already says ExchangeFailed; only the reason has to be added.
        ProcedureResult result;
        result.failure = failureOf(printer);
        return result;
    }
    return testCardEnding(ErrorRecord::parse(error));
}
