/*
 * Prepares the installer's folder with POSIX calls and opens a package through the desktop.
 */
#include "installer_launch.h"

#include <QDesktopServices>
#include <QFile>
#include <QUrl>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

bool makePrivateFolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info { };
    // lstat() does not follow links, so a link to a folder fails the directory test instead of
    // passing as its target.
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return false;
    // An own folder with mode 0755 is narrowed to 0700.
    if ((info.st_mode & 0077) != 0 && ::chmod(native.constData(), 0700) != 0)
        return false;
    return true;
}

bool startInstaller(const QString& packagePath)
{
    // A file URL, so the desktop hands the package to its package installer.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(packagePath));
}
