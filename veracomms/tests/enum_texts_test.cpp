/*
 * Checks the toText overloads directly, without a session: each listed member against its literal
 * protocol text, then values beyond the tables against the empty string. That empty string is the
 * sign that a value has no text.
 */
#include <veracomms/veracomms.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace Kestrum {
namespace {

// Every member with the text the printer expects for it; a typo here would
// make the printer refuse the command.
TEST(EnumTexts, EveryMemberHasItsProtocolText)
{
    // The expected texts are spelled out as literals and not derived from the member names, so a
    // slip in the library's table cannot repeat itself here.
    const std::vector<std::pair<std::string, std::string>> pairs = {
        { toText(ClearErrorAction::RetryCurrentPrintJob), "retry-current-print-job" },
        { toText(ClearErrorAction::CancelCurrentPrintJob), "cancel-current-print-job" },
        { toText(PowerDownAction::ShutDown), "shut-down" },
        { toText(PowerDownAction::Reboot), "reboot" },
        { toText(PowerDownAction::FastRestart), "fast-restart" },
        { toText(PowerDownAction::Standby), "standby" },
        { toText(Store::Shipped), "shipped" },
        { toText(Store::Default), "default" },
        { toText(TestId::Setup), "setup" },
        { toText(TestId::SkewTest), "skew-test" },
        { toText(MoveCardAction::Initialise), "initialise" },
        { toText(MoveCardAction::ToStandby), "to-standby" },
        { toText(MoveCardAction::ToContact), "to-contact" },
        { toText(MoveCardAction::ToContactless), "to-contactless" },
        { toText(MoveCardAction::Flip), "flip" },
        { toText(MoveCardAction::Eject), "eject" },
    };
    // EXPECT rather than ASSERT, so one run reports each text that differs.
    for (const auto& [actual, expected] : pairs)
        EXPECT_EQ(actual, expected);
}

TEST(EnumTexts, ValuesOutsideTheTablesHaveNoText)
{
    // Each positive value is one past the last member, where a wrong table size would show first;
    // -1 tests the lower end.
    EXPECT_EQ(toText(static_cast<ClearErrorAction>(2)), "");
    EXPECT_EQ(toText(static_cast<PowerDownAction>(-1)), "");
    EXPECT_EQ(toText(static_cast<Store>(2)), "");
    EXPECT_EQ(toText(static_cast<TestId>(2)), "");
    EXPECT_EQ(toText(static_cast<MoveCardAction>(6)), "");
}

} // namespace
} // namespace Kestrum
