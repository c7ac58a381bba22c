/*
 * Calls the Printer commands on a Printer that has been moved from and expects each to return
 * false without side effects. Every table entry folds its output check into its result, so one
 * EXPECT_FALSE covers both the return value and the outputs. The error text is shared by the whole
 * table and reset by the test before each call.
 */
#include "printer_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace Kestrum {
namespace {

// At namespace scope so that the captureless lambdas in the table can pass it and the test can
// inspect it afterwards.
std::string error;

struct Call {
    const char* name;
    std::function<bool(Printer&)> run;
};

void PrintTo(const Call& c, std::ostream* os)
{
    *os << c.name;
}

// A Printer whose state moved to another answers false and touches nothing,
// neither the wire (now owned by the other Printer) nor its outputs.
class MovedFromPrinter : public ::testing::TestWithParam<Call>, protected PrinterOnMemoryWire { };

TEST_P(MovedFromPrinter, ReturnsFalseAndWritesNothing)
{
    // Queued so that a command which did read would find a well-formed reply with an error text,
    // and would show up in the checks below.
    reply("<error>must not be read</error>");
    // The taker stays alive to the end of the test and holds the session, so the wire checks cover
    // both printers.
    Printer taker(std::move(printer));
    error = "before";
    EXPECT_FALSE(GetParam().run(printer));
    EXPECT_EQ(error, "before");
    EXPECT_TRUE(wire->writes.empty());
    EXPECT_EQ(wire->readCalls, 0);
}

const std::vector<std::uint8_t> bytes = { '<', 'p', 0 };
const PrintOptions noOptions;
const ImageData noImages;
const MagData noMag;

INSTANTIATE_TEST_SUITE_P(EveryCommand, MovedFromPrinter,
    ::testing::Values(Call { "write", [](Printer& p) { return p.write("abc", 3); } },
        Call { "clearError",
            [](Printer& p) { return p.clearError(ClearErrorAction::RetryCurrentPrintJob, error); } },
        Call { "forceError", [](Printer& p) { return p.forceError(ErrorType::None, error); } },
        Call { "powerDown", [](Printer& p) { return p.powerDown(PowerDownAction::Reboot, error); } },
        Call { "save", [](Printer& p) { return p.save(error); } },
        Call { "load", [](Printer& p) { return p.load(Store::Shipped, error); } },
        Call { "testPrint", [](Printer& p) { return p.testPrint(TestId::Setup, error); } },
        Call { "moveCard",
            [](Printer& p) {
                // Outputs start with a known value, and the lambda returns true if the command
                // succeeds or the value changes. A true result from either cause fails the test.
                CardPosition position = CardPosition::Source;
                return p.moveCard(MoveCardAction::Eject, position, error) || position != CardPosition::Source;
            } },
        Call { "waitForPrinter", [](Printer& p) { return p.waitForPrinter(error); } },
        Call { "calibrateDyeCtrl",
            [](Printer& p) {
                // One entry goes in, so a command that cleared or filled the map would change the
                // size.
                KeyValStore results { { "a", "1" } };
                return p.calibrateDyeCtrl(results, error) || results.size() != 1;
            } },
        Call { "printCard", [](Printer& p) { return p.printCard(noOptions, noImages, noMag); } },
        Call { "printCardToMem",
            [](Printer& p) {
                std::vector<std::uint8_t> out = { 1 };
                return p.printCardToMem(noOptions, noImages, noMag, out) || out.size() != 1;
            } },
        Call { "magRead",
            [](Printer& p) {
                MagData data;
                data.tracks[0] = { true };
                return p.magRead({}, data, error) || data.tracks[0].size() != 1;
            } },
        Call { "updateGlintmark", [](Printer& p) { return p.updateGlintmark(1, bytes, error); } },
        Call { "getGlintmarkPreview",
            [](Printer& p) {
                std::vector<std::uint8_t> image = { 1 };
                return p.getGlintmarkPreview(1, image, error) || image.size() != 1;
            } },
        Call { "getReport",
            [](Printer& p) {
                std::vector<std::uint8_t> report = { 1 };
                return p.getReport(report, error) || report.size() != 1;
            } },
        Call { "updateSoftware",
            [](Printer& p) {
                // Starts true, so a command that stored false on its way out would be noticed.
                bool valid = true;
                return p.updateSoftware(bytes, error, &valid) || !valid;
            } }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace Kestrum
