// Windows has no pseudo-terminal to stand in for a USB printer-class device;
// the simulator serves TCP only there.
#include "pseudo_terminal.h"

namespace printersim {

PseudoTerminal::~PseudoTerminal() = default;

bool PseudoTerminal::available()
{
    return false;
}

bool PseudoTerminal::open(std::string* error)
{
    if (error)
        *error = "a pseudo-terminal stands in for a USB device on POSIX systems only; use TCP";
    return false;
}

void PseudoTerminal::discardUnreadReplies()
{
}

void PseudoTerminal::close()
{
}

} // namespace printersim
