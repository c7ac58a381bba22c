// A picture for one of the printer's Glintmark slots, prepared for both front
// ends. Refused before anything is sent: a file that cannot be sent at all, a
// file that is not a JPEG picture, a picture larger than a slot holds, and a
// slot the printer does not have.
//
// What counts as a JPEG is what the printer decodes: the start-of-image marker
// and a picture that decodes in full. A JFIF (or Exif) header segment is not
// required: the printer stores a bare JPEG stream as well, and refusing one it
// accepts would only get in the user's way.
#pragma once

#include "prepared.h"
#include "printer_facts.h"

#include <QByteArray>
#include <QString>

// The largest picture, in either direction, that a Glintmark slot holds.
constexpr int maxGlintmarkDimension = 4096;

struct GlintmarkUpload {
    int slot = 0;
    QByteArray image; // the file's bytes, sent unchanged
};

// Reads and decodes the file: call it off the GUI thread. The file is checked
// before the slot, so that a front end without the facts yet can check the
// file first and the slot once it has read them (glintmarkSlotProblem).
Prepared<GlintmarkUpload> prepareGlintmarkUpload(int slot, const QString& path, const PrinterFacts& facts);

// Why `slot` cannot be written on the printer described by `facts`, or empty.
// Slots are numbered from 1; an unknown slot count refuses only numbers below 1.
QString glintmarkSlotProblem(int slot, const PrinterFacts& facts);
