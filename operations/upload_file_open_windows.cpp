// On Windows a name can lead to a device (COM1, NUL) or a pipe (\\.\pipe\...)
// as well as to a file; the opened handle's type tells them apart. QFile
// opens in binary mode and takes the wide-character path, so no byte is
// translated and names outside the ANSI code page work.
#include "upload_file_open.h"
#include "windows_device_path.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <io.h>
#include <windows.h>

bool openRegularFile(const QString& path, QFile& file, qint64* size, QString* problem)
{
    const QFileInfo info(path);
    if (info.isDir()) {
        *problem = uploadFileText(
            "Selected file \"%1\" is a folder, not a file that can be sent. Use a file saved on disk.")
                       .arg(path);
        return false;
    }
    file.setFileName(windowsDevicePath(path));
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = file.error() == QFileDevice::OpenError && !info.exists()
            ? uploadFileText("Selected file \"%1\" couldn't be found (%2). Check the name and the folder.")
                  .arg(path, QString::fromLocal8Bit(std::strerror(ENOENT)))
            : uploadFileText("Selected file \"%1\" couldn't be opened for reading: %2.")
                  .arg(path, file.errorString());
        return false;
    }
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(file.handle()));
    if (::GetFileType(handle) != FILE_TYPE_DISK) {
        file.close();
        *problem = uploadFileText(
            "Selected file \"%1\" is a device or a pipe, not a file that can be sent. Use a file saved "
            "on disk.")
                       .arg(path);
        return false;
    }
    *size = file.size();
    return true;
}
