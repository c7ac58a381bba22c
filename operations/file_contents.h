// Reading the files the user chose (print files, software updates) after the
// shared check (upload_file_check.h), with its reason when that fails. A
// large file is held in memory once: read straight into the buffer the
// library takes, or mapped and not copied.
#pragma once

#include "upload_file_check.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace FileContents {

// The whole file into contents. False with a sentence naming the file and
// the reason in *problem.
bool read(const QString& path, std::vector<std::uint8_t>& contents, QString* problem);

} // namespace FileContents

// A file's bytes for sending unchanged: mapped into memory when the system
// allows it, otherwise read once.
class FileBytes {
public:
    FileBytes() = default;
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    ~FileBytes();

    bool open(const QString& path, QString* problem);
    const char* data() const;
    qint64 size() const { return length; }

private:
    CheckedUploadFile checked;
    uchar* mapped = nullptr;
    std::vector<std::uint8_t> copy;
    qint64 length = 0;
};
