#include "envelope.h"

#include <gtest/gtest.h>

#include <string>

namespace Kestrum {
namespace {

class FixedClock : public ::testing::Test {
protected:
    void SetUp() override { setEnvelopeClock([] { return std::int64_t{1700000000}; }); }
    void TearDown() override { setEnvelopeClock({}); }
};

TEST_F(FixedClock, SaveFrameMatchesTheDocumentedBytes)
{
    Command command;
    command.root().append_child("save");
    std::vector<std::uint8_t> frame;
    appendFrame(command, frame);

    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><prn><save/><binary-size>0</binary-size>"
                             "<time>1700000000</time></prn>";
    ASSERT_EQ(text.size(), 107u);
    ASSERT_EQ(frame.size(), 107u + 1 + 4);
    EXPECT_EQ(std::string(frame.begin(), frame.begin() + 107), text);
    const std::vector<std::uint8_t> tail(frame.end() - 5, frame.end());
    EXPECT_EQ(tail, (std::vector<std::uint8_t>{0x00, 0x1E, 0x56, 0xB6, 0xD5}));
}

} // namespace
} // namespace Kestrum
