// The faults that a printer in the field shows at any moment, seen on the
// wire: a reply to another command after acting on the one asked, an error
// the printer falls into as it answers and keeps, and a reply that comes only
// after the caller has stopped waiting, which a stopping simulator does not
// wait out. Over TCP and the pseudo-terminal alike.
#include "fault_injector.h"
#include "printer_model.h"
#include "sim_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <tuple>

namespace printersim::test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The first element of the reply's prn other than error: what the reply answers.
std::string answerElement(const Kestrum::Command& reply)
{
    for (pugi::xml_node child : reply.document.child("prn").children())
        if (child.type() == pugi::node_element && std::string(child.name()) != "error")
            return child.name();
    return {};
}

struct OtherReplyCase {
    const char* name;
    const char* request;
    const char* ownAnswer; // what the printer answers without the fault
    const char* otherAnswer; // what it answers with it
    // What the printer did with the request all the same; empty: nothing to check.
    std::function<void(Simulator&)> actedOn;
};

class OtherReply : public OnEachTransport<OtherReplyCase> { };

TEST_P(OtherReply, ActsOnTheRequestButAnswersAnotherCommand)
{
    const OtherReplyCase c = std::get<0>(GetParam());
    Client client(*simulator, transport());
    ASSERT_TRUE(client.connected());
    Kestrum::Command reply;
    ASSERT_TRUE(client.exchange(c.request, reply));
    EXPECT_EQ(answerElement(reply), c.ownAnswer);

    simulator->injectFault(Fault::OtherReply);
    ASSERT_TRUE(client.exchange(c.request, reply)) << "the reply is a good frame";
    EXPECT_EQ(answerElement(reply), c.otherAnswer);
    if (c.actedOn)
        c.actedOn(*simulator);
    EXPECT_EQ(simulator->requests().back().fault, Fault::OtherReply);
}

INSTANTIATE_TEST_SUITE_P(Requests, OtherReply,
    ::testing::Combine(
        ::testing::Values(OtherReplyCase { "Get", "<get><param id=\"id-model-name\"/></get>", "get-response",
                              "set-response", {} },
            OtherReplyCase { "Set", "<set><param id=\"delta-print-power\">3</param></set>", "set-response",
                "get-response", [](Simulator& s) { EXPECT_EQ(s.setting("delta-print-power"), "3"); } },
            OtherReplyCase { "CardMove", "<card-move><action>to-standby</action></card-move>",
                "card-move-response", "get-response",
                [](Simulator& s) {
                    s.withModel([](PrinterModel& m) { EXPECT_EQ(m.cardPosition, Position::Standby); });
                } }),
        ::testing::Values(Transport::Tcp, Transport::Pty)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + transportName(std::get<1>(info.param));
    });

class SuddenError : public OnEachTransport<int> { };

TEST_P(SuddenError, IsCarriedByTheReplyAndKeptUntilCleared)
{
    Client client(*simulator, transport());
    ASSERT_TRUE(client.connected());
    simulator->injectFault(Fault::ErrorRecord);
    Kestrum::Command reply;
    ASSERT_TRUE(client.exchange("<get><param id=\"id-model-name\"/></get>", reply));
    const std::string record = Kestrum::replyError(reply);
    EXPECT_EQ(record.rfind("2\tCard jam\t", 0), 0u) << record;
    EXPECT_EQ(simulator->errorRecord(), record);
    EXPECT_FALSE(responseValues(reply, "get-response").at("id-model-name").empty())
        << "the printer still answers what was asked";

    ASSERT_TRUE(client.exchange("<get><param id=\"id-model-name\"/></get>", reply));
    EXPECT_EQ(Kestrum::replyError(reply), record) << "every later reply carries it";

    ASSERT_TRUE(
        client.exchange("<error-clear><action>retry-current-print-job</action></error-clear>", reply));
    ASSERT_TRUE(client.exchange("<get><param id=\"id-model-name\"/></get>", reply));
    EXPECT_EQ(Kestrum::replyError(reply), "");
}

INSTANTIATE_TEST_SUITE_P(Transports, SuddenError,
    ::testing::Combine(::testing::Values(0), ::testing::Values(Transport::Tcp, Transport::Pty)),
    [](const auto& info) { return std::string(transportName(std::get<1>(info.param))); });

// A simulator whose late replies take `delay`.
std::unique_ptr<Simulator> startWithLateReplies(Transport transport, milliseconds delay, std::string& error)
{
    Options options;
    options.tcp = transport == Transport::Tcp;
    options.pty = transport == Transport::Pty;
    options.lateReplyDelay = delay;
    auto simulator = std::make_unique<Simulator>(options);
    if (!simulator->start(&error))
        return nullptr;
    return simulator;
}

class LateReply : public ::testing::TestWithParam<Transport> { };

TEST_P(LateReply, ComesWholeOnlyAfterTheDelay)
{
    constexpr milliseconds Delay(600);
    std::string error;
    auto simulator = startWithLateReplies(GetParam(), Delay, error);
    ASSERT_TRUE(simulator) << error;
    simulator->injectFault(Fault::LateReply);
    Client client(*simulator, GetParam());
    ASSERT_TRUE(client.connected());
    Kestrum::Command reply;
    const auto start = Clock::now();
    ASSERT_TRUE(client.exchange("<get><param id=\"id-model-name\"/></get>", reply));
    EXPECT_GE(Clock::now() - start, Delay);
    EXPECT_EQ(responseValues(reply, "get-response").at("id-model-name"), simulator->setting("id-model-name"));
}

TEST_P(LateReply, IsNotWaitedOutByAStoppingSimulator)
{
    std::string error;
    auto simulator = startWithLateReplies(GetParam(), std::chrono::minutes(10), error);
    ASSERT_TRUE(simulator) << error;
    simulator->injectFault(Fault::LateReply);
    Client client(*simulator, GetParam());
    ASSERT_TRUE(client.sendRequest("<get><param id=\"id-model-name\"/></get>"));
    const auto giveUp = Clock::now() + std::chrono::seconds(10);
    while (simulator->requests().empty() && Clock::now() < giveUp)
        std::this_thread::sleep_for(milliseconds(1));
    ASSERT_EQ(simulator->requests().size(), 1u);

    const auto start = Clock::now();
    simulator->stop();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
}

INSTANTIATE_TEST_SUITE_P(Transports, LateReply, ::testing::Values(Transport::Tcp, Transport::Pty),
    [](const auto& info) { return std::string(transportName(info.param)); });

} // namespace
} // namespace printersim::test
