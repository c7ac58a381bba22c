// A progress bar for long transfers, drawn on stderr only when stderr is a
// terminal: a script's log or a pipe gets nothing extra.
#pragma once

#include <veracomms/veracomms.h>

#include <cstdint>
#include <string>

class ProgressBar {
public:
    explicit ProgressBar(std::string what);
    ~ProgressBar(); // ends an unfinished bar's line

    bool shown() const { return terminal; }
    void update(std::uint64_t done, std::uint64_t total);
    // An observer for Printer::setProgressObserver; empty when nothing is shown.
    Kestrum::TransferProgress observer();

private:
    std::string what;
    bool terminal;
    bool lineOpen = false;
};
