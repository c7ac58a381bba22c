// Writes a field recording as a session goes: the header at open, then each
// frame and event as it is reported, each line handed to the system as it is
// written. A recording is wanted most when the session ends badly, so the file
// itself is written from the start (OutputFile::openToWriteAsItGoes) and holds
// every line written before a crash or Ctrl+C: readable by its owner only,
// never written through a symbolic link; a pipe or device under the name is
// written into.
//
// Frames and events may come from any thread (the window's worker reports
// them on its own); every call is serialised here.
#pragma once

#include "recording.h"

#include <output_file.h>

#include <QElapsedTimer>
#include <QJsonObject>
#include <QString>

#include <mutex>

namespace recordings {

struct CutFrame;

class RecordingFile {
public:
    explicit RecordingFile(const QString& path);
    RecordingFile(const RecordingFile&) = delete;
    RecordingFile& operator=(const RecordingFile&) = delete;

    // Opens the file and writes the header; started and library are filled
    // in here. False with the sentence in *problem.
    bool open(Header header, QString* problem);
    void frame(Direction direction, const CutFrame& frame);
    // `transport` ("tcp", "usb") goes with "session-opened", empty otherwise.
    void event(const QString& kind, const QString& direction, const QString& detail,
        const QString& transport = {});
    // Completes the file. False with the first write failure's sentence.
    bool finish(QString* problem);

    std::uint64_t payloadLimit() const { return limit; }
    QString path() const { return output.path(); }

private:
    // Called with the mutex held.
    void writeLine(QJsonObject line);

    std::mutex mutex;
    OutputFile output;
    QElapsedTimer clock;
    std::uint64_t limit = DefaultPayloadLimit;
    bool open_ = false;
    QString failure; // the first write that failed
};

} // namespace recordings
