// The bits of one magnetic track, shared by the worker's magnetic write and
// the program's track codec.
#pragma once

#include <QByteArray>

struct MagTrackBits {
    int numBits = 0;
    // Packed eight to a byte, first bit in the most significant bit of the
    // first byte; bits beyond numBits are 0.
    QByteArray bits;
};
