// What the tool asks of the terminal it runs on: whether a person is there
// to answer a question, and room for a progress bar redrawn in place.
#pragma once

#include <cstddef>

// Standard input and standard error are both a terminal: a question asked on
// stderr can be answered on stdin.
bool canAskOnTerminal();

// Standard error is a terminal that redraws a line in place ("\r" and the
// escape that clears to the end of the line).
bool canRedrawOnStandardError();

// The width of the terminal on standard error; 80 when it gives none.
std::size_t terminalColumns();
