// The --trace file: every frame sent and received, stamped with the time,
// in a form a person can read (the XML indented, the payload summarised, the
// checksum checked), with secrets masked.
#pragma once

#include <cstdio>
#include <string>

class TraceLog {
public:
    // Creates or empties the file, readable by its owner only; "-" is
    // standard error. Throws UsageError when it cannot be written.
    // `headlinesOnly` keeps one line per frame (--verbose).
    explicit TraceLog(const std::string& path, bool headlinesOnly = false);
    ~TraceLog();
    TraceLog(const TraceLog&) = delete;
    TraceLog& operator=(const TraceLog&) = delete;

    // One entry: the time stamp, the direction ("->" sent, "<-" received,
    // "--" an event), the headline, then indented detail lines.
    void entry(const char* direction, const std::string& headline, const std::string& detail = {});

private:
    std::FILE* file = nullptr;
    bool headlinesOnly;
};
