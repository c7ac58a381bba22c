// The folder a file dialog opens in. The dialog lists the folder and looks
// into the files it lists to tell their types; in the kernel's folders (/proc,
// /sys, /dev) that reads files that never end or block (/proc/kmsg) and
// freezes the window. A remembered folder that is one of those, lies inside
// one (also through a link), or no longer exists gives way to `fallback`.
#pragma once

#include <QDir>
#include <QFileInfo>
#include <QString>

inline bool isKernelFolder(const QString& path)
{
    const QFileInfo file(path);
    const QString canonical
        = file.exists() ? file.canonicalFilePath() : QDir::cleanPath(file.absoluteFilePath());
    for (const char* root : { "/proc", "/sys", "/dev" })
        if (canonical == QLatin1String(root) || canonical.startsWith(QLatin1String(root) + QLatin1Char('/')))
            return true;
    return false;
}

inline QString dialogStartFolder(const QString& remembered, const QString& fallback = QDir::homePath())
{
    const QFileInfo folder(remembered);
    if (remembered.isEmpty() || isKernelFolder(remembered) || !folder.isDir())
        return fallback;
    return folder.absoluteFilePath();
}
