// The question before a change the printer keeps (switching off, restarting,
// new software, another network, settings written back): asked on the
// terminal, answered in advance with --yes, and never assumed when there is
// no terminal to ask on.
#pragma once

#include <string>

// Returns when the change may go ahead; throws Refusal otherwise. `change`
// completes "This will ..." and `command` names the command for the refusal.
void confirmLastingChange(bool yes, const std::string& command, const std::string& change);
