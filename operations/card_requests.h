// The values of an image print and a magnetic write request, as the window's
// pages and the tool's options fill them; the operations check them and the
// job building turns them into a card job.
#pragma once

#include "mag_track_bits.h"

#include <QMetaType>

#include <array>

// An image print request, as the printing setup page fills it. Its panels are
// the ones the Setup page starts with and the tool prints without options,
// so that one file gives one card from both: colour alone.
struct ImageOptions {
    int copies = 1;
    int imageWidth = 1013;
    int imageHeight = 642;
    bool colour = true;
    bool resin = false;
    bool overcoat = false;
    bool highDpi = false;
    int glintmarkSlot = 0; // 0: none
};

// A magnetic write request, as the encoding page fills it.
struct MagOptions {
    int coercivity = 0; // 0 high, 1 mid, 2 low
    int jis2 = 0; // 1 for JIS-2, 0 for ISO
    std::array<MagTrackBits, 3> tracks;
};

// Both travel in queued signals to the worker and in table-driven tests.
Q_DECLARE_METATYPE(ImageOptions)
Q_DECLARE_METATYPE(MagOptions)
