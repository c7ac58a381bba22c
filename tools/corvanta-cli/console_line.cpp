/*
 * Sets and clears bits of the console mode, and turns typed UTF-16 into UTF-8.
 */
#include "console_line.h"

#include <QString>

#include <windows.h>

unsigned long modeWithoutEcho(unsigned long mode)
{
    return (mode & ~DWORD(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT;
}

std::string typedLine(const std::wstring& typed)
{
    // Without a line end the position is npos, which keeps the whole text.
    const std::wstring line = typed.substr(0, typed.find_first_of(L"\r\n"));
    return QString::fromStdWString(line).toStdString();
}
