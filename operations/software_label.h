// What a software image says of itself: the version the printer reports once
// it is installed ("id-version-system=4.3.0" inside the image, as the printer
// reads it) and the models it is built for ("id-model-name=KV718 Duplex",
// once per model). An image that names no model is taken to fit every model;
// one that names no version cannot be told apart from what a printer runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SoftwareLabel {
    std::string version; // empty: the image names none
    std::vector<std::string> models; // empty: any model

    bool fits(const std::string& model) const;
};

SoftwareLabel readSoftwareLabel(const std::vector<std::uint8_t>& image);

// The order of two software versions ("4.2.17" against "4.10.0"): -1, 0 or 1
// as a is older than, the same as or newer than b. Parts are compared as
// numbers where both are numbers, as text otherwise; a missing part counts
// as 0, so "4.3" and "4.3.0" are the same version.
int compareSoftwareVersions(const std::string& a, const std::string& b);
