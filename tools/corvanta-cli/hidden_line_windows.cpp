// The line typed at the console (CONIN$), which stays the person's even when
// standard input and output are redirected. The console's mode belongs to
// the console, not to this process: it outlives an interrupted tool unless
// the interrupt puts it back.
#include "console_line.h"
#include "hidden_line.h"

#include <QString>

#include <windows.h>

namespace {

// What an interrupt during the prompt must put back; one prompt at a time.
HANDLE promptConsole = INVALID_HANDLE_VALUE;
DWORD promptSavedMode = 0;

BOOL WINAPI restoreEchoOnInterrupt(DWORD)
{
    ::SetConsoleMode(promptConsole, promptSavedMode);
    return FALSE; // the default handler then ends the process
}

class EchoOff {
public:
    explicit EchoOff(HANDLE console)
    {
        if (!::GetConsoleMode(console, &promptSavedMode))
            return;
        promptConsole = console;
        ::SetConsoleCtrlHandler(restoreEchoOnInterrupt, TRUE);
        ::SetConsoleMode(console, modeWithoutEcho(promptSavedMode));
    }
    ~EchoOff()
    {
        if (promptConsole == INVALID_HANDLE_VALUE)
            return;
        ::SetConsoleMode(promptConsole, promptSavedMode);
        ::SetConsoleCtrlHandler(restoreEchoOnInterrupt, FALSE);
        promptConsole = INVALID_HANDLE_VALUE;
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;
};

HANDLE openConsole(const wchar_t* name)
{
    return ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, 0, nullptr);
}

void show(HANDLE console, const std::wstring& text)
{
    DWORD written = 0;
    ::WriteConsoleW(console, text.data(), DWORD(text.size()), &written, nullptr);
}

} // namespace

std::optional<std::string> readLineWithoutEcho(const std::string& prompt)
{
    const HANDLE input = openConsole(L"CONIN$");
    const HANDLE output = openConsole(L"CONOUT$");
    DWORD mode = 0;
    std::optional<std::string> line;
    if (input != INVALID_HANDLE_VALUE && output != INVALID_HANDLE_VALUE && ::GetConsoleMode(input, &mode)) {
        std::wstring typed;
        {
            // Echo goes off before the prompt shows, as on a POSIX terminal.
            EchoOff quiet(input);
            show(output, QString::fromStdString(prompt).toStdWString());
            wchar_t chunk[256];
            DWORD count = 0;
            while (typed.find(L'\n') == std::wstring::npos
                && ::ReadConsoleW(input, chunk, DWORD(std::size(chunk)), &count, nullptr) && count > 0)
                typed.append(chunk, count);
            show(output, L"\r\n");
        }
        line = typedLine(typed);
    }
    if (input != INVALID_HANDLE_VALUE)
        ::CloseHandle(input);
    if (output != INVALID_HANDLE_VALUE)
        ::CloseHandle(output);
    return line;
}
