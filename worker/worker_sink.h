// A procedure's reports as the worker's signals: progress as transferProgress,
// activity as log lines. Lives on the worker's thread with the procedure.
#pragma once

#include "procedure_sink.h"
#include "worker.h"

class WorkerSink : public ProcedureSink {
public:
    explicit WorkerSink(Worker& worker)
        : worker(worker)
    {
    }

    void progress(qint64 done, qint64 total) override { emit worker.transferProgress(done, total); }
    void activity(const QString& line) override { emit worker.workLogMessage(line); }

private:
    Worker& worker;
};
