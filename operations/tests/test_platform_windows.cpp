/*
 * Gives the Windows answers to the tests' platform questions. Of the refused names only the
 * missing file lies in the given folder; the null device and the pipe are reached by system-wide
 * names. Most answers are fixed, but Wine is detected at run time.
 */
#include "test_platform.h"

#include <QLocalServer>

#include <windows.h>

QList<RefusedPath> refusedPaths(const QString& folder)
{
    // Static, so that the pipe still exists when the rows are used after the return.
    static QLocalServer pipeServer;
    const QString pipe = QStringLiteral("corvanta-refused-path-test");
    if (!pipeServer.isListening() && !pipeServer.listen(pipe))
        qFatal("cannot listen on a named pipe");
    return {
        { "missing file", folder + "/missing.prn", "No such file" },
        { "null device", "NUL", "device" },
        { "named pipe", "\\\\.\\pipe\\" + pipe, "pipe" },
    };
}

QString makeNonFile(const QString&)
{
    return QStringLiteral("NUL");
}

bool permissionsBindThisProcess()
{
    return false;
}

QString platformRefusalKey()
{
    return QStringLiteral("refusal-windows");
}

bool nonFilesInFoldersBlockReaders()
{
    return false;
}

bool touchPipeWriteEnd(const QString&)
{
    return false;
}

bool runningUnderWine()
{
    // Wine's ntdll exports this function; the one of Windows does not.
    return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}
