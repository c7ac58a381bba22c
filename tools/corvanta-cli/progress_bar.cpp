#include "progress_bar.h"

#include <cstdio>
#include <unistd.h>

namespace {

constexpr int BarWidth = 30;

} // namespace

ProgressBar::ProgressBar(std::string what)
    : what(std::move(what))
    , terminal(isatty(STDERR_FILENO) == 1)
{
}

ProgressBar::~ProgressBar()
{
    if (watched)
        watched->setProgressObserver({});
    if (lineOpen)
        std::fputs("\n", stderr);
}

void ProgressBar::update(std::uint64_t done, std::uint64_t total)
{
    if (!terminal || total == 0)
        return;
    const double part = done >= total ? 1.0 : double(done) / double(total);
    const int filled = int(part * BarWidth);
    std::string bar(std::size_t(filled), '#');
    bar.resize(BarWidth, ' ');
    std::fprintf(stderr, "\r%s [%s] %3d%% (%.1f of %.1f MiB)", what.c_str(), bar.c_str(), int(part * 100),
        double(done) / (1024 * 1024), double(total) / (1024 * 1024));
    lineOpen = done < total;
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
