// Records one opened printer's session into a field recording: the frames
// put together from the traffic the library reports (FrameCutter), the
// transfers that failed, and the session's opening and end. A recording that
// spans several sessions (the window opens the printer for every request)
// has one SessionRecorder per session over the same RecordingFile.
#pragma once

#include "frame_cutter.h"
#include "recording.h"

#include <veracomms/veracomms.h>

#include <memory>
#include <string>

namespace recordings {

class RecordingFile;

class SessionRecorder {
public:
    explicit SessionRecorder(std::shared_ptr<RecordingFile> file);
    // Ends the session's record once it was opened.
    ~SessionRecorder();
    SessionRecorder(const SessionRecorder&) = delete;
    SessionRecorder& operator=(const SessionRecorder&) = delete;

    // The printer opened over `transport` ("tcp", "usb"): the session's frames
    // follow, its end when the printer closes.
    void opened(const std::string& name, const char* transport);
    void record(const Kestrum::Traffic& traffic);

private:
    class Side : public FrameListener {
    public:
        Side(RecordingFile& file, Direction direction);
        FrameCutter cutter;

    private:
        void skipped(std::size_t count, const std::vector<std::uint8_t>& first) override;
        void frame(const CutFrame& frame) override;
        void overlongText() override;
        void interrupted(CutStage stage, const CutFrame& sofar, std::size_t skippedCount,
            const std::vector<std::uint8_t>& skippedBytes, const std::string& why) override;

        RecordingFile& file;
        Direction direction;
    };

    std::shared_ptr<RecordingFile> file;
    Side sent;
    Side received;
    bool open = false;
};

// The observer to open a printer with; the session's record lives as long as
// the printer keeps the observer.
Kestrum::TrafficObserver recordingObserver(const std::shared_ptr<SessionRecorder>& session);

} // namespace recordings
