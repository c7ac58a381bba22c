// The platform's part of saving a file: what stands under a name, keeping a
// new file to its owner, and writing into something that is not a regular
// file (a pipe, a device) without replacing it.
#pragma once

#include "output_file.h"

// Whether something other than a regular file exists under `path`.
bool existsAsOtherThanRegularFile(const QString& path);

// Makes the open file readable and writable by its owner only; false with
// the system's reason.
bool restrictToOwner(QFileDevice& file, QString* reason);

enum class InPlaceOpening { Opened, NoReader, Failed };

// Opens what exists under `path` for writing, never creating it. A named pipe
// nobody reads is NoReader when `wait` refuses, otherwise waited for. On
// Failed, *reason holds the system's words.
InPlaceOpening openExistingInPlace(const QString& path, ReaderWait wait, QFile& file, QString* reason);

// Creates or empties the regular file `path` and opens it for unbuffered
// writing, never through a symbolic link (a link is Failed, *isLink set),
// kept to its owner when `access` says so.
bool openRegularInPlace(const QString& path, FileAccess access, QFile& file, bool* isLink, QString* reason);
