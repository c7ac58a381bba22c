// The installer's folder lies in the user's local application data, whose
// access list already keeps other users out; a new folder inherits it. A
// folder that is a junction or link to elsewhere is refused.
#include "installer_launch.h"

#include <QDir>
#include <QDesktopServices>
#include <QUrl>

#include <windows.h>

bool makePrivateFolder(const QString& path)
{
    if (!QDir().mkpath(path))
        return false;
    const DWORD attributes
        = ::GetFileAttributesW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)
        && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool startInstaller(const QString& packagePath)
{
    // Opening an .msi runs Windows' own "msiexec /i" on it, as on Linux the
    // desktop hands a package to its installer; the program's own process
    // ends when the installer asks for it to close.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(packagePath));
}
