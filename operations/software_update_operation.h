// A system software update, prepared for both front ends: the file must pass
// the check of every file sent to a printer, and its content must be an
// update. A raw image carries no mark of its own, so beyond what the library
// refuses outright (a frame holding another request) the name decides, as the
// window's file filter does: a .bin image or a .prn frame, or a frame the
// library recognises whatever its name. `force` (the tool's --force) overrides
// the name and the look of the file, never the library's verdict nor a file
// that cannot be read.
#pragma once

#include "prepared.h"

#include <QString>

#include <cstdint>
#include <vector>

struct SoftwareUpdate {
    QString path;
    std::vector<std::uint8_t> image; // the file's bytes, exactly as checked
};

// Reads the whole file: call it off the GUI thread.
Prepared<SoftwareUpdate> prepareSoftwareUpdate(const QString& path, bool force);
