// A procedure's reports as the tool shows them: transfers on the progress
// bar (a terminal only), activity lines on stderr as progress notes (--quiet
// silences them), and a stop asked for with Ctrl+C once the command chose to
// be stoppable.
#pragma once

#include "output.h"
#include "progress_bar.h"

#include "procedure_sink.h"

#include <string>

class ToolSink : public ProcedureSink {
public:
    // `what` labels the progress bar ("Sending the card").
    ToolSink(const Output& output, std::string what);

    // From now on Ctrl+C stops the procedure at its next safe point.
    void stopOnInterrupt();

    void progress(qint64 done, qint64 total) override;
    void activity(const QString& line) override;
    bool cancelRequested() const override;

private:
    const Output& output;
    ProgressBar bar;
    bool stoppable = false;
};
