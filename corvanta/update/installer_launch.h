// The platform's part of self-update: the folder a downloaded installer is
// kept in, and how the installer is started.
#pragma once

#include <QString>

// Makes path a folder that is ours and closed to everyone else; a folder
// that someone else could write into, or a link to elsewhere, is refused
// rather than used.
bool makePrivateFolder(const QString& path);

// Hands the verified package to the system's installer; false when it could
// not be started.
bool startInstaller(const QString& packagePath);
