// Reads a field recording back, for a replay and for the fuzz target. The
// file is outside input: every line is checked before anything is taken from
// it, and a recording that is damaged or made to harm (a cut-off line, another
// format or version, a size no frame can have, a payload that does not match
// its size or checksum, a line far longer than its content can be) is refused
// whole with a sentence that names the line.
//
// Nothing is allocated from a declared size before the size is checked: a
// line is read up to the length the header's payload limit allows, and a
// payload's base64 must have the length its declared size gives before it
// is decoded.
#pragma once

#include "recording.h"

#include <QIODevice>
#include <QString>

namespace recordings {

// False with "Line N: WHAT." in *problem (or why the file cannot be read).
bool readRecording(QIODevice& in, Recording& recording, QString* problem);
bool readRecordingFile(const QString& path, Recording& recording, QString* problem);

// The longest line a recording with this payload limit can hold.
qint64 maxLineLength(std::uint64_t payloadLimit);

} // namespace recordings
