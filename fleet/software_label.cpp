/*
 * Finds a software image's version and models by searching its raw bytes for marker texts and
 * reading the label after each. The first version found counts, while the models are all kept.
 */
#include "software_label.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

namespace {

constexpr const char* VersionMarker = "id-version-system=";
constexpr const char* ModelMarker = "id-model-name=";
constexpr std::size_t MaxLabelLength = 32;

// std::isalnum is undefined for negative values, which a plain char from binary data may hold,
// hence the cast.
bool versionCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
}

bool modelCharacter(char c)
{
    return versionCharacter(c) || c == ' ';
}

// Every text after `marker` made of characters that `allowed` accepts.
template <typename Allowed>
std::vector<std::string> labelsAfter(std::string_view image, const char* marker, Allowed allowed)
{
    std::vector<std::string> labels;
    const std::size_t markerLength = std::strlen(marker);
    for (std::size_t at = image.find(marker); at != std::string_view::npos; at = image.find(marker, at + 1)) {
        // The label ends at the first character not allowed, after 32 characters or at the end of
        // the image; "id-version-system=4.3.0" followed by a zero byte gives "4.3.0".
        std::size_t end = at + markerLength;
        while (end < image.size() && end - at - markerLength < MaxLabelLength && allowed(image[end]))
            ++end;
        std::string label(image.substr(at + markerLength, end - at - markerLength));
        // Model names may contain spaces, so padding after one is read too; left in place, it
        // would defeat the exact comparison in fits().
        while (!label.empty() && label.back() == ' ')
            label.pop_back();
        if (!label.empty())
            labels.push_back(std::move(label));
    }
    return labels;
}

} // namespace

bool SoftwareLabel::fits(const std::string& model) const
{
    return models.empty() || std::find(models.begin(), models.end(), model) != models.end();
}

SoftwareLabel readSoftwareLabel(const std::vector<std::uint8_t>& image)
{
    // The explicit length lets the search run past zero bytes in the image.
    const std::string_view bytes(reinterpret_cast<const char*>(image.data()), image.size());
    SoftwareLabel label;
    const std::vector<std::string> versions = labelsAfter(bytes, VersionMarker, versionCharacter);
    if (!versions.empty())
        label.version = versions.front();
    label.models = labelsAfter(bytes, ModelMarker, modelCharacter);
    return label;
}
