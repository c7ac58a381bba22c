// Windows delivers Ctrl+C, Ctrl+Break and the console's closing to a handler
// on a thread of its own; the handler only raises an event that main waits for.
#include "stop_request.h"

#include <windows.h>

namespace printersim {
namespace {

HANDLE stopEvent()
{
    static const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return event;
}

BOOL WINAPI onConsoleEvent(DWORD)
{
    ::SetEvent(stopEvent());
    return TRUE;
}

} // namespace

void holdStopRequests()
{
    stopEvent();
    ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

void waitForStopRequest()
{
    ::WaitForSingleObject(stopEvent(), INFINITE);
}

} // namespace printersim
