// A magnetic stripe write, checked against what a stripe can hold before the
// printer sees it: the codec turns any byte into some stripe character, so a
// character outside a track's set, a sentinel inside the data or a text over
// the track's capacity would be written as something else or refused by the
// printer after the card was fed. Refusing here is what keeps "what reads
// back is what was written".
#pragma once

#include "prepared.h"
#include "printer_facts.h"
#include "card_requests.h"

#include <QString>

#include <array>

constexpr int MagTrackCount = 3;

// Characters a track holds on the stripe, sentinels and LRC included.
int magTrackCapacity(int track, bool jis2);

// `texts` are tracks 1 to 3; an empty text leaves its track blank. In JIS-2
// only track 1 exists and the sentinels are always added. `coercivity`: 0
// high, 1 mid, 2 low.
Prepared<MagOptions> prepareMagWrite(const std::array<QString, MagTrackCount>& texts, bool jis2,
    bool autoSentinels, int coercivity, const PrinterFacts& facts);
