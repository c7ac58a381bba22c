/*
 * Turns address text into a list of addresses, or a refusal, and an interface's address and prefix
 * into a range to propose, and checks both against tables of cases. Each table row becomes a test
 * of its own, named by its first field. The second suite feeds its proposals back into the parser,
 * so the two functions are held to the same limits.
 */
#include "address_range.h"

#include <gtest/gtest.h>

namespace {

struct RangeCase {
    const char* name;
    const char* text;
    std::size_t count; // 0: refused
    const char* first;
    const char* last;
    // Matched as a part of the refusal, so the wording around it is free to change; empty in the
    // rows that expand.
    const char* refusalPart;
};

class AddressRangeTest : public testing::TestWithParam<RangeCase> { };

TEST_P(AddressRangeTest, ExpandsOrRefuses)
{
    const RangeCase& c = GetParam();
    const auto range = parseAddressRange(QString::fromLatin1(c.text));
    // Returning here keeps the refused rows away from front() and back(), which need a list that
    // is not empty.
    if (c.count == 0) {
        ASSERT_FALSE(range.ready());
        EXPECT_TRUE(range.refusal.contains(QLatin1String(c.refusalPart))) << range.refusal.toStdString();
        return;
    }
    ASSERT_TRUE(range.ready()) << range.refusal.toStdString();
    ASSERT_EQ(range.request.size(), c.count);
    EXPECT_EQ(range.request.front(), c.first);
    EXPECT_EQ(range.request.back(), c.last);
}

INSTANTIATE_TEST_SUITE_P(Ranges, AddressRangeTest,
    testing::Values(RangeCase { "OneAddress", "127.4.5.6", 1, "127.4.5.6", "127.4.5.6", "" },
        RangeCase {
            "BlockLeavesOutNetworkAndBroadcast", "127.4.5.77/24", 254, "127.4.5.1", "127.4.5.254", "" },
        RangeCase { "WidestBlock", "127.4.7.0/22", 1022, "127.4.4.1", "127.4.7.254", "" },
        RangeCase { "PointToPointBlock", "127.4.5.6/31", 2, "127.4.5.6", "127.4.5.7", "" },
        RangeCase { "HostBlock", "127.4.5.6/32", 1, "127.4.5.6", "127.4.5.6", "" },
        RangeCase { "SpanAcrossBlocks", "127.4.5.250-127.4.6.3", 10, "127.4.5.250", "127.4.6.3", "" },
        RangeCase { "SpanInLastPart", " 127.4.5.20-25 ", 6, "127.4.5.20", "127.4.5.25", "" },
        RangeCase { "BlockTooWide", "127.0.0.0/21", 0, "", "", "holds 2048 addresses; name at most 1024" },
        RangeCase { "EverythingTooWide", "0.0.0.0/0", 0, "", "", "holds 4294967296 addresses" },
        RangeCase { "SpanTooWide", "127.4.0.0-127.4.4.0", 0, "", "", "holds 1025 addresses" },
        RangeCase { "SpanBackwards", "127.4.5.9-127.4.5.1", 0, "", "", "is not an address range" },
        RangeCase { "PartOver255", "127.4.5.256", 0, "", "", "is not an address range" },
        RangeCase { "ThreeParts", "127.4.5", 0, "", "", "is not an address range" },
        RangeCase { "SignedPart", "127.4.+5.6", 0, "", "", "is not an address range" },
        RangeCase { "PrefixOver32", "127.4.5.6/33", 0, "", "", "is not an address range" },
        RangeCase { "HostName", "printer.local", 0, "", "", "is not an address range" }),
    [](const testing::TestParamInfo<RangeCase>& info) { return info.param.name; });

struct ProposalCase {
    const char* name;
    // The first part sits in the highest byte: 0xc0a8014d is 192.168.1.77.
    std::uint32_t address;
    int prefix;
    const char* range;
};

class ProposedRangeTest : public testing::TestWithParam<ProposalCase> { };

TEST_P(ProposedRangeTest, IsTheInterfaceNetworkWhenASearchMayCoverIt)
{
    const ProposalCase& c = GetParam();
    EXPECT_EQ(proposedRange(c.address, c.prefix).toStdString(), c.range);
    EXPECT_TRUE(parseAddressRange(proposedRange(c.address, c.prefix)).ready());
}

INSTANTIATE_TEST_SUITE_P(Proposals, ProposedRangeTest,
    testing::Values(ProposalCase { "OwnNetwork", 0xc0a8014d, 24, "192.168.1.0/24" },
        ProposalCase { "WidestAllowed", 0x0a010203, 22, "10.1.0.0/22" },
        ProposalCase { "TooWideNarrowsToOwn24", 0x0a010203, 16, "10.1.2.0/24" },
        ProposalCase { "PointToPointWidensTo24", 0x0a010203, 32, "10.1.2.0/24" }),
    [](const testing::TestParamInfo<ProposalCase>& info) { return info.param.name; });

} // namespace
