// The reasons a USB printer-class device does not open on Windows. The
// driver grants one handle at a time, so a second program gets a sharing
// violation; Windows names no holder to an unprivileged process.
#include "printer_access.h"
#include "windows_error_text.h"

#include <QDir>

#include <windows.h>

namespace PrinterAccess {

namespace {

QString notFound(const QString& path)
{
    return text(
        "The USB printer %1 was not found. Check that it is plugged in and switched on, then scan for "
        "printers again.")
        .arg(path);
}

QString inUse(const QString& path)
{
    return text("The USB printer %1 is in use by another program. Close that program (a print spooler "
                "queue or another service tool), then try again.")
        .arg(path);
}

QString denied(const QString& path)
{
    return text(
        "Windows refused access to the USB printer %1. Ask your administrator to let your account use "
        "the printer, then try again.")
        .arg(path);
}

QString openFailed(const QString& path, DWORD error)
{
    return text("The USB printer %1 couldn't be opened: %2.").arg(path, windowsErrorText(error));
}

} // namespace

// Opens the device again to learn the reason, so the answer describes its state now, which may
// differ from when the caller's own attempt failed.
QString usbOpenFailure(const QString& path)
{
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    // OPEN_EXISTING keeps the call from creating anything. Read and write access are requested
    // together, so a refusal of either one shows up here.
    const HANDLE handle = ::CreateFileW(native.c_str(), GENERIC_READ | GENERIC_WRITE,
        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    // The device opens now, so whatever stood in the way has gone, and the message puts it down to
    // another program. The handle is closed first because the driver grants one at a time, and
    // keeping it would block the next attempt.
    if (handle != INVALID_HANDLE_VALUE) {
        ::CloseHandle(handle);
        return inUse(path);
    }
    // Read directly after the failed open, before another call can replace the thread's last
    // error.
    const DWORD error = ::GetLastError();
    switch (error) {
    // A missing device, a missing path and a device that is no longer connected call for the same
    // advice: check the plug and the power.
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DEVICE_NOT_CONNECTED:
        return notFound(path);
    case ERROR_ACCESS_DENIED:
        return denied(path);
    // Both codes mean that something else holds the device.
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
        return inUse(path);
    default:
        return openFailed(path, error);
    }
}

// Translates a finished diagnosis without touching the device. Only the Opens case leaves the
// switch, to report a printer that opened but gave no answer.
QString usbDeviceObstacle(const Kestrum::UsbDeviceDiagnosis& device)
{
    const QString path = QString::fromStdString(device.path);
    const QString product = productName(device);
    switch (device.access) {
    case Kestrum::UsbAccess::NoPrinterNode:
        return text(
            "%1 is attached to USB port %2 but has no printer device: Windows' USB printing support "
            "is not installed for it, or another driver has taken it. In Device Manager, update the "
            "device's driver to \"USB Printing Support\", or unplug the printer and plug it in again.")
            .arg(product, QString::fromStdString(device.location));
    case Kestrum::UsbAccess::NoPermission:
        return denied(path);
    case Kestrum::UsbAccess::Busy:
        return inUse(path);
    case Kestrum::UsbAccess::OpenFailed:
        return text("The USB printer %1 couldn't be opened (error %2).").arg(path).arg(device.openError);
    case Kestrum::UsbAccess::Opens:
        break;
    }
    return usbNodeSilent(path);
}

} // namespace PrinterAccess
