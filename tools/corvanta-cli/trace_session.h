// Records a printer session in the trace: every frame sent and received, put
// together from the traffic the library reports (FrameAssembler), and every
// transfer that failed.
#pragma once

#include "frame_assembler.h"

#include <veracomms/veracomms.h>

#include <memory>
#include <string>

class TraceLog;

class TraceSession {
public:
    explicit TraceSession(TraceLog& log);
    // Ends the session's record once it was opened.
    ~TraceSession();
    TraceSession(const TraceSession&) = delete;
    TraceSession& operator=(const TraceSession&) = delete;

    // The printer opened: from here on the trace records the session, and its
    // end when the printer closes.
    void opened(const std::string& name);
    void record(const Kestrum::Traffic& traffic);

private:
    TraceLog& log;
    FrameAssembler sent;
    FrameAssembler received;
    bool open = false;
};

// The observer to open a printer with; the session's record lives as long as
// the printer keeps the observer, and as long as `session` when it outlives that.
Kestrum::TrafficObserver traceObserver(const std::shared_ptr<TraceSession>& session);
