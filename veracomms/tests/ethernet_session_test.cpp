/*
 * Runs the TCP session against scripted peers on loopback, from refused addresses through framed
 * exchanges to timeouts and closing. A FramePeer has to be listening before a session is built,
 * since its port is chosen only then. The global socketsReady gates opening, so tests that build a
 * session directly set it first. Timed calls are compared with generous bounds, which tell a
 * prompt return from a long wait even on a slow machine.
 */
#include "ethernet_session.h"
#include "frame_peer.h"
#include "socket_probe.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>

namespace Kestrum {
namespace {

class TcpSession : public ::testing::Test {
protected:
    void SetUp() override { socketsReady = true; }
    // A failed open still gives a non-null session, so the pointer says nothing about success;
    // isOpen() does.
    std::unique_ptr<EthernetSession> connect(const FramePeer& peer)
    {
        return std::make_unique<EthernetSession>("127.0.0.1", static_cast<Port>(peer.port()));
    }
};

class RefusedAddress : public ::testing::TestWithParam<const char*> { };

TEST_P(RefusedAddress, CreatesNoSocket)
{
    // Rules out the unstarted socket layer as the cause, so a closed session must come from the
    // address.
    socketsReady = true;
    EthernetSession session(GetParam(), Port::Raw);
    EXPECT_FALSE(session.isOpen());
    EXPECT_EQ(session.descriptor(), -1);
    EXPECT_EQ(session.openError(), EINVAL);
}

// The list covers the wildcard and broadcast addresses, host names, an empty string, three parts
// instead of four, a part above 255, a space or text after a valid address, and IPv6.
INSTANTIATE_TEST_SUITE_P(Addresses, RefusedAddress,
    ::testing::Values("0.0.0.0", "255.255.255.255", "localhost", "printer.example", "", "1.2.3", "10.0.0.256",
        "127.0.0.1 ", "127.0.0.1 junk", "::1"));

TEST(TcpOpen, UnstartedSocketLayerRefusesEvenAGoodAddress)
{
    FramePeer peer([](const Command&) { return PeerReply {}; });
    peer.listenTcp();
    socketsReady = false;
    {
        EthernetSession session("127.0.0.1", static_cast<Port>(peer.port()));
        EXPECT_FALSE(session.isOpen());
        EXPECT_EQ(session.descriptor(), -1);
    }
    // The flag is global, so later tests in the same process could fail to open a session if it
    // stayed false.
    socketsReady = true;
}

TEST(TcpOpen, RefusedConnectionOpensNoPrinter)
{
    const RefusingPort refusing;
    Comms comms;
    EXPECT_EQ(comms.getEthernetPrinter("127.0.0.1", static_cast<Port>(refusing.port())), nullptr);
    EXPECT_EQ(lastOpenError(), ECONNREFUSED);
}

TEST_F(TcpSession, ReplyTextIsReadInBlocksNotBytes)
{
    const auto frame = settingsReply("get-response", { { "id-model-name", std::string(3000, 'm') } });
    FramePeer peer([&](const Command&) { return PeerReply { frame }; });
    peer.listenTcp();
    auto session = connect(peer);
    ASSERT_TRUE(session->isOpen());
    Command command;
    command.root().append_child("get");
    ASSERT_TRUE(transact(*session, command));
    EXPECT_EQ(command.document.child("prn").child("get-response").child("param").text().get(),
        std::string(3000, 'm'));
    // The frame carries 3000 characters, so the bound is a little over 30 calls, while one call
    // per byte would take more than 3000.
    EXPECT_LT(session->receiveCalls(), frame.size() / 100);
}

// A large request goes out in several writes; with Nagle's algorithm the last
// would wait for the acknowledgement of the ones before it.
TEST_F(TcpSession, SendsEachWriteWithoutDelay)
{
    FramePeer peer([](const Command&) { return PeerReply {}; });
    peer.listenTcp();
    auto session = connect(peer);
    ASSERT_TRUE(session->isOpen());
    EXPECT_TRUE(noDelaySet(session->descriptor()));
}

TEST_F(TcpSession, LargePayloadArrivesIntactAndLeftoversWaitForTheNextExchange)
{
    std::vector<std::uint8_t> payload(9 * 1024 * 1024 + 7);
    // The first term repeats every 256 bytes; the second shifts it every 65536, so a lost or
    // swapped block shows. For example, index 1 gives 131 and index 65537 gives 132.
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<std::uint8_t>(i * 131 + (i >> 16));
    FramePeer peer([&](const Command&) {
        Command reply;
        reply.root().append_child("report");
        reply.payload = payload;
        PeerReply out;
        appendFrame(reply, out.bytes);
        // A second, small frame in the same write: its bytes must survive in
        // the session for the next receive.
        const auto tail = settingsReply("get-response", { { "k", "v" } });
        out.bytes.insert(out.bytes.end(), tail.begin(), tail.end());
        return out;
    });
    peer.listenTcp();
    auto session = connect(peer);
    Command command;
    command.root().append_child("report");
    ASSERT_TRUE(transact(*session, command));
    EXPECT_EQ(command.payload, payload);
    Command next;
    // No request is sent here: the peer wrote both frames in answer to the first one.
    ASSERT_TRUE(receive(*session, next));
    EXPECT_STREQ(next.document.child("prn").child("get-response").child("param").text().get(), "v");
}

// The printer goes away part-way through its reply: the exchange fails, and
// the caller gets control back at once rather than after the reply timeout.
struct CutCase {
    const char* name;
    std::size_t keep; // bytes of the reply sent before closing; npos: all but the last 2
};

class PeerClosesMidReply : public TcpSession, public ::testing::WithParamInterface<CutCase> { };

TEST_P(PeerClosesMidReply, ExchangeFailsWithoutWaiting)
{
    Command reply;
    reply.root().append_child("get-response");
    reply.payload.assign(1000, 0x5A);
    std::vector<std::uint8_t> frame;
    appendFrame(reply, frame);
    // The 1000-byte payload makes the frame longer than the fixed cuts, so resize only shortens
    // it. With keep at 0 the peer writes nothing and just closes.
    const std::size_t keep = GetParam().keep == std::string::npos ? frame.size() - 2 : GetParam().keep;
    frame.resize(keep);
    FramePeer peer([&](const Command&) { return PeerReply { frame, true }; });
    peer.listenTcp();

    Comms comms;
    auto printer = comms.getEthernetPrinter("127.0.0.1", static_cast<Port>(peer.port()));
    ASSERT_NE(printer, nullptr);
    KeyValStore settings { { "a", "" } };
    std::string error = "untouched";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(printer->readSettings(settings, error, 60000));
    // Half of the 60-second timeout passed above, so a call that waited it out would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(error, "untouched");
}

INSTANTIATE_TEST_SUITE_P(Cuts, PeerClosesMidReply,
    ::testing::Values(CutCase { "NothingSent", 0 }, CutCase { "InText", 30 }, CutCase { "InPayload", 200 },
        CutCase { "InChecksum", std::string::npos }),
    [](const ::testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

TEST_F(TcpSession, TimedOutReadFailsAndTheSessionStaysUsable)
{
    FramePeer peer([](const Command&) { return PeerReply {}; });
    peer.listenTcp();
    auto session = connect(peer);
    ASSERT_TRUE(session->setReadTimeout(100));
    char byte = 0;
    const auto start = std::chrono::steady_clock::now();
    // The peer speaks only after a complete request, so nothing arrives and the 100 ms timeout has
    // to end the read.
    EXPECT_FALSE(session->read(&byte, 1));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_TRUE(session->read(&byte, 0));
    EXPECT_TRUE(session->setWriteTimeout(1000));
    EXPECT_TRUE(session->write("x", 1));
}

TEST_F(TcpSession, ClosingDoesNotWaitLongForAPeerThatStaysOpen)
{
    // The peer never closes its side; the drain must give up on its own.
    FramePeer peer([](const Command&) { return PeerReply {}; });
    peer.listenTcp();
    auto session = connect(peer);
    ASSERT_TRUE(session->isOpen());
    ASSERT_TRUE(session->setReadTimeout(200));
    const auto start = std::chrono::steady_clock::now();
    // Destroying the session closes it, so the timing covers just this call.
    session.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

} // namespace
} // namespace Kestrum
