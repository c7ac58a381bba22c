// What the status area has reported, kept apart from the views that show it:
// the brief and the full view show the same history, and switching between
// them loses nothing.
#pragma once

#include <QColor>
#include <QString>

#include <deque>
#include <optional>

class ActivityLog {
public:
    // A failure tells the user what went wrong and what to do; a note is
    // everything else, including the "Disconnected" that follows a failure.
    enum class Weight { Note, Failure };

    struct Line {
        QString text; // time stamp and message
        QColor colour;
        Weight weight = Weight::Note;
    };

    static constexpr std::size_t maximumLines = 10000;

    const Line& add(const QString& message, const QColor& colour, Weight weight);
    const std::deque<Line>& lines() const { return history; }

    // The line a one-line view shows: the newest failure stays there until a
    // newer failure replaces it, so the notes that follow it (a disconnection,
    // a rescan) cannot hide what went wrong; without one, the newest line.
    std::optional<Line> headline() const;
    // A new connection starts afresh: the failures of the last one are history.
    void forgetFailure() { lastFailure.reset(); }

private:
    std::deque<Line> history;
    std::optional<Line> lastFailure;
};
