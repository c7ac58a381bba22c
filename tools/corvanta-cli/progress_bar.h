// A progress bar for long transfers, drawn on stderr only when stderr is a
// terminal and --quiet was not given: a script's log or a pipe gets nothing
// extra. It is fitted to the terminal's width at every redraw, so that a
// narrow or resized terminal never wraps it into a scrolling column.
#pragma once

#include "output.h"

#include <veracomms/veracomms.h>

#include <cstdint>
#include <string>

class ProgressBar {
public:
    // What the figures count: bytes show as MiB, items (addresses,
    // printers) as whole numbers.
    enum class Unit { Bytes, Items };
    ProgressBar(const Output& output, std::string what, Unit unit = Unit::Bytes);
    // Ends an unfinished bar's line and stops watching the printer.
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void update(std::uint64_t done, std::uint64_t total);
    // Draws the printer's payload transfers until this bar goes.
    void watch(Kestrum::Printer& printer);

private:
    std::string what;
    Unit unit;
    bool terminal;
    bool lineOpen = false;
    Kestrum::Printer* watched = nullptr;
};
