// A card job (an image on cards, or a magnetic stripe written on one) sent
// and waited for. The printer never answers the job itself, and its answer
// to wait-for-printer is the same whether the job finished or the wait
// reached its own limit, so the printer's card counter tells the two apart:
// the job is done when the counter has advanced by the job's cards. While it
// keeps advancing the printer is making progress and is waited for again;
// waits that end with the job unfinished and no card more than before mean
// the printer is still at it (or stuck), and that is reported as such rather
// than as done.
#pragma once

#include "procedure_result.h"
#include "procedure_sink.h"

#include <veracomms/veracomms.h>

// The statistics setting counting every card the printer has made.
constexpr const char* CardCounterKey = "stats-total-cards";

enum class CardJobKind {
    Image, // a picture printed on `cards` cards
    MagneticStripe, // a stripe encoded on one card
};

// A job cut off by a lost printer after the printer took it ends as a failed
// exchange that still carries a sentence: how far the job had come.
struct CardJobResult : ProcedureResult {
    int cards = 0; // cards the job makes
    long long cardsMade = 0; // cards of this job the counter shows
    bool counted = true; // false: the printer has no card counter, so done rests on the wait alone
};

// `cards`: how many cards the job makes (its copies).
CardJobResult runCardJob(Kestrum::Printer& printer, CardJobKind kind, const Kestrum::PrintOptions& options,
    const Kestrum::ImageData& images, const Kestrum::MagData& mag, int cards, ProcedureSink& sink);
