// What a procedure tells the front end that runs it while it works, and how
// the front end stops it. The worker turns these into its signals, the tool
// into its progress line and stderr, the fleet into its report; every call
// comes on the thread that runs the procedure.
#pragma once

#include <QString>
#include <QtGlobal>

class ProcedureSink {
public:
    virtual ~ProcedureSink() = default;

    // A long transfer (software image, card job, report) has moved done of
    // total bytes; a few times a second at most.
    virtual void progress(qint64 done, qint64 total)
    {
        Q_UNUSED(done)
        Q_UNUSED(total)
    }
    // A line of activity that is not yet the result: "Waiting for WiFi...".
    virtual void activity(const QString& line) { Q_UNUSED(line) }
    // The state word a long wait has reached ("joining", "ready"), at every poll.
    virtual void state(const QString& word) { Q_UNUSED(word) }
    // Polled between steps: true ends the procedure at the next point where
    // stopping leaves nothing half-sent (never inside a transfer).
    virtual bool cancelRequested() const { return false; }
};

// For callers that want nothing reported.
inline ProcedureSink& silentSink()
{
    static ProcedureSink sink;
    return sink;
}
