// Turns the text of a magnetic stripe track into the bit stream the printer's
// encoder writes, and a bit stream read from a stripe back into characters
// with a check of the longitudinal redundancy check (LRC) character.
//
// ISO tracks carry 7-bit (track 1) or 5-bit (tracks 2, 3) characters with odd
// parity; JIS-2 carries 8-bit characters with even parity between two 0xFF
// sentinels and a complemented LRC. Pure functions, no table lookups: a track
// is a few hundred bits at most.
#pragma once

#include "mag_track_bits.h"

#include <QByteArray>

// Per-track parameters of one stripe format.
struct MagTrackFormat {
    int bitsPerChar; // parity bit included
    int offset; // character code of data value 0
};

// The format row for track 1, 2 or 3 (ISO), or any track in JIS-2.
MagTrackFormat magTrackFormat(bool jis2, int track);

// Appends the low `count` bits of `code`, least significant first, to a
// stream packed most significant bit first. The array grows as needed.
void appendBits(QByteArray& bits, int& numBits, int code, int count);

// Encodes one track's text: framing (sentinels), one character per byte with
// its parity bit, then the LRC character. An empty text gives no bits at all.
MagTrackBits encodeMagTrack(
    int bitsPerChar, int offset, bool jis2, bool autoSentinels, const QByteArray& text);

// Cuts a bit stream into characters, the LRC character last. The parity bit
// is dropped untested. Bits past the end of `bits` read as 0.
QByteArray unpackMagCharacters(int bitsPerChar, int offset, int numBits, const QByteArray& bits);

// True when the last character is the LRC of the others; `invert` for JIS-2.
bool checkMagLrc(const QByteArray& characters, int bitsPerChar, int offset, bool invert);
