// Ctrl+C (and SIGTERM) as a request to stop at the next safe point, for the
// work that can stop cleanly: a fleet's printers not yet started, a print
// file between its pieces, the wait for a restarting printer. The first
// interrupt raises the flag; a second one ends the tool as usual.
#pragma once

#include <atomic>

// Raised once an interrupt arrived after stopOnInterrupt().
std::atomic<bool>& interruptFlag();
// From now on, an interrupt raises the flag instead of ending the tool.
void stopOnInterrupt();
