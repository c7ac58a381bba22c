/*
 * Answers from the standard descriptors themselves, so redirecting standard output changes
 * nothing.
 */
#include "terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

bool canAskOnTerminal()
{
    return isatty(STDIN_FILENO) == 1 && isatty(STDERR_FILENO) == 1;
}

bool canRedrawOnStandardError()
{
    return isatty(STDERR_FILENO) == 1;
}

std::size_t terminalColumns()
{
    winsize size {};
    // A reported width of 0 also falls back to 80.
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}
