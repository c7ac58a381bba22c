// The printer's one-exchange commands that act on it (move a card, print a
// test card), each with the sentence that says how it ended. The sentences
// are given on their own too, for a front end that learns the printer's
// answer from a completion rather than from the result.
#pragma once

#include "procedure_result.h"

#include <veracomms/veracomms.h>

struct MoveCardResult : ProcedureResult {
    Kestrum::CardPosition position = Kestrum::CardPosition::Other;
};

// A record that refuses the move means the card did not move; a record left
// by an earlier job is kept in the result and the move still counts as done
// (the printer moves the card all the same).
MoveCardResult moveCard(Kestrum::Printer& printer, Kestrum::MoveCardAction action);

// A printer holding any error prints nothing, so any record means no card.
ProcedureResult printTestCard(Kestrum::Printer& printer, Kestrum::TestId test);

// How a move ended, given the printer's answer.
ProcedureResult moveCardEnding(Kestrum::MoveCardAction action, const ErrorRecord& record);
// How a test card ended, given the printer's answer.
ProcedureResult testCardEnding(const ErrorRecord& record);

// Why an exchange failed, as the printer object knows it.
Kestrum::Printer::Failure failureOf(const Kestrum::Printer& printer);
