// The USB printer-class session on Windows: the device interface opened for
// overlapped I/O, each read and write waited for with the session's timeout
// and cancelled when it runs out. Read-ahead, chunking and the drain at open
// are those of the Linux session.
#include "usb_session.h"

#include "open_error.h"
#include "poll_wait.h"
#include "windows_errors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <windows.h>

namespace Kestrum {

namespace {

constexpr int DrainBlock = 4096;

// Windows keeps kernel handles within 32 bits, so the handle fits the
// session's descriptor field.
HANDLE handleOf(int device)
{
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(device));
}

int descriptorOf(HANDLE handle)
{
    return static_cast<int>(reinterpret_cast<intptr_t>(handle));
}

class Overlapped {
public:
    Overlapped() { state.hEvent = ::CreateEventA(nullptr, TRUE, FALSE, nullptr); }
    ~Overlapped()
    {
        if (state.hEvent)
            ::CloseHandle(state.hEvent);
    }
    Overlapped(const Overlapped&) = delete;
    Overlapped& operator=(const Overlapped&) = delete;

    OVERLAPPED state {};
};

// The device has gone: unplugged or switched off. The codes are those the
// Linux session treats as lost once mapped (ENODEV, and EIO, which also
// stands for any failure Windows gives no closer meaning). A transfer the
// system aborted as the device was removed ends in ERROR_OPERATION_ABORTED,
// which reaches this only when the session did not cancel it itself.
bool deviceGone(DWORD error)
{
    const int mapped = errnoFromWindowsError(error);
    return error == ERROR_OPERATION_ABORTED || mapped == ENODEV || mapped == EIO;
}

// What became of one transfer: the bytes moved, or -1 with lost set when the
// device has gone.
struct Outcome {
    long moved;
    bool lost;
};

// Waits for a started transfer until the deadline; one that is still
// running then is cancelled, and whatever it moved before that counts.
Outcome finish(HANDLE device, Overlapped& transfer, BOOL started, Deadline deadline)
{
    if (!started) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_IO_PENDING)
            return { -1, deviceGone(error) };
    }
    bool cancelled = false;
    if (::WaitForSingleObject(transfer.state.hEvent, static_cast<DWORD>(millisecondsLeft(deadline)))
        != WAIT_OBJECT_0)
        cancelled = ::CancelIoEx(device, &transfer.state) != 0;
    DWORD moved = 0;
    if (::GetOverlappedResult(device, &transfer.state, &moved, TRUE) || moved > 0)
        return { static_cast<long>(moved), false };
    const DWORD error = ::GetLastError();
    if (cancelled && error == ERROR_OPERATION_ABORTED)
        return { -1, false };
    return { -1, deviceGone(error) };
}

DWORD transferSize(std::size_t size)
{
    return static_cast<DWORD>(std::min<std::size_t>(size, MAXDWORD));
}

} // namespace

UsbSession::UsbSession(const std::string& path)
    : buffer(new char[BufferSize]())
{
    const HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    open = handle != INVALID_HANDLE_VALUE;
    openErrno = open ? 0 : errnoFromWindowsError(::GetLastError());
    device = open ? descriptorOf(handle) : -1;
    recordOpenError(openErrno);

    // Discard what an earlier, abandoned exchange left behind. Both timeouts
    // are still 0, so this takes only what the device delivers at once.
    std::unique_ptr<char[]> scratch(new char[DrainBlock]);
    while (read(scratch.get(), DrainBlock)) { }
}

UsbSession::~UsbSession()
{
    if (device != -1)
        ::CloseHandle(handleOf(device));
}

bool UsbSession::setReadTimeout(unsigned milliseconds)
{
    readTimeout = milliseconds;
    return true;
}

bool UsbSession::setWriteTimeout(unsigned milliseconds)
{
    writeTimeout = milliseconds;
    return true;
}

void UsbSession::lose()
{
    open = false;
    ::CloseHandle(handleOf(device));
    device = -1;
    position = 0;
    filled = 0;
}

long UsbSession::readOnce(char* destination, std::size_t size, Deadline deadline)
{
    for (;;) {
        Overlapped transfer;
        if (!transfer.state.hEvent)
            return -1;
        ++deviceReadCount;
        const BOOL started
            = ::ReadFile(handleOf(device), destination, transferSize(size), nullptr, &transfer.state);
        const Outcome got = finish(handleOf(device), transfer, started, deadline);
        if (got.lost) {
            lose();
            return -1;
        }
        if (got.moved != 0)
            return got.moved;
        // An empty completion is followed by another attempt while time is left.
        if (millisecondsLeft(deadline) == 0)
            return -1;
    }
}

bool UsbSession::writeBy(const char* data, std::size_t size, Deadline deadline)
{
    std::size_t done = 0;
    while (done < size) {
        Overlapped transfer;
        if (!transfer.state.hEvent)
            return false;
        const BOOL started
            = ::WriteFile(handleOf(device), data + done, transferSize(size - done), nullptr, &transfer.state);
        const Outcome put = finish(handleOf(device), transfer, started, deadline);
        if (put.lost) {
            lose();
            return false;
        }
        if (put.moved < 0)
            return false;
        done += static_cast<std::size_t>(put.moved);
        if (done < size && millisecondsLeft(deadline) == 0)
            return false;
    }
    return true;
}

} // namespace Kestrum
