#include "xml_text.h"

namespace Kestrum {

namespace {

// Control characters go out as two-digit character references; the
// attribute form escapes every one, so a value keeps its tabs and line
// breaks through attribute normalisation.
bool isControl(unsigned char c)
{
    return c < 32;
}

template <typename Special>
void appendEscaped(std::string& out, std::string_view text, Special special)
{
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!special(c))
            continue;
        out.append(text.data() + run, i - run);
        run = i + 1;
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += "&#";
            out += static_cast<char>('0' + c / 10);
            out += static_cast<char>('0' + c % 10);
            out += ';';
        }
    }
    out.append(text.data() + run, text.size() - run);
}

// A text ends at its first NUL, as it does for the document writer, which
// takes C strings.
std::string_view upToNul(std::string_view text)
{
    return text.substr(0, text.find('\0'));
}

} // namespace

void appendEscapedAttribute(std::string& out, std::string_view text)
{
    appendEscaped(out, upToNul(text), [](unsigned char c) {
        return isControl(c) || c == '&' || c == '<' || c == '"';
    });
}

void appendEscapedContent(std::string& out, std::string_view text)
{
    appendEscaped(out, upToNul(text), [](unsigned char c) {
        return (isControl(c) && c != '\t' && c != '\n' && c != '\r') || c == '&' || c == '<' || c == '>';
    });
}

} // namespace Kestrum
