#include "software_label.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

namespace {

constexpr const char* VersionMarker = "id-version-system=";
constexpr const char* ModelMarker = "id-model-name=";
constexpr std::size_t MaxLabelLength = 32;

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
        std::size_t end = at + markerLength;
        while (end < image.size() && end - at - markerLength < MaxLabelLength && allowed(image[end]))
            ++end;
        std::string label(image.substr(at + markerLength, end - at - markerLength));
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
    const std::string_view bytes(reinterpret_cast<const char*>(image.data()), image.size());
    SoftwareLabel label;
    const std::vector<std::string> versions = labelsAfter(bytes, VersionMarker, versionCharacter);
    if (!versions.empty())
        label.version = versions.front();
    label.models = labelsAfter(bytes, ModelMarker, modelCharacter);
    return label;
}

namespace {

std::vector<std::string> versionParts(const std::string& version)
{
    std::vector<std::string> parts(1);
    for (const char c : version) {
        if (c == '.' || c == '-' || c == '_')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

bool allDigits(const std::string& text)
{
    return !text.empty()
        && std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

int compareParts(std::string a, std::string b)
{
    if (a.empty())
        a = "0";
    if (b.empty())
        b = "0";
    if (allDigits(a) && allDigits(b)) {
        // Leading zeros say nothing; then the longer number is the larger.
        a.erase(0, std::min(a.find_first_not_of('0'), a.size() - 1));
        b.erase(0, std::min(b.find_first_not_of('0'), b.size() - 1));
        if (a.size() != b.size())
            return a.size() < b.size() ? -1 : 1;
    }
    const int order = a.compare(b);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

} // namespace

int compareSoftwareVersions(const std::string& a, const std::string& b)
{
    const std::vector<std::string> x = versionParts(a);
    const std::vector<std::string> y = versionParts(b);
    for (std::size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
        const int order = compareParts(i < x.size() ? x[i] : std::string(), i < y.size() ? y[i] : std::string());
        if (order != 0)
            return order;
    }
    return 0;
}
