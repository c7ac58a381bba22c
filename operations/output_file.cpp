#include "output_file.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString text(const char* source)
{
    return QCoreApplication::translate("OutputFile", source);
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Whatever stands under `path` now, other than a regular file or nothing.
bool existsAsOtherThanRegular(const QString& path)
{
    struct stat status { };
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && !S_ISREG(status.st_mode);
}

} // namespace

OutputFile::OutputFile(QString path, FileAccess access, ReaderWait wait)
    : target(std::move(path))
    , access(access)
    , wait(wait)
{
}

QString OutputFile::cannotWrite(const QString& reason) const
{
    return text("Cannot write \"%1\": %2.").arg(target, reason);
}

bool OutputFile::open(QString* problem)
{
    if (target.isEmpty()) {
        *problem = text("No file was named to save to. Name the file first.");
        return false;
    }
    if (existsAsOtherThanRegular(target))
        return openInPlace(problem);
    replacement.setFileName(target);
    if (!replacement.open(QIODevice::WriteOnly)) {
        *problem = cannotWrite(replacement.errorString());
        return false;
    }
    // The new file takes the access of the file written beside the target,
    // also when an earlier one under the name was readable by others.
    if (access == FileAccess::OwnerOnly && ::fchmod(replacement.handle(), S_IRUSR | S_IWUSR) != 0) {
        *problem = cannotWrite(systemReason(errno));
        replacement.cancelWriting();
        return false;
    }
    return true;
}

bool OutputFile::openInPlace(QString* problem)
{
    const QByteArray name = QFile::encodeName(target);
    // Non-blocking first: a named pipe nobody reads would otherwise hold the
    // open until someone does. No O_CREAT: only what exists is written into.
    int descriptor = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0 && errno == ENXIO) {
        if (wait == ReaderWait::Refuse) {
            *problem = cannotWrite(text("it is a named pipe that no program is reading"));
            return false;
        }
        descriptor = ::open(name.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    }
    if (descriptor < 0) {
        *problem = cannotWrite(systemReason(errno));
        return false;
    }
    // Writes then wait for a slow reader rather than fail half way.
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    inPlace.setFileName(target);
    if (!inPlace.open(
            descriptor, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        *problem = cannotWrite(inPlace.errorString());
        return false;
    }
    return true;
}

bool OutputFile::commit(const char* data, qint64 size, QString* problem)
{
    if (inPlace.isOpen()) {
        const bool written = inPlace.write(data, size) == size;
        const QString reason = inPlace.errorString();
        inPlace.close();
        if (!written)
            *problem = cannotWrite(reason);
        return written;
    }
    if (replacement.write(data, size) == size && replacement.commit())
        return true;
    *problem = cannotWrite(replacement.errorString());
    return false;
}

QString fileNamePartFromPrinterText(const QString& text)
{
    static const QString reserved = QStringLiteral("/\\:*?\"<>|");
    QString part;
    for (const QChar c : text) {
        const bool control = c.category() == QChar::Other_Control || c.category() == QChar::Other_Format;
        part += control || reserved.contains(c) ? QChar('_') : c;
    }
    part = part.trimmed();
    while (part.startsWith('.'))
        part.remove(0, 1);
    return part.left(64).trimmed();
}
