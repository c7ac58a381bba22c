// Requests written as text must be the bytes the document writer would have
// made of the same elements: a printer parses both, and a name or value that
// escaped differently could change what the request says.
#include "envelope.h"
#include "memory_session.h"
#include "xml_text.h"

#include <gtest/gtest.h>

namespace Kestrum {
namespace {

// Raw format adds no indentation or line breaks, so the result can be compared byte for byte.
std::string printed(pugi::xml_node node)
{
    XmlVectorWriter out;
    node.print(out, "", pugi::format_raw);
    return std::string(out.bytes.begin(), out.bytes.end());
}

// A null content leaves the element without text and gives <param id="k"/>, while an empty string
// gives <param id="k"></param>. Passing c_str() ends names and values at their first NUL.
std::string byDocument(const std::string& id, const std::string* content)
{
    pugi::xml_document document;
    pugi::xml_node param = document.append_child("param");
    param.append_attribute("id") = id.c_str();
    if (content)
        param.text().set(content->c_str());
    return printed(param);
}

// Builds the same element by hand, so only the two escaping functions can make it differ from the
// document's output.
std::string byText(const std::string& id, const std::string* content)
{
    std::string text = "<param id=\"";
    appendEscapedAttribute(text, id);
    if (!content)
        return text + "\"/>";
    text += "\">";
    appendEscapedContent(text, *content);
    return text + "</param>";
}

TEST(XmlText, EveryByteEscapesAsTheDocumentWriterDoes)
{
    // Starts at 1 because a NUL would end the document's string. The letters on both sides show
    // whether a byte is dropped or swallows its neighbour.
    for (int c = 1; c < 256; ++c) {
        const std::string text = std::string("a") + static_cast<char>(c) + "z";
        EXPECT_EQ(byText(text, nullptr), byDocument(text, nullptr)) << "attribute byte " << c;
        EXPECT_EQ(byText("k", &text), byDocument("k", &text)) << "content byte " << c;
    }
}

TEST(XmlText, WholeTextsEscapeAsTheDocumentWriterDoes)
{
    // Markup inside a value must stay text, and "&amp;" must have its ampersand escaped again. The
    // literal before "e" is split because the hex escape would otherwise take the e as a further
    // digit. The last text has to stop at "cut" on both sides.
    const std::string texts[] = { "", "plain", "a&b<c>d\"e'f", "\"/><param id=\"injected", "</param><reset/>",
        "&amp; already", "line\r\nbreak\ttab", "Gr\xC3\xB6\xC3\x9F" "e", std::string("cut\0here", 8) };
    for (const std::string& text : texts) {
        EXPECT_EQ(byText(text, nullptr), byDocument(text, nullptr)) << text;
        EXPECT_EQ(byText("k", &text), byDocument("k", &text)) << text;
    }
}

// Whole settings requests, against the same request built as a document.
class SettingsRequestText : public ::testing::Test {
protected:
    // Both frames are built at different moments, so a running clock could make their envelopes
    // differ.
    void SetUp() override { setEnvelopeClock([] { return std::int64_t { 1700000000 }; }); }
    void TearDown() override { setEnvelopeClock({}); }

    // Builds the expected frame. Without values each param carries only its id, as a read request
    // does; with them even an empty value is set as text.
    static std::string documentFrame(const char* request, const KeyValStore& settings, bool withValues)
    {
        Command command;
        pugi::xml_node element = command.root().append_child(request);
        for (const auto& [key, value] : settings) {
            pugi::xml_node param = element.append_child("param");
            param.append_attribute("id") = key.c_str();
            if (withValues)
                param.text().set(value.c_str());
        }
        std::vector<std::uint8_t> frame;
        appendFrame(command, frame);
        return std::string(frame.begin(), frame.end());
    }

    // Returns everything written since the last clear, so a test empties the record before each
    // request.
    std::string sentFrame() const
    {
        const auto bytes = wire->written();
        return std::string(bytes.begin(), bytes.end());
    }

    // Shared with the session, so the test sees what the printer sends. It must be declared before
    // printer, whose initializer uses it.
    std::shared_ptr<MemoryWire> wire = std::make_shared<MemoryWire>();
    Printer printer { std::make_unique<MemorySession>(wire) };
    std::string error;
};

// From no keys at all to a key and a value with embedded NULs, whose explicit lengths (7 and 9)
// keep the bytes after the NUL in the strings.
const KeyValStore Maps[] = {
    {},
    { { "id-model-name", "" } },
    { { "net-name", "a<b & \"c\"" }, { "net-port", "80" }, { "pos-x", "" } },
    { { "odd\"key'<&>", "tab\there\r\n" }, { std::string("nul\0key", 7), std::string("nul\0value", 9) } },
};

TEST_F(SettingsRequestText, ReadsAndWritesSendWhatTheDocumentWriterWould)
{
    for (const KeyValStore& map : Maps) {
        for (const bool write : { false, true }) {
            wire->writes.clear();
            // The printer gets a copy, as it takes the map by non-const reference and the expected
            // frame is built from the original.
            KeyValStore settings = map;
            if (write)
                printer.writeSettings(settings, error, 0);
            else
                printer.readSettings(settings, error, 0);
            EXPECT_EQ(sentFrame(), documentFrame(write ? "set" : "get", map, write))
                << (write ? "write" : "read") << " of " << map.size() << " keys";
        }
    }
}

TEST_F(SettingsRequestText, LimitReadsSendWhatTheDocumentWriterWould)
{
    for (const KeyValStore& map : Maps) {
        wire->writes.clear();
        KeyLimitStore limits;
        // The limits are filled in to show that none is sent: the expected frame holds only the
        // keys, like a plain settings read.
        for (const auto& entry : map)
            limits[entry.first] = SettingLimits { "1", "2", "3" };
        printer.readSettingLimits(limits, error, 0);
        EXPECT_EQ(sentFrame(), documentFrame("get", map, false)) << map.size() << " keys";
    }
}

} // namespace
} // namespace Kestrum
