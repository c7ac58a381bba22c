/*
 * Fetches the system's text for an error code, or a text with the number when there is none, and
 * trims its end.
 */
#include "windows_error_text.h"

#include <QCoreApplication>

#include <windows.h>

QString windowsErrorText(unsigned long error)
{
    wchar_t* buffer = nullptr;
    // Windows allocates the text and stores its address through the fifth argument, hence the
    // cast; LocalFree releases it. IGNORE_INSERTS leaves placeholders alone, as no arguments are
    // passed for them.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    QString message = length ? QString::fromWCharArray(buffer, int(length)).trimmed()
                             : QCoreApplication::translate("WindowsError", "Windows error %1").arg(error);
    ::LocalFree(buffer);
    // The trimming above took off the closing line break, so a full stop is now the last
    // character.
    while (message.endsWith(QLatin1Char('.')))
        message.chop(1);
    return message;
}
