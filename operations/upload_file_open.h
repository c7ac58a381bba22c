// Opening the file the user named, the platform's part of the upload file
// check: only a regular file on disk is opened, and opening never blocks on
// a pipe or a device.
#pragma once

#include <QFile>
#include <QString>

// Opens path into file and gives its size; false with the sentence in
// *problem (missing, not a regular file, unreadable, changed while opened).
bool openRegularFile(const QString& path, QFile& file, qint64* size, QString* problem);

// The check's translation context, shared by the platform files.
QString uploadFileText(const char* source);
