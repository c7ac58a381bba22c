// The version of the installed program. On Windows the installer records it
// in the registry, where the program reads it; elsewhere, and for a program
// run from where it was built, it is the version the program was built as.
#pragma once

#include <QString>

QString installedVersion();
