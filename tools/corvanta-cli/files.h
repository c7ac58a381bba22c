// Files the commands read and write. A file named on the command line that
// cannot be used is a usage problem (exit 2), found before the printer is
// asked anything where possible.
#pragma once

#include "backup_document.h"
#include "output_file.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A path from the command line for the operations, which take Qt's file
// names: the same file also where its name is not valid UTF-8.
QString filePath(const std::string& path);

// Where a file the tool saves is written. Qt has no name for bytes that are
// not UTF-8 (it would save under U+FFFD, and two such names would be one
// file), so such a file is written under a stand-in name beside it and then
// renamed to the bytes given; `finalName` is empty when `path` names the
// file itself.
struct SavePath {
    QString path;
    std::string standIn; // the stand-in's own name in bytes, for the rename
    std::string finalName;
};
SavePath savePath(const std::string& path);
// Gives the completed stand-in its name; false with the reason in `problem`.
bool renameSaved(const SavePath& save, std::string& problem);

// The whole file after the check every front end makes (a regular, readable,
// non-empty file of at most 100 MiB); throws UsageError naming the file and
// the reason.
std::vector<std::uint8_t> readWholeFile(const std::string& path);

// A settings backup the user named; throws UsageError when the file cannot
// be read or is no backup.
BackupDocument readBackupFile(const std::string& path);

// Where a command saves what it fetched (-o): "-" is standard output; a pipe
// or a device is written into; a regular file is replaced only when
// committed, so that a failed command leaves no half-written file behind.
// Opened at once: throws UsageError when it cannot be written, before the
// printer is asked anything.
class SavedOutput {
public:
    // `json`: the command's result also goes to standard output, so "-" is
    // refused rather than mixing the two; `option` names where the path came from.
    SavedOutput(const std::string& path, FileAccess access, bool json, const std::string& option = "-o");

    // Writes everything; throws UsageError when the disk refuses.
    void commit(const char* data, std::size_t size);
    // The data itself is the command's output: no line saying where it went.
    bool isStandardOutput() const { return !file; }

private:
    SavePath save;
    std::unique_ptr<OutputFile> file; // null for standard output
};
