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
    // A failure tells the user what went wrong and what to do; an action line
    // tells of what the user asked for, as it starts, goes on and ends; a
    // routine line is what the window says by itself (the connection's state,
    // the "Disconnected" that follows a failure).
    enum class Weight { Routine, Action, Failure };

    struct Line {
        QString text; // time stamp and message
        QColor colour;
        Weight weight = Weight::Routine;
    };

    static constexpr std::size_t maximumLines = 10000;

    const Line& add(const QString& message, const QColor& colour, Weight weight);
    const std::deque<Line>& lines() const { return history; }

    // The line a one-line view shows: how the user's newest action went, a
    // failure or not. Routine lines never cover it, so what went wrong stays
    // in view through the disconnection that follows; without such a line,
    // the newest line.
    std::optional<Line> headline() const;
    // A new connection starts afresh: the actions of the last one are history.
    void forgetActions() { lastAction.reset(); }

private:
    std::deque<Line> history;
    std::optional<Line> lastAction;
};
