#include "trace_log.h"

#include "exit_status.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::string timeStamp()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis
        = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc {};
    gmtime_r(&seconds, &utc);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
        utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
    return text;
}

} // namespace

TraceLog::TraceLog(const std::string& path, bool headlinesOnly)
    : headlinesOnly(headlinesOnly)
{
    // "-" keeps standard output for the command's results. Frames carry serial
    // numbers and network details: a file is owner only, never world-readable;
    // a pipe or a device under the name is written into (no rename happens).
    const int descriptor = path == "-" ? ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0)
                                       : ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (descriptor >= 0)
        file = ::fdopen(descriptor, "w");
    if (!file) {
        const int error = errno;
        if (descriptor >= 0)
            ::close(descriptor);
        throw UsageError("Cannot write the trace file \"" + path + "\": " + std::strerror(error) + ".");
    }
}

TraceLog::~TraceLog()
{
    std::fclose(file);
}

void TraceLog::entry(const char* direction, const std::string& headline, const std::string& detail)
{
    std::string text = timeStamp() + " " + direction + " " + headline + "\n";
    std::size_t start = headlinesOnly ? detail.size() : 0;
    while (start < detail.size()) {
        const auto end = detail.find('\n', start);
        const std::size_t stop = end == std::string::npos ? detail.size() : end;
        text += "    " + detail.substr(start, stop - start) + "\n";
        start = stop + 1;
    }
    std::fputs(text.c_str(), file);
    // Flushed per entry, so the trace is complete up to a hang or a crash.
    std::fflush(file);
}
