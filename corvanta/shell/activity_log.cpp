/*
 * Stamps and stores each line, drops the oldest beyond the maximum, and picks the headline.
 */
#include "activity_log.h"

#include <QTime>

const ActivityLog::Line& ActivityLog::add(const QString& message, const QColor& colour, Weight weight)
{
    history.push_back(
        Line { QTime::currentTime().toString(QStringLiteral("[hh:mm:ss.zzz] ")) + message, colour, weight });
    if (history.size() > maximumLines)
        history.pop_front();
    // This is a copy, so the headline outlives its line's removal from the history.
    if (weight != Weight::Routine)
        lastAction = history.back();
    return history.back();
}

std::optional<ActivityLog::Line> ActivityLog::headline() const
{
    if (lastAction)
        return lastAction;
    if (history.empty())
        return std::nullopt;
    return history.back();
}
