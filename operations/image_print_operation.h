// An image print, checked against the file and the printer before a card
// job is built: a file that cannot be read (a named pipe is refused without
// waiting on it), a picture too large to decode, and choices the printer
// would refuse only after holding the job in an error that stops every later
// job (too many copies, a Glintmark slot it lacks, 600 DPI it cannot print).
#pragma once

#include "prepared.h"
#include "printer_facts.h"
#include "card_requests.h"

#include <QImage>
#include <QString>

// The most cards the printer makes from one job.
constexpr int MaxCopiesPerJob = 999;

// Pictures larger than this are refused before they are decoded: a card needs
// at most 3308 x 1284 pixels (the longest card at 600 DPI), and a camera
// photo stays well below, while a decoded 64-megapixel picture already takes
// 256 MiB.
constexpr qint64 MaxImagePixels = 64LL * 1000 * 1000;

struct ImagePrint {
    QImage image;
    ImageOptions options;
};

// Reads and decodes the picture at `path` for a print with `options`. Blocks
// for as long as reading the file takes: the window calls it off the GUI
// thread.
Prepared<ImagePrint> prepareImagePrint(
    const QString& path, const ImageOptions& options, const PrinterFacts& facts);
