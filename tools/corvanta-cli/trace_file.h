// Where the trace goes: a file created or emptied for it, or "-" for a copy
// of standard error. Frames carry serial numbers and network details, so a
// file is readable by its owner only; a pipe or a device under the name is
// written into (no rename happens). Not inherited by child processes.
#pragma once

#include <cstdio>
#include <string>

// Null with errno set when it cannot be opened for writing.
std::FILE* openTraceFile(const std::string& path);
