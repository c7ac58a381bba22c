#include "upload_file_check.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString text(const char* source)
{
    return QCoreApplication::translate("UploadFileCheck", source);
}

QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return text("a folder");
    if (S_ISFIFO(mode))
        return text("a named pipe");
    if (S_ISSOCK(mode))
        return text("a socket");
    return text("a device");
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

bool CheckedUploadFile::open(const QString& path, QString* problem)
{
    length = 0;
    if (path.isEmpty()) {
        *problem = text("Selected file: no file was chosen. Choose the file to send first.");
        return false;
    }
    struct stat status { };
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
        *problem = errno == ENOENT
            ? text("Selected file \"%1\" couldn't be found (%2). Check the name and the folder.")
                  .arg(path, systemReason(errno))
            : text("Selected file \"%1\" couldn't be examined: %2.").arg(path, systemReason(errno));
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        *problem
            = text("Selected file \"%1\" is %2, not a file that can be sent. Choose a file saved on disk.")
                  .arg(path, kindOf(status.st_mode));
        return false;
    }
    // Without O_NONBLOCK a file swapped for a pipe after the check above would
    // block the open; the type is checked again on what was opened.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        *problem
            = text("Selected file \"%1\" couldn't be opened for reading: %2.").arg(path, systemReason(errno));
        return false;
    }
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        *problem = text("Selected file \"%1\" changed while it was opened. Choose it again.").arg(path);
        return false;
    }
    if (status.st_size == 0) {
        ::close(descriptor);
        *problem = text("Selected file \"%1\" is empty. Choose a file that holds data.").arg(path);
        return false;
    }
    if (status.st_size > maxUploadFileSize) {
        ::close(descriptor);
        *problem = text("Selected file \"%1\" holds %2 MiB, larger than 100 MiB, more than the printer "
                        "accepts in one transfer.")
                       .arg(path)
                       .arg(double(status.st_size) / (1024 * 1024), 0, 'f', 1);
        return false;
    }
    opened.setFileName(path);
    if (!opened.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        *problem = text("Selected file \"%1\" couldn't be opened for reading: %2.")
                       .arg(path, opened.errorString());
        return false;
    }
    length = status.st_size;
    return true;
}

QString uploadFileProblem(const QString& path)
{
    CheckedUploadFile file;
    QString problem;
    file.open(path, &problem);
    return problem;
}

bool readUploadFile(const QString& path, QByteArray& data, QString& problem)
{
    data.clear();
    CheckedUploadFile checked;
    if (!checked.open(path, &problem))
        return false;
    // One byte more than expected shows a file that grew since the check.
    data = checked.file().read(checked.size() + 1);
    if (checked.file().error() == QFileDevice::NoError && data.size() == checked.size())
        return true;
    data.clear();
    problem = text("Selected file \"%1\" couldn't be read completely. Check that nothing else is writing it.")
                  .arg(path);
    return false;
}
