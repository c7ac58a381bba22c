// Ctrl+C (and SIGTERM), in one of two ways:
// - as a request to stop at the next safe point, for the work that can stop
//   cleanly (a fleet's printers not yet started, addresses not yet tried, a
//   print file between its pieces): the first interrupt raises the flag and
//   the command says what it stopped; a second one ends the tool at once;
// - as the end of the tool at once, for a wait with no safe point in it
//   (a software update being sent): the sentence set last is written, and
//   the tool exits with 130.
// Either way an unfinished progress line is ended first.
#pragma once

#include <atomic>
#include <string>

// Raised once an interrupt arrived after stopOnInterrupt().
std::atomic<bool>& interruptFlag();
// From now on, an interrupt raises the flag instead of ending the tool.
void stopOnInterrupt();
// From now on, an interrupt ends the tool with exit 130, after
// "corvanta-cli: SENTENCE" on stderr (and, with --json, the error document on
// stdout). Called again, it changes the sentence, as the work goes on.
void endOnInterrupt(const std::string& sentence, bool json);
// Whether a progress bar's line is open on stderr (set by the bar).
std::atomic<bool>& progressLineOpen();
