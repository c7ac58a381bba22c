// The faults that change what a reply says rather than how its bytes go out
// (those are fault_injector's): a reply that belongs to another command, and
// an error the printer falls into as it answers. They need the printer's
// state, so they work through the dispatcher and the model.
#pragma once

#include "dispatcher.h"
#include "envelope.h"

#include <string>

namespace printersim {

// Replaces reply with the printer's answer to another command than the one
// named (`command`, the request's command element): a settings read for any
// other request, and for a settings read a settings write of nothing. Both
// leave the printer as it was, so only the reply is wrong.
void answerAnotherCommand(Dispatcher& dispatcher, const std::string& command, Kestrum::Command& reply);

// A card jams: the printer's error record is set (retry and cancel clear it)
// and the reply carries it, as every later reply will until it is cleared.
void raiseSuddenError(SharedModel& shared, Kestrum::Command& reply);

} // namespace printersim
