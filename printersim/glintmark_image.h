// Watermark images kept in the printer's Glintmark slots: only JPEG (JFIF)
// pictures are stored, and previews go back as PNG.
#pragma once

#include <QImage>

#include <cstdint>
#include <string>
#include <vector>

namespace printersim {

// Larger pictures are refused before decoding, so that a header claiming a
// huge size cannot make the printer allocate gigabytes.
constexpr int MaxWatermarkDimension = 4096;

// Size of the blank picture that stands for an empty slot (a card at 300 DPI).
constexpr int BlankPreviewWidth = 1013;
constexpr int BlankPreviewHeight = 642;

// Decodes a JPEG/JFIF picture; a null image, with the reason in `error`, for
// anything else (other formats, truncated data, oversize pictures).
QImage decodeWatermark(const std::vector<std::uint8_t>& bytes, std::string* error = nullptr);

// The preview of a slot as PNG bytes: the stored picture, or a white picture
// when the slot is empty. Empty on an encoding failure.
std::vector<std::uint8_t> watermarkPreviewPng(const std::vector<std::uint8_t>& storedJfif);

} // namespace printersim
