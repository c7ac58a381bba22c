// What the POSIX TCP session does with the socket's own options. (The
// Winsock session waits for data itself instead of using the socket's receive
// timeout, so this does not apply there.)
#include "ethernet_session.h"
#include "frame_peer.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/time.h>

namespace Kestrum {
namespace {

// Every exchange asks for its timeouts; the socket is told only when one
// changes. The option is changed behind the session's back to see whether
// asking again for the same value reaches the socket.
TEST(PosixTcpSession, TimeoutsReachTheSocketOnlyWhenTheyChange)
{
    FramePeer peer([](const Command&) { return PeerReply {}; });
    peer.listenTcp();
    socketsReady = true;
    auto session = std::make_unique<EthernetSession>("127.0.0.1", static_cast<Port>(peer.port()));
    ASSERT_TRUE(session->isOpen());
    const auto receiveTimeoutMs = [&] {
        timeval value {};
        socklen_t length = sizeof value;
        ::getsockopt(session->descriptor(), SOL_SOCKET, SO_RCVTIMEO, &value, &length);
        return value.tv_sec * 1000 + value.tv_usec / 1000;
    };
    ASSERT_TRUE(session->setReadTimeout(7000));
    EXPECT_EQ(receiveTimeoutMs(), 7000);
    const timeval elsewhere { 1, 0 };
    ASSERT_EQ(::setsockopt(session->descriptor(), SOL_SOCKET, SO_RCVTIMEO, &elsewhere, sizeof elsewhere), 0);
    ASSERT_TRUE(session->setReadTimeout(7000));
    EXPECT_EQ(receiveTimeoutMs(), 1000) << "the same timeout was set again";
    ASSERT_TRUE(session->setReadTimeout(20000));
    EXPECT_EQ(receiveTimeoutMs(), 20000);
}

} // namespace
} // namespace Kestrum
