#include "output_file_platform.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

bool existsAsOtherThanRegularFile(const QString& path)
{
    struct stat status { };
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && !S_ISREG(status.st_mode);
}

bool restrictToOwner(QFileDevice& file, QString* reason)
{
    if (::fchmod(file.handle(), S_IRUSR | S_IWUSR) == 0)
        return true;
    *reason = systemReason(errno);
    return false;
}

InPlaceOpening openExistingInPlace(const QString& path, ReaderWait wait, QFile& file, QString* reason)
{
    const QByteArray name = QFile::encodeName(path);
    // Non-blocking first: a named pipe nobody reads would otherwise hold the
    // open until someone does. No O_CREAT: only what exists is written into.
    int descriptor = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0 && errno == ENXIO) {
        if (wait == ReaderWait::Refuse)
            return InPlaceOpening::NoReader;
        descriptor = ::open(name.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    }
    if (descriptor < 0) {
        *reason = systemReason(errno);
        return InPlaceOpening::Failed;
    }
    // Writes then wait for a slow reader rather than fail half way.
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    file.setFileName(path);
    if (!file.open(descriptor, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        *reason = file.errorString();
        return InPlaceOpening::Failed;
    }
    return InPlaceOpening::Opened;
}

bool openRegularInPlace(const QString& path, FileAccess access, QFile& file, bool* isLink, QString* reason)
{
    const mode_t mode = access == FileAccess::OwnerOnly ? S_IRUSR | S_IWUSR : 0666;
    const int descriptor = ::open(QFile::encodeName(path).constData(),
        O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
    if (descriptor < 0) {
        *isLink = errno == ELOOP;
        *reason = systemReason(errno);
        return false;
    }
    file.setFileName(path);
    if (!file.open(descriptor, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        *reason = file.errorString();
        return false;
    }
    // An earlier file under the name keeps its mode through O_TRUNC.
    if (access == FileAccess::OwnerOnly && !restrictToOwner(file, reason)) {
        file.close();
        return false;
    }
    return true;
}
