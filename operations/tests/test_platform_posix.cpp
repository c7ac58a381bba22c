/*
 * Gives the POSIX answers to the tests' platform questions, making real objects of the kinds a
 * reader must refuse: a named pipe, a listening socket and a file without read permission. The
 * last one joins the list only when permissions bind the effective user.
 */
#include "test_platform.h"

#include <QFile>
#include <QLocalServer>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QList<RefusedPath> refusedPaths(const QString& folder)
{
    // Static, so that the socket still exists when the rows are used after this function has
    // returned.
    static QLocalServer socketServer;
    const QString socket = folder + QStringLiteral("/socket");
    if (!socketServer.isListening() && !socketServer.listen(socket))
        qFatal("cannot listen on a local socket");
    QList<RefusedPath> paths {
        { "missing file", folder + "/missing.prn", "No such file" },
        { "named pipe", makeNonFile(folder + "/pipe"), "named pipe" },
        { "endless device", "/dev/zero", "device" },
        { "socket", socket, "socket" },
    };
    if (permissionsBindThisProcess()) {
        const QString secret = folder + QStringLiteral("/secret.bin");
        QFile file(secret);
        if (!file.open(QIODevice::WriteOnly) || file.write("x") != 1)
            qFatal("cannot write %s", qPrintable(secret));
        // Only the owner's write permission is left, so a later open for reading is denied.
        file.setPermissions(QFileDevice::WriteOwner);
        paths.append({ "unreadable", secret, "Permission denied" });
    }
    return paths;
}

QString makeNonFile(const QString& hint)
{
    // EEXIST is accepted, so a repeated call with the same name reuses the pipe.
    if (::mkfifo(QFile::encodeName(hint).constData(), 0600) != 0 && errno != EEXIST)
        qFatal("cannot make a named pipe");
    return hint;
}

bool permissionsBindThisProcess()
{
    return ::geteuid() != 0;
}

QString platformRefusalKey()
{
    return QStringLiteral("refusal");
}

bool nonFilesInFoldersBlockReaders()
{
    return true;
}

bool touchPipeWriteEnd(const QString& path)
{
    // With O_NONBLOCK the open fails at once (ENXIO) while nobody has the pipe open for reading;
    // without it the call would wait for a reader.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    ::close(descriptor);
    return true;
}

bool runningUnderWine()
{
    return false;
}
