// Saving a file the user named, for the window and the tool alike.
//
// A regular file (or a name not taken yet) is written beside the target and
// renamed over it once complete, so a failed save never leaves half a file in
// place of an earlier one. Anything else that already exists under the name,
// a named pipe, a terminal, a device such as /dev/null, is opened and written
// into, never replaced: renaming over it would destroy it for everybody
// else and hand its reader nothing.
// A symbolic link to a file, or to nothing, is refused: saving through it
// would replace the file it leads to, wherever a planted link points.
#pragma once

#include <QFile>
#include <QSaveFile>
#include <QString>

enum class FileAccess {
    Shared, // as the user's umask leaves it
    OwnerOnly, // 0600: settings backups and traces carry serials and network details
};

enum class ReaderWait {
    Wait, // a named pipe is written once a reader opens it, as a shell does
    Refuse, // a named pipe nobody reads is refused at once (the window must not hang)
};

class OutputFile {
public:
    explicit OutputFile(
        QString path, FileAccess access = FileAccess::Shared, ReaderWait wait = ReaderWait::Wait);
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // False with "Cannot write "PATH": REASON." in *problem.
    bool open(QString* problem);
    // For a file written as things happen and wanted as far as it got (a
    // field recording, whose end may be a crash or Ctrl+C): the file itself
    // is written from the first line, a regular one under the name emptied
    // first, never through a symbolic link. A pipe or device is written into
    // as open() does. Then append, and commit to close.
    bool openToWriteAsItGoes(QString* problem);
    // Writes `data` and leaves the file open for more, for a file written as
    // things happen (a field recording). False with the same kind of
    // sentence as open; commit then cancels a regular file.
    bool append(const char* data, qint64 size, QString* problem);
    // Writes all of `data` and completes the file (the rename of a regular
    // one). False with the same kind of sentence; a regular file is then left
    // as it was.
    bool commit(const char* data, qint64 size, QString* problem);

    const QString& path() const { return target; }
    // Whether the file is written in place (a pipe, a device), not replaced.
    bool writesInPlace() const { return inPlace.isOpen(); }

private:
    bool openInPlace(QString* problem);
    QString cannotWrite(const QString& reason) const;

    QString target;
    FileAccess access;
    ReaderWait wait;
    QSaveFile replacement;
    QFile inPlace;
};

// `text` from the printer (a serial, a model name) made fit to be part of a
// file name: no folder separators, no control or reserved characters, no
// leading dots (so never "." or ".."), at most 64 characters. May be empty.
QString fileNamePartFromPrinterText(const QString& text);
