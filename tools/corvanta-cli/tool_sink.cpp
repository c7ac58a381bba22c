/*
 * Relays a procedure's reports to the terminal and lets Ctrl+C cancel it only after
 * stopOnInterrupt().
 */
#include "tool_sink.h"

#include "interrupt_flag.h"

ToolSink::ToolSink(const Output& output, std::string what)
    : output(output)
    , bar(output, std::move(what))
{
}

void ToolSink::stopOnInterrupt()
{
    stoppable = true;
    ::stopOnInterrupt();
}

void ToolSink::progress(qint64 done, qint64 total)
{
    // A negative count would turn huge in the unsigned cast, so it is dropped.
    if (done >= 0 && total >= 0)
        bar.update(std::uint64_t(done), std::uint64_t(total));
}

void ToolSink::activity(const QString& line)
{
    output.progress(fromQString(line));
}

bool ToolSink::cancelRequested() const
{
    return stoppable && interruptFlag();
}
