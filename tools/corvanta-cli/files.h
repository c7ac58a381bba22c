// Files the commands read and write. A file named on the command line that
// cannot be used is a usage problem (exit 2), found before the printer is
// asked anything where possible.
#pragma once

#include <QSaveFile>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The whole file after the check every front end makes (a regular, readable,
// non-empty file of at most 100 MiB); throws UsageError naming the file and
// the reason.
std::vector<std::uint8_t> readWholeFile(const std::string& path);

// A file that replaces `path` only when committed, so that a failed command
// leaves no half-written file behind. Throws UsageError when it cannot be created.
std::unique_ptr<QSaveFile> openOutputFile(const std::string& path);

// Writes and commits; throws UsageError when the disk refuses.
void commitOutputFile(QSaveFile& file, const char* data, std::size_t size);
