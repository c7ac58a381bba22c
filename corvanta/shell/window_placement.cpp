/*
 * Both functions work on client rectangles within the available area less the frame; centring only
 * picks a position and leaves the final fit to the other.
 */
#include "window_placement.h"

#include <algorithm>

QRect fittedWindowGeometry(
    const QRect& available, const QMargins& frame, const QRect& wanted, const QSize& minimum)
{
    const QRect room = available.marginsRemoved(frame);
    QSize size = wanted.size().expandedTo(minimum.isValid() ? minimum : QSize(0, 0));
    size = size.boundedTo(room.size());
    // The size is already cut to room, so the upper bound cannot fall below the lower: room from
    // 0, 1000 wide, and size 400 give x from 0 to 600.
    const int x = std::clamp(wanted.x(), room.left(), room.left() + room.width() - size.width());
    const int y = std::clamp(wanted.y(), room.top(), room.top() + room.height() - size.height());
    return QRect(QPoint(x, y), size);
}

QRect centredWindowGeometry(const QRect& available, const QMargins& frame, const QSize& size)
{
    const QRect room = available.marginsRemoved(frame);
    const QSize fitted = size.boundedTo(room.size());
    QRect placed(QPoint(0, 0), fitted);
    placed.moveCenter(room.center());
    return fittedWindowGeometry(available, frame, placed);
}
