// What the tests must know of the platform they run on: the names that lead to
// something other than a readable regular file (the rows of the file checks'
// refusal tables), pipes and permissions, and Wine.
#pragma once

#include <QList>
#include <QString>

// A name the file checks refuse, and why.
struct RefusedPath {
    QString row; // the test row's name
    QString path;
    QString reason; // a word the refusal must contain
};

// Made inside `folder`, which outlives the test.
QList<RefusedPath> refusedPaths(const QString& folder);

// A name at or near `hint` that is not a file on disk: a named pipe nobody
// reads where the platform has them in folders, else the null device.
QString makeNonFile(const QString& hint);

// Whether taking a file's read permission away keeps this process out of it
// (not for the superuser; not on Windows, whose permissions Qt only mimics).
bool permissionsBindThisProcess();

// The key of a case table row's refusal that this platform's own sentence
// stands under, when it has one of its own ("refusal" otherwise).
QString platformRefusalKey();

// Whether a name in a folder can lead to a pipe that blocks whoever opens it
// for reading until a writer comes (POSIX named pipes).
bool nonFilesInFoldersBlockReaders();

// Opens and closes the write end of the named pipe at `path` without waiting,
// which lets a reader blocked on it go on; false when no reader is there yet.
bool touchPipeWriteEnd(const QString& path);

// Whether this Windows program runs under Wine, whose emulation differs from
// Windows in a few observable ways.
bool runningUnderWine();
