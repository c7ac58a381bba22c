// Where the main window goes on the screen: wholly inside the area the
// desktop leaves for windows, title bar included, whatever was remembered.
#pragma once

#include <QMargins>
#include <QRect>

// The client geometry nearest to `wanted` whose frame (`frame` around the
// client area) lies inside `available`: the size is cut to what fits and the
// window is moved in from any edge it crosses. It never grows beyond
// `wanted`, except to `minimum` where that still fits.
QRect fittedWindowGeometry(
    const QRect& available, const QMargins& frame, const QRect& wanted, const QSize& minimum = QSize());

// A window nobody placed yet: `size` (cut to fit) centred in `available`.
QRect centredWindowGeometry(const QRect& available, const QMargins& frame, const QSize& size);
