// Sends a card job and waits until the printer says it is done. The printer
// never answers the job itself, and its answer to wait-for-printer is the
// same whether the job finished or the wait reached its own limit, so the
// printer's card counter tells the two apart: the job is done when the
// counter has advanced by the job's cards. While it keeps advancing the
// printer is making progress and is waited for again; waits that end with
// the job unfinished and no card more than before mean the printer is still
// at it (or stuck), and that is reported as such rather than as printed.
#pragma once

#include <veracomms/veracomms.h>

#include <string>

// The statistics setting counting every card the printer has made.
constexpr const char* CardCounterKey = "stats-total-cards";

struct CardJobOutcome {
    bool commsOk = false; // every exchange went through
    std::string error; // the printer's error record after the job; empty when none
    bool done = false; // the printer made every card of the job
    bool counted = true; // false: the printer has no card counter, so done rests on the wait alone
    long long cardsMade = 0; // cards of this job the counter shows
};

// `cards`: how many cards the job makes (its copies).
CardJobOutcome printCardAndWait(Kestrum::Printer& printer, const Kestrum::PrintOptions& options,
    const Kestrum::ImageData& images, const Kestrum::MagData& mag, int cards);
