/*
 * Opens a path as a regular file in two steps. stat first names the kind of anything else without
 * opening it; then the path is opened and the descriptor is examined with fstat. The size comes
 * from that second look, so it belongs to the file that was really opened. On success the QFile
 * owns the descriptor.
 */
#include "upload_file_open.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Expects a mode that is not a regular file: what remains after the three tests is then a
// character or block device.
QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return uploadFileText("a folder");
    if (S_ISFIFO(mode))
        return uploadFileText("a named pipe");
    if (S_ISSOCK(mode))
        return uploadFileText("a socket");
    return uploadFileText("a device");
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

bool openRegularFile(const QString& path, QFile& file, qint64* size, QString* problem)
{
    struct stat status { };
    // stat follows symbolic links, so a link to a regular file passes and a link to a folder is
    // reported as a folder.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
        *problem = errno == ENOENT
            ? uploadFileText("Selected file \"%1\" couldn't be found (%2). Check the name and the folder.")
                  .arg(path, systemReason(errno))
            : uploadFileText("Selected file \"%1\" couldn't be examined: %2.").arg(path, systemReason(errno));
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        *problem = uploadFileText(
            "Selected file \"%1\" is %2, not a file that can be sent. Use a file saved on disk.")
                       .arg(path, kindOf(status.st_mode));
        return false;
    }
    // Without O_NONBLOCK a file swapped for a pipe after the check above would
    // block the open; the type is checked again on what was opened.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        *problem = uploadFileText("Selected file \"%1\" couldn't be opened for reading: %2.")
                       .arg(path, systemReason(errno));
        return false;
    }
    // fstat asks about the descriptor and not the name, so a later change of the name cannot alter
    // the answer.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        *problem
            = uploadFileText("Selected file \"%1\" changed while it was opened. Choose it again.").arg(path);
        return false;
    }
    // A descriptor carries no name, so the QFile is given the path by hand.
    file.setFileName(path);
    // AutoCloseHandle hands the descriptor over: closing the QFile closes it too. When this open
    // fails, the branch below closes it instead.
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        *problem = uploadFileText("Selected file \"%1\" couldn't be opened for reading: %2.")
                       .arg(path, file.errorString());
        return false;
    }
    *size = status.st_size;
    return true;
}
