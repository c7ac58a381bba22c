// The version of the installed program. On this platform it is the version
// the program was built as; no installer writes a separate record.
#pragma once

#include <QString>

QString installedVersion();
