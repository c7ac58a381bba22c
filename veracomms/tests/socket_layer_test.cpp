// Winsock works only between a start-up and its clean-up; the factory holds
// one for as long as any Comms lives, so a program needs no socket code of
// its own.
#include "session.h"

#include <veracomms/veracomms.h>

#include <gtest/gtest.h>

#include <winsock2.h>

namespace Kestrum {
namespace {

bool socketsWork()
{
    const SOCKET probe = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (probe == INVALID_SOCKET)
        return false;
    ::closesocket(probe);
    return true;
}

TEST(SocketLayer, IsStartedWhileAnyCommsLives)
{
    ASSERT_FALSE(socketsWork()) << "something else started the socket layer in this process";
    {
        Comms first;
        EXPECT_TRUE(socketsReady);
        EXPECT_TRUE(socketsWork());
        {
            Comms second;
            Comms moved(std::move(second));
        }
        EXPECT_TRUE(socketsReady) << "the first Comms still lives";
        EXPECT_TRUE(socketsWork());
    }
    EXPECT_FALSE(socketsReady);
    EXPECT_FALSE(socketsWork());
    EXPECT_EQ(::WSAGetLastError(), WSANOTINITIALISED);
}

} // namespace
} // namespace Kestrum
