#include "refusal.h"

namespace printersim {

namespace {

// Texts echo parts of the request; the cap keeps a reply within its text limit.
constexpr std::size_t MaxFieldBytes = 400;

std::string field(std::string text)
{
    if (text.size() > MaxFieldBytes) {
        std::size_t cut = MaxFieldBytes;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut; // never split a UTF-8 character
        text.resize(cut);
        text += "...";
    }
    for (char& c : text) {
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    }
    return text;
}

} // namespace

Refusal makeRefusal(int code, const std::string& brief, const std::string& detail)
{
    return Refusal { code, field(brief), field(detail) };
}

} // namespace printersim
