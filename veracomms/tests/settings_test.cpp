/*
 * Checks how readSettings, writeSettings and readSettingLimits turn a map of keys into an XML
 * request, and the printer's reply back into values of that same map. The fixture tests queue a
 * framed reply first, then make the call, then compare the request text, the map and the error
 * text. The fixture keeps hold of the wire that the printer's session uses, which is how a test
 * sees what was sent and with which timeouts. The last test sends a write over TCP to a peer that
 * answers with the values it parsed.
 */
#include "frame_peer.h"
#include "memory_session.h"

#include <gtest/gtest.h>

namespace Kestrum {
namespace {

// A printer over an in-memory wire, with the request document of the last
// exchange at hand.
class SettingsExchange : public ::testing::Test {
protected:
    void SetUp() override { printer = std::make_unique<Printer>(std::make_unique<MemorySession>(wire)); }

    void reply(const std::string& text) { wire->addReply(replyFrame(text)); }

    // The request text, without the declaration and envelope fields.
    std::string requestBody() const
    {
        const auto bytes = wire->written();
        pugi::xml_document doc;
        doc.load_buffer(bytes.data(), bytes.size());
        // Both fields are taken out of the parsed tree so that the comparison covers the command
        // alone. Removing a child that is absent does nothing, so this also works for a request
        // without them.
        pugi::xml_node prn = doc.child("prn");
        prn.remove_child("binary-size");
        prn.remove_child("time");
        XmlVectorWriter out;
        // Raw format adds no indentation or line breaks, so the tests can compare against one
        // plain literal in which an empty element reads like <get/>.
        prn.print(out, "", pugi::format_raw);
        return std::string(out.bytes.begin(), out.bytes.end());
    }

    std::shared_ptr<MemoryWire> wire = std::make_shared<MemoryWire>();
    std::unique_ptr<Printer> printer;
    // Starts with a marker, so a test can tell a text that the call cleared from one it never
    // touched.
    std::string error = "before";
};

TEST_F(SettingsExchange, ReadRequestsEveryKeyInMapOrderAndFillsTheAnswers)
{
    // The keys are listed against their sorted order; the expected request has id-model-name
    // first, so the order comes from the map and not from this list. The old values do not appear
    // in a read request.
    KeyValStore settings { { "id-printer-serial", "old" }, { "id-model-name", "old" } };
    reply("<prn><get-response><param id=\"id-model-name\">KX-200</param>"
          "<param id=\"id-printer-serial\">S123</param></get-response></prn>");
    ASSERT_TRUE(printer->readSettings(settings, error, 0));
    EXPECT_EQ(requestBody(),
        "<prn><get><param id=\"id-model-name\"/><param id=\"id-printer-serial\"/></get></prn>");
    EXPECT_EQ(settings, (KeyValStore { { "id-printer-serial", "S123" }, { "id-model-name", "KX-200" } }));
    EXPECT_EQ(error, "");
}

TEST_F(SettingsExchange, EmptyMapStillExchangesAndReportsThePrinterError)
{
    KeyValStore settings;
    // With no keys the request is a bare get element, yet it is sent, because the reply can still
    // carry an error. A true result says that the exchange worked, not that the printer is
    // content, and the error text arrives with its tabs kept.
    reply("<prn><get-response/><error>3\tBusy\tPrinter busy\t0\t1</error></prn>");
    ASSERT_TRUE(printer->readSettings(settings, error, 0));
    EXPECT_EQ(requestBody(), "<prn><get/></prn>");
    EXPECT_TRUE(settings.empty());
    EXPECT_EQ(error, "3\tBusy\tPrinter busy\t0\t1");
}

TEST_F(SettingsExchange, ReplyChildrenApplyInDocumentOrderToRequestedKeysOnly)
{
    KeyValStore settings { { "a", "x" }, { "b", "x" }, { "c", "x" } };
    // Key a becomes "first" and then "last", because the element name is not looked at and a later
    // child replaces an earlier one. The unasked id adds no entry, b is present but empty, and c,
    // which the reply never mentions, loses its old "x".
    reply("<prn><get-response><param id=\"a\">first</param><other id=\"a\">last</other>"
          "<param id=\"unasked\">1</param><param>no id</param><param id=\"b\"/></get-response></prn>");
    ASSERT_TRUE(printer->readSettings(settings, error, 0));
    EXPECT_EQ(settings, (KeyValStore { { "a", "last" }, { "b", "" }, { "c", "" } }));
}

TEST_F(SettingsExchange, ChildWithoutIdReachesOnlyTheEmptyKey)
{
    // A missing id reads as an empty one, so the anonymous value lands in the entry whose key is
    // empty. Without such an entry, as in the test before, it is dropped.
    KeyValStore settings { { "", "x" }, { "a", "x" } };
    reply("<prn><get-response><param>anonymous</param></get-response></prn>");
    ASSERT_TRUE(printer->readSettings(settings, error, 0));
    EXPECT_EQ(settings, (KeyValStore { { "", "anonymous" }, { "a", "" } }));
}

TEST_F(SettingsExchange, WriteSendsEscapedValuesAndKeepsWhatThePrinterReports)
{
    // In element text the less-than sign and the ampersand must be escaped, while double quotes
    // may stay as they are, so the expected request still shows them plain.
    const std::string awkward = "a<b & \"c\"";
    KeyValStore settings { { "net-name", awkward }, { "net-port", "80" } };
    reply("<prn><set-response><param id=\"net-name\">a&lt;b &amp; \"c\"</param></set-response></prn>");
    ASSERT_TRUE(printer->writeSettings(settings, error, 0));
    EXPECT_EQ(requestBody(),
        "<prn><set><param id=\"net-name\">a&lt;b &amp; \"c\"</param>"
        "<param id=\"net-port\">80</param></set></prn>");
    // After a write the map holds what the printer reported, not what was sent: net-port went out
    // as 80, but the reply leaves it out, so it ends up empty.
    EXPECT_EQ(settings.at("net-name"), awkward);
    EXPECT_EQ(settings.at("net-port"), "");
}

TEST_F(SettingsExchange, FailedExchangeLeavesValuesEmptiedAndErrorUntouched)
{
    KeyValStore settings { { "a", "to write" } };
    KeyLimitStore limits { { "a", { "1", "2", "3" } } };
    reply("<prn><set-response><param id=\"a\">x</param></set-response></prn>");
    // Damaging the last byte leaves the XML readable but spoils the frame, so the "x" in it must
    // not reach the map.
    wire->reply.back() ^= 0xFF;
    EXPECT_FALSE(printer->writeSettings(settings, error, 0));
    // No further reply is queued for this second call, so it has to fail too.
    EXPECT_FALSE(printer->readSettingLimits(limits, error, 0));
    // A failed call costs the caller its values: "to write" is gone, and a retry must fill the map
    // again.
    EXPECT_EQ(settings.at("a"), "");
    EXPECT_EQ(limits.at("a").maxLength, "");
    EXPECT_EQ(error, "before");
}

TEST_F(SettingsExchange, LimitsTakeTheirAttributesAndLeaveAbsentOnesEmpty)
{
    KeyLimitStore limits { { "id-name", { "x", "x", "x" } }, { "pos-x", { "x", "x", "x" } },
        { "quiet", { "x", "x", "x" } } };
    // The limits travel as attributes of each param. One that is absent empties its field, so
    // id-name keeps no "x" in minValue or maxValue; quiet is not mentioned and is emptied, and new
    // was not asked for, so the map stays at three entries.
    reply("<prn><get-response><param id=\"id-name\" maxLength=\"32\"/>"
          "<param id=\"pos-x\" minValue=\"-50\" maxValue=\"50\"/><param id=\"new\" maxLength=\"1\"/>"
          "</get-response></prn>");
    ASSERT_TRUE(printer->readSettingLimits(limits, error, 0));
    EXPECT_EQ(requestBody(),
        "<prn><get><param id=\"id-name\"/><param id=\"pos-x\"/><param id=\"quiet\"/></get></prn>");
    ASSERT_EQ(limits.size(), 3u);
    EXPECT_EQ(limits.at("id-name").minValue, "");
    EXPECT_EQ(limits.at("id-name").maxValue, "");
    EXPECT_EQ(limits.at("id-name").maxLength, "32");
    EXPECT_EQ(limits.at("pos-x").minValue, "-50");
    EXPECT_EQ(limits.at("pos-x").maxValue, "50");
    EXPECT_EQ(limits.at("pos-x").maxLength, "");
    EXPECT_EQ(limits.at("quiet").minValue, "");
}

// Pairs the timeout handed to a settings call with the read timeout that must arrive at the wire.
struct TimeoutCase {
    unsigned requested;
    unsigned seenBySession;
};

class SettingsTimeouts : public SettingsExchange, public ::testing::WithParamInterface<TimeoutCase> { };

TEST_P(SettingsTimeouts, ZeroSelectsTheDefaultReplyWait)
{
    KeyValStore settings { { "a", "" } };
    KeyLimitStore limits { { "a", {} } };
    using Call = std::function<bool()>;
    // The three calls share one signature here so that the same checks run on each of them, in
    // turn, over one printer.
    const Call calls[] = { [&] { return printer->readSettings(settings, error, GetParam().requested); },
        [&] { return printer->writeSettings(settings, error, GetParam().requested); },
        [&] { return printer->readSettingLimits(limits, error, GetParam().requested); } };
    for (const Call& call : calls) {
        // A reply with nothing but the root element is enough for success, so the loop tests the
        // timeouts alone.
        reply("<prn/>");
        ASSERT_TRUE(call());
        EXPECT_EQ(wire->lastReadTimeout, GetParam().seenBySession);
        // The requested time governs the wait for the reply only; the write timeout stays the same
        // in every case.
        EXPECT_EQ(wire->lastWriteTimeout, 30000u);
    }
}

// A request of 0 becomes 7000, while 15000 and even 1 pass through unchanged, so there is no lower
// bound at work.
INSTANTIATE_TEST_SUITE_P(Waits, SettingsTimeouts,
    ::testing::Values(TimeoutCase { 0, 7000 }, TimeoutCase { 15000, 15000 }, TimeoutCase { 1, 1 }));

// The same exchange over a real loopback connection, where the values
// travel through a real peer's parser.
TEST(SettingsOverTcp, EscapedValuesRoundTrip)
{
    const std::string awkward = "<&\"'>";
    // The peer reads the values with its own XML parse and builds its answer from the plain text,
    // so each value is escaped and unescaped once in each direction. The test string holds all
    // five characters that XML predefines entities for.
    FramePeer peer([](const Command& request) {
        std::vector<std::pair<std::string, std::string>> params;
        for (pugi::xml_node param : request.document.child("prn").child("set").children("param"))
            params.emplace_back(param.attribute("id").value(), param.text().get());
        return PeerReply { settingsReply("set-response", params) };
    });
    peer.listenTcp();
    Comms comms;
    auto printer = comms.getEthernetPrinter("127.0.0.1", static_cast<Port>(peer.port()));
    ASSERT_NE(printer, nullptr);
    KeyValStore settings { { "name", awkward } };
    std::string error;
    ASSERT_TRUE(printer->writeSettings(settings, error, 0));
    EXPECT_EQ(settings.at("name"), awkward);
}

} // namespace
} // namespace Kestrum
