#include "trace_log.h"

#include "exit_status.h"
#include "system_error.h"
#include "trace_file.h"

#include <QDateTime>

#include <cerrno>

namespace {

std::string timeStamp()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
}

} // namespace

TraceLog::TraceLog(const std::string& path, bool headlinesOnly)
    : headlinesOnly(headlinesOnly)
{
    // "-" keeps standard output for the command's results.
    file = openTraceFile(path);
    if (!file)
        throw UsageError("Cannot write the trace file \"" + path + "\": " + systemErrorText(errno) + ".");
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
