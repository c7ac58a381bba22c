// How the simulator program learns that it should stop: Ctrl+C, or the
// system asking it to end. Blocked (kept pending) from the very start, so a
// stop that comes before the program is ready is not lost.
#pragma once

namespace printersim {

// Call first in main, before any thread starts.
void holdStopRequests();
// Returns once a stop was asked for.
void waitForStopRequest();

} // namespace printersim
