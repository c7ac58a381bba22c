// The one check of a file the user names for sending to a printer, for the
// window and the command-line tool alike: a wrong choice is reported in words
// the user can act on before any request leaves, instead of failing somewhere
// on the worker thread or in the printer.
//
// Only a regular file is opened at all, and it is opened without blocking, so
// a named pipe, a device such as /dev/zero or a socket is refused at once
// instead of hanging the reader.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// The largest payload a printer frame carries (100 MiB).
constexpr qint64 maxUploadFileSize = 104857600;

// A file opened for reading after the check passed.
class CheckedUploadFile {
public:
    // False with the reason in *problem: no path, missing, a folder or other
    // non-regular file, unreadable, empty, or over maxUploadFileSize. Every
    // sentence starts with "Selected file" and names the path.
    bool open(const QString& path, QString* problem);

    QFile& file() { return opened; }
    qint64 size() const { return length; }

private:
    QFile opened;
    qint64 length = 0;
};

// Empty when the file at `path` can be sent; otherwise the sentence to show.
QString uploadFileProblem(const QString& path);

// Reads the whole file after the same checks. False with the sentence in
// `problem` (and `data` empty) when the file is unsuitable or cannot be read
// completely.
bool readUploadFile(const QString& path, QByteArray& data, QString& problem);
