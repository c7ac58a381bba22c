// Settings over the wire: values, limits, read-only keys, escaping, the error
// record in every reply, and the journal; over TCP and the pseudo-terminal.
#include "crc32.h"
#include "sim_client.h"

#include <gtest/gtest.h>

namespace printersim::test {
namespace {

// Each test gets its own printer and one connection to it, both on the transport under test, so
// settings changed by one test cannot reach the next. `reply` is shared by get and set and holds
// only the latest exchange, so a test that looks into its document must do so before calling
// either again.
class SettingsTest : public ::testing::TestWithParam<Transport> {
protected:
    void SetUp() override
    {
        Options options;
        // One transport is switched on and the other off, so a test cannot pass by way of the
        // wrong one.
        options.pty = GetParam() == Transport::Pty;
        options.tcp = GetParam() == Transport::Tcp;
        simulator = std::make_unique<Simulator>(options);
        std::string error;
        // The client reads the port or the terminal path from the simulator when it is built, so
        // the start has to succeed first. A failed assertion here also keeps the test body from
        // running.
        ASSERT_TRUE(simulator->start(&error)) << error;
        client = std::make_unique<Client>(*simulator, GetParam());
        ASSERT_TRUE(client->connected());
    }

    // Sends a get for the keys; the reply stays in `reply`.
    std::map<std::string, std::string> get(const std::vector<std::string>& keys)
    {
        std::string xml = "<get>";
        // Keys go into the markup unescaped and so must hold no quote, ampersand or angle bracket.
        // set builds nodes instead and has no such limit.
        for (const auto& key : keys)
            xml += "<param id=\"" + key + "\"/>";
        xml += "</get>";
        // Not an ASSERT, which needs a function returning void. After a failed exchange the test
        // goes on with whatever `reply` holds.
        EXPECT_TRUE(client->exchange(xml, reply));
        return responseValues(reply, "get-response");
    }

    // Sends all values in one set and gives back what the printer reported, which may differ from
    // what was sent. The request is built in `reply` itself, and the exchange replaces it with the
    // answer.
    std::map<std::string, std::string> set(const std::map<std::string, std::string>& values)
    {
        // The document still holds the previous reply; it is emptied so that only this set goes
        // out.
        reply.document.reset();
        pugi::xml_node request = reply.root().append_child("set");
        for (const auto& [key, value] : values) {
            pugi::xml_node param = request.append_child("param");
            param.append_attribute("id") = key.c_str();
            // pugixml escapes the text when the document is written, so a value may contain markup
            // characters.
            param.text().set(value.c_str());
        }
        EXPECT_TRUE(client->exchange(reply));
        return responseValues(reply, "set-response");
    }

    std::unique_ptr<Simulator> simulator;
    // Declared after the simulator and so destroyed before it: the connection closes while the
    // printer still exists.
    std::unique_ptr<Client> client;
    Kestrum::Command reply;
};

// A number carries minValue and maxValue, a text carries maxLength, and neither carries the limits
// of the other kind.
TEST_P(SettingsTest, GetAnswersValuesWithTheirLimits)
{
    const auto values = get({ "delta-print-power", "id-model-name", "no-such-key" });
    EXPECT_EQ(values.at("delta-print-power"), simulator->setting("delta-print-power"));
    EXPECT_EQ(values.at("id-model-name"), simulator->setting("id-model-name"));
    EXPECT_EQ(values.count("no-such-key"), 0u) << "unknown keys are left out";

    pugi::xml_node power
        = reply.document.select_node("/prn/get-response/param[@id='delta-print-power']").node();
    EXPECT_STREQ(power.attribute("minValue").value(), "-10");
    EXPECT_STREQ(power.attribute("maxValue").value(), "10");
    // A missing attribute comes back as a null handle, which converts to false.
    EXPECT_FALSE(power.attribute("maxLength"));
    pugi::xml_node model = reply.document.select_node("/prn/get-response/param[@id='id-model-name']").node();
    EXPECT_STREQ(model.attribute("maxLength").value(), "32");
    EXPECT_FALSE(model.attribute("minValue"));
}

// Asks for all settings in a single request. Equal sizes together with a match for every key mean
// that the reply holds exactly the printer's keys, none missing and none added.
TEST_P(SettingsTest, EveryKeyOfTheDataFileIsAnswered)
{
    const auto all = simulator->settings();
    std::vector<std::string> keys;
    for (const auto& entry : all)
        keys.push_back(entry.first);
    const auto values = get(keys);
    EXPECT_EQ(values.size(), all.size());
    for (const auto& [key, value] : all)
        EXPECT_EQ(values.at(key), value) << key;
}

// One write to a fresh printer and its outcome. A value that is not taken over need not be
// refused: `refused` is about the error text alone, `held` about the value.
struct SetCase {
    const char* name;
    const char* key;
    const char* written;
    const char* held; // what the printer holds and reports afterwards
    bool refused; // the reply's error names the key
};

// Numbers out of range are clamped without an error: 9000 becomes 1500 and 12 becomes 90. Input of
// the wrong form or length leaves the old value and is refused, as "12abc" leaves 200. Writes to
// read-only keys are dropped silently. Where the write has no effect, `held` is the value the
// printer starts with, so these rows depend on its initial settings.
const SetCase setCases[] = {
    { "InRange", "delta-print-power", "-4", "-4", false },
    { "AboveMaximumClamps", "operation-eject-speed", "9000", "1500", false },
    { "BelowMinimumClamps", "operation-flip-direction", "12", "90", false },
    { "NotANumberRefused", "encoding-start", "12abc", "200", true },
    { "EmptyNumberRefused", "encoding-start", "", "200", true },
    { "ReadOnlyKept", "id-printer-serial", "HACKED", "KV7180042137", false },
    { "ReadOnlyDyeValueKept", "print-duty-cycle-red", "1", "58", false },
    { "FlagAccepted", "operation-clean-from-rear", "true", "true", false },
    { "FlagCapitalRefused", "operation-clean-from-rear", "True", "false", true },
    { "TooLongRefused", "ui-language", "english-long", "en_GB", true },
    { "EscapedCharacters", "net-static-nameserver-2", "a<&\"'>b", "a<&\"'>b", false },
};

} // namespace

// The value cases need no second transport: admission does not depend on it.
class SetValue : public ::testing::TestWithParam<SetCase> {
protected:
    // The simulator is a plain member with default options, so each case starts from the initial
    // values that `setCases` expects.
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(simulator.start(&error)) << error;
        client = std::make_unique<Client>(simulator, Transport::Tcp);
    }
    Simulator simulator;
    std::unique_ptr<Client> client;
};

// The held value is checked twice, in the reply and in the simulator itself, so a reply that
// merely echoes the request would not pass.
TEST_P(SetValue, PrinterHoldsAndReportsTheAdmittedValue)
{
    const SetCase& c = GetParam();
    Kestrum::Command command;
    pugi::xml_node param = command.root().append_child("set").append_child("param");
    param.append_attribute("id") = c.key;
    param.text().set(c.written);
    ASSERT_TRUE(client->exchange(command));

    // For a key missing from the reply, operator[] yields an empty string. No case expects one, so
    // that shows up as a mismatch instead of an exception.
    EXPECT_EQ(responseValues(command, "set-response")[c.key], c.held);
    EXPECT_EQ(simulator.setting(c.key), c.held);
    const std::string error = Kestrum::replyError(command);
    if (c.refused) {
        // Only the key is looked for, which leaves the wording of the message free to change.
        EXPECT_NE(error.find(c.key), std::string::npos) << error;
    } else {
        EXPECT_EQ(error, "");
    }
}

// The case name becomes the end of the test name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, SetValue, ::testing::ValuesIn(setCases),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

// One request mixes a writable key, an unknown one and one that keeps its own value, id-grade
// staying at 170. The last two must not stop the first from being stored, which a separate get
// confirms.
TEST_P(SettingsTest, SetAnswersOnlyKnownKeysAndKeepsTheOthers)
{
    const auto answered
        = set({ { "delta-print-power", "3" }, { "not-a-setting", "1" }, { "id-grade", "1" } });
    EXPECT_EQ(answered.at("delta-print-power"), "3");
    EXPECT_EQ(answered.at("id-grade"), "170");
    EXPECT_EQ(answered.count("not-a-setting"), 0u);
    EXPECT_FALSE(simulator->hasSetting("not-a-setting"));
    EXPECT_EQ(get({ "delta-print-power" }).at("delta-print-power"), "3");
}

// The record must come back unchanged, tabs included, whatever the command. Clearing it empties
// the error element but does not remove it.
TEST_P(SettingsTest, EveryReplyCarriesTheErrorRecord)
{
    const std::string record = "2\tCard jam\tRemove the card.\ttrue\ttrue";
    simulator->setErrorRecord(record);
    const char* requests[] = {
        "<get><param id=\"id-model-name\"/></get>",
        "<set><param id=\"delta-print-power\">1</param></set>",
        "<save/>",
        "<card-move><action>to-standby</action></card-move>",
        "<calibrate-dye-ctrl/>",
    };
    for (const char* request : requests) {
        Kestrum::Command command;
        ASSERT_TRUE(client->exchange(request, command)) << request;
        EXPECT_EQ(Kestrum::replyError(command), record) << request;
    }
    simulator->setErrorRecord("");
    Kestrum::Command command;
    ASSERT_TRUE(client->exchange("<save/>", command));
    EXPECT_TRUE(command.document.child("prn").child("error")) << "the element is there, empty";
    EXPECT_EQ(Kestrum::replyError(command), "");
}

// The exchange itself succeeds: an unknown command gets a regular reply, and the refusal is found
// only in its error text.
TEST_P(SettingsTest, UnknownCommandIsRefusedByName)
{
    Kestrum::Command command;
    ASSERT_TRUE(client->exchange("<frobnicate/>", command));
    const std::string error = Kestrum::replyError(command);
    EXPECT_NE(error.find("frobnicate"), std::string::npos) << error;
}

// The journal keeps the request text as it came over the wire, but of the payload only the size
// and checksum. The second request has no payload, which shows that nothing carries over from the
// first.
TEST_P(SettingsTest, JournalRecordsRequestTextAndPayload)
{
    simulator->clearJournal();
    Kestrum::Command command;
    command.root().append_child("update-glintmark").append_child("slot").text().set("2");
    const std::vector<std::uint8_t> payload { 0x00, 0xff, 0x10, 0x3c };
    // The bytes stay in `payload` as well, because the exchange overwrites the command and the
    // checksum below still needs them.
    command.payload = payload;
    ASSERT_TRUE(client->exchange(command));
    get({ "id-model-name" });

    const auto journal = simulator->requests();
    ASSERT_EQ(journal.size(), 2u);
    // rfind from position 0 can match only at the start, so this means "begins with".
    EXPECT_EQ(journal[0].text.rfind("<?xml", 0), 0u) << journal[0].text;
    EXPECT_NE(journal[0].text.find(
                  "<update-glintmark><slot>2</slot></update-glintmark><binary-size>4</binary-size>"),
        std::string::npos)
        << journal[0].text;
    Kestrum::Crc32 checksum;
    checksum.update(payload.data(), payload.size());
    EXPECT_EQ(journal[0].payloadSize, 4u);
    EXPECT_EQ(journal[0].payloadChecksum, checksum.value());
    EXPECT_NE(journal[1].text.find("<get><param id=\"id-model-name\"/></get>"), std::string::npos)
        << journal[1].text;
    EXPECT_EQ(journal[1].text.back(), '>') << "no terminator in the text";
    EXPECT_EQ(journal[1].payloadSize, 0u);

    simulator->clearJournal();
    EXPECT_TRUE(simulator->requests().empty());
}

// Seven different values, -300 to 300, go over the same connection. A reply left over from an
// earlier round would carry the wrong number.
TEST_P(SettingsTest, ServesOneRequestAfterAnotherOnOneConnection)
{
    for (int i = -3; i <= 3; ++i) {
        const auto answered = set({ { "delta-print-image-start", std::to_string(i * 100) } });
        EXPECT_EQ(answered.at("delta-print-image-start"), std::to_string(i * 100));
    }
}

// A client may write its next request before reading the reply; bytes the
// simulator read ahead belong to that next request and must not be lost.
TEST(Pipelining, RequestsInOneWriteAreAnsweredInOrder)
{
    Simulator simulator;
    ASSERT_TRUE(simulator.start());
    Client client(simulator, Transport::Tcp);
    ASSERT_TRUE(client.connected());

    std::vector<std::uint8_t> frames;
    // Three different keys, so that swapped replies are noticed.
    for (const char* key : { "id-model-name", "id-printer-serial", "id-manufacturer" }) {
        Kestrum::Command request;
        request.root().append_child("get").append_child("param").append_attribute("id") = key;
        Kestrum::appendFrame(request, frames);
    }
    ASSERT_TRUE(
        client.wire().write(reinterpret_cast<const char*>(frames.data()), static_cast<int>(frames.size())));

    for (const char* key : { "id-model-name", "id-printer-serial", "id-manufacturer" }) {
        Kestrum::Command reply;
        ASSERT_TRUE(Kestrum::receive(client.wire(), reply)) << key;
        // at() throws when the reply answers another key, which fails the test.
        EXPECT_EQ(responseValues(reply, "get-response").at(key), simulator.setting(key));
    }
    EXPECT_EQ(simulator.requests().size(), 3u);
}

// Runs each SettingsTest once per transport, with Tcp or Pty at the end of its name.
INSTANTIATE_TEST_SUITE_P(Transports, SettingsTest, ::testing::Values(Transport::Tcp, Transport::Pty),
    [](const auto& info) { return std::string(transportName(info.param)); });

} // namespace
} // namespace printersim::test
