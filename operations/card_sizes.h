// The card sizes an image print can be made for, in the printer's pixels at
// 300 DPI, in the order the printing setup offers them.
#pragma once

#include <vector>

namespace PrintableCards {

struct Size {
    const char* name; // as the window lists it, e.g. "Extended (109mm)"
    const char* key; // as a script names it, e.g. "ext109"
    int imageWidth;
    int imageHeight;
};

const std::vector<Size>& sizes();
// The size picked when none is named.
constexpr int DefaultIndex = 1;

} // namespace PrintableCards
