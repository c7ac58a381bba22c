/*
 * Draws one progress line on stderr and redraws it in place as a transfer advances. Figures reach
 * update() from a caller or, after watch(), from the printer's progress observer. The lineOpen
 * member and the shared progressLineOpen() flag both record that the cursor still stands on an
 * unfinished bar; update() sets them and the destructor closes what is left.
 */
#include "progress_bar.h"

#include "interrupt_flag.h"
#include "terminal.h"

#include <algorithm>
#include <cstdio>

namespace {

// Bar widths in characters, without the brackets.
constexpr std::size_t LongestBar = 30;
constexpr std::size_t ShortestBar = 10;

} // namespace

ProgressBar::ProgressBar(const Output& output, std::string what, Unit unit)
    : what(std::move(what))
    , unit(unit)
    , terminal(output.verbosity() != Verbosity::Quiet && canRedrawOnStandardError())
{
}

ProgressBar::~ProgressBar()
{
    // The observer holds a pointer to this bar, so it is removed before the bar goes; a watched
    // printer must therefore outlive the bar.
    if (watched)
        watched->setProgressObserver({});
    if (lineOpen)
        std::fputs("\n", stderr);
    progressLineOpen() = false;
}

void ProgressBar::update(std::uint64_t done, std::uint64_t total)
{
    // A total of 0 has no percentage, and the division below needs a nonzero total.
    if (!terminal || total == 0)
        return;
    const double part = done >= total ? 1.0 : double(done) / double(total);
    char figures[64];
    if (unit == Unit::Bytes)
        std::snprintf(figures, sizeof figures, " %3d%% (%.1f of %.1f MiB)", int(part * 100),
            double(done) / (1024 * 1024), double(total) / (1024 * 1024));
    else
        std::snprintf(figures, sizeof figures, " %3d%% (%llu of %llu)", int(part * 100),
            static_cast<unsigned long long>(done), static_cast<unsigned long long>(total));
    // The last column stays free: a line that fills it wraps on some terminals.
    const std::size_t room = terminalColumns() - 1;
    const std::size_t fixed = std::string(figures).size() + 3; // " [" and "]"
    std::string label = what;
    // With 80 columns, a 16-character label and 22 characters of figures, room is 79 and fixed 25:
    // 38 columns remain and the bar takes 30. With 50 columns only 8 remain, so the bar is set to
    // 10 and the label cut to 49 - 25 - 10 = 14.
    std::size_t width = room > fixed + label.size() ? std::min(LongestBar, room - fixed - label.size()) : 0;
    if (width < ShortestBar) {
        width = room > fixed + ShortestBar ? ShortestBar : 0;
        label.resize(room > fixed + width ? std::min(label.size(), room - fixed - width) : 0);
    }
    std::string bar(std::size_t(part * double(width)), '#');
    bar.resize(width, ' ');
    std::string line = label + " [" + bar + "]" + figures;
    line.resize(std::min(line.size(), room));
    // \r and clearing to the end of the line: a shorter redraw leaves nothing behind.
    std::fprintf(stderr, "\r%s\x1b[K", line.c_str());
    // Reaching the total ends the line here, so the destructor adds no second line end.
    lineOpen = done < total;
    progressLineOpen() = lineOpen;
    if (!lineOpen)
        std::fputs("\n", stderr);
    std::fflush(stderr);
}

void ProgressBar::watch(Kestrum::Printer& printer)
{
    if (!terminal)
        return;
    watched = &printer;
    printer.setProgressObserver([this](std::uint64_t done, std::uint64_t total) { update(done, total); });
}
