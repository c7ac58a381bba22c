/*
 * Recognises a device name in the last part of a path and gives the name under which the device
 * itself is opened.
 */
#include "windows_device_path.h"

#include <QFileInfo>
#include <QStringList>

QString windowsDevicePath(const QString& path)
{
    static const QStringList devices = { "NUL", "CON", "PRN", "AUX", "COM1", "COM2", "COM3", "COM4", "COM5",
        "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9" };
    // Folder, last suffix and case are dropped: "C:/data/com1.bin" gives "COM1" and so "\\.\COM1".
    const QString base = QFileInfo(path).completeBaseName().toUpper();
    return devices.contains(base) ? QStringLiteral("\\\\.\\") + base : path;
}
