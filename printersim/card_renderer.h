// Turns a decoded card side into the picture the printer would put on the
// card, so tests and the demo can look at what was printed.
#pragma once

#include "card_job.h"

#include <QImage>

#include <string>

namespace printersim {

// Text keys the rendered PNG carries beside its pixels (the overcoat and the
// watermark leave no colour of their own on a real card).
constexpr const char* PanelsTextKey = "Panels"; // the printed panels, e.g. "ymcko"
constexpr const char* OvercoatTextKey = "Overcoat"; // "yes" or "no"
constexpr const char* GlintmarkTextKey = "Glintmark-Slot"; // the slot number; absent without a watermark

// Opacity of the watermark drawn over the card picture.
constexpr double WatermarkOpacity = 0.25;

// Renders one side at 300 DPI, or at 600 DPI when its black panel is printed
// at 600 DPI (the colour pixels are then doubled). White where no ink lands.
// `watermark` is the picture of the side's Glintmark slot, null for none.
QImage renderCardSide(const CardJob& job, const CardSideJob& side, const QImage& watermark = QImage());

// "card-0001-side0.png": cards count from 1 over the printer's life.
std::string cardSideFileName(int cardNumber, int side);

} // namespace printersim
