#include "comparable_text.h"

#include "secret_masking.h"

#include <pugixml.hpp>

#include <sstream>

namespace recordings {

namespace {

std::string saved(const pugi::xml_document& document, unsigned flags)
{
    std::ostringstream out;
    document.save(out, "", pugi::format_raw | flags);
    return out.str();
}

} // namespace

std::string comparableText(const std::string& text)
{
    pugi::xml_document document;
    if (!document.load_string(text.c_str()))
        return text;
    pugi::xml_node prn = document.child("prn");
    while (pugi::xml_node time = prn.child("time"))
        prn.remove_child(time);
    maskSecrets(document);
    return saved(document, pugi::format_no_declaration);
}

std::string recordedText(const std::string& text)
{
    pugi::xml_document document;
    if (!document.load_string(text.c_str()))
        return mayHoldSecret(text) ? std::string() : text;
    maskSecrets(document);
    return saved(document, 0);
}

} // namespace recordings
