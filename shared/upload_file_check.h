// Checks a file the user chose for sending to the printer before any request
// leaves, so a wrong choice is reported in words the user can act on instead
// of failing somewhere on the worker thread or in the printer.
#pragma once

#include <QByteArray>
#include <QString>

// The largest payload a printer frame carries (100 MiB).
constexpr qint64 maxUploadFileSize = 104857600;

// Empty when the file at `path` can be sent: it exists, is a regular file
// that opens for reading, is not empty and not over the frame limit.
// Otherwise the error line to log.
QString uploadFileProblem(const QString& path);

// Reads the whole file after the same checks. False with the error line in
// `problem` when the file is unsuitable or cannot be read completely.
bool readUploadFile(const QString& path, QByteArray& data, QString& problem);
