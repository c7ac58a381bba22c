// Windows keeps device names (NUL, CON, COM1...) in every folder. Qt makes a
// name absolute and long-path prefixed before opening it, which turns "NUL"
// into a plain file name that does not exist; the device itself is reached
// under \\.\.
#pragma once

#include <QString>

// "\\.\NUL" for "NUL" or "nul.txt"; `path` itself for anything else.
QString windowsDevicePath(const QString& path);
