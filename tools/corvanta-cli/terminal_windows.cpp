// A console is a terminal; isatty() would also call the NUL device one. The
// console reads the escape that clears a line only once asked to; a console
// that cannot (before Windows 10) gets no progress bar rather than stray
// characters.
#include "terminal.h"

#include <windows.h>

namespace {

bool isConsole(DWORD stream, DWORD* mode = nullptr)
{
    DWORD current = 0;
    const bool console = ::GetConsoleMode(::GetStdHandle(stream), &current) != 0;
    if (mode)
        *mode = current;
    return console;
}

} // namespace

bool canAskOnTerminal()
{
    return isConsole(STD_INPUT_HANDLE) && isConsole(STD_ERROR_HANDLE);
}

bool canRedrawOnStandardError()
{
    DWORD mode = 0;
    if (!isConsole(STD_ERROR_HANDLE, &mode))
        return false;
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING)
        || ::SetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

std::size_t terminalColumns()
{
    CONSOLE_SCREEN_BUFFER_INFO screen {};
    if (::GetConsoleScreenBufferInfo(::GetStdHandle(STD_ERROR_HANDLE), &screen)
        && screen.srWindow.Right > screen.srWindow.Left)
        return std::size_t(screen.srWindow.Right - screen.srWindow.Left + 1);
    return 80;
}
