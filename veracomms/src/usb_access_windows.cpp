// The printer-class driver grants one handle at a time; a second open fails
// with a sharing violation, which the error mapping reports as EBUSY, so a
// failed open tells busy from forbidden from gone as on Linux.
#include "usb_access.h"

#include "windows_errors.h"

#include <cerrno>
#include <windows.h>

namespace Kestrum {

void checkUsbNodeAccess(UsbDeviceDiagnosis& device)
{
    if (device.path.empty()) {
        device.access = UsbAccess::NoPrinterNode;
        return;
    }
    const HANDLE handle = ::CreateFileA(device.path.c_str(), GENERIC_READ | GENERIC_WRITE,
        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    device.openError = handle == INVALID_HANDLE_VALUE ? errnoFromWindowsError(::GetLastError()) : 0;
    if (handle != INVALID_HANDLE_VALUE)
        ::CloseHandle(handle);
    device.access = accessFromOpenError(device.openError);
    if (device.access == UsbAccess::Busy)
        device.holders = processesHolding(device.path);
}

// Windows names no owner of a device handle to an unprivileged process, so
// the holders of a busy printer stay unknown here.
std::vector<int> processesHolding(const std::string&)
{
    return {};
}

} // namespace Kestrum
