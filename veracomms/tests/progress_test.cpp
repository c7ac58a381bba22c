// The transfer progress observer: what a window's progress bar and the
// command-line tool's bar are driven by.
#include "printer_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Kestrum {
namespace {

using Report = std::pair<std::uint64_t, std::uint64_t>;
using Clock = std::chrono::steady_clock;

// Not a whole number of blocks, so a transfer also has to report a shorter last block correctly.
constexpr std::size_t LargePayload = 3 * ProgressBlockBytes + 12345;

struct TransferCase {
    const char* name;
    // Queues what the printer answers and runs the transfer; returns the payload size.
    std::function<std::uint64_t(PrinterOnMemoryWire&)> run;
};

void PrintTo(const TransferCase& c, std::ostream* os)
{
    *os << c.name;
}

const std::vector<std::uint8_t>& largeBytes()
{
    // Built on the first call and then shared, so the cases do not each allocate several blocks of
    // data.
    static const std::vector<std::uint8_t> bytes(LargePayload, 0x5A);
    return bytes;
}

std::vector<std::uint8_t> readyFrame()
{
    std::vector<std::uint8_t> frame = bytesOf(
        "<prn><update-software/><binary-size>" + std::to_string(LargePayload) + "</binary-size></prn>");
    frame.push_back(0);
    frame.insert(frame.end(), largeBytes().begin(), largeBytes().end());
    // Four zero bytes stand where replyFrame would put the checksum.
    frame.insert(frame.end(), 4, 0);
    return frame;
}

// The checks inside the lambdas use EXPECT because ASSERT needs a function that returns void, and
// these return the expected total.
const std::vector<TransferCase> transfers = {
    { "rawSoftware",
        [](PrinterOnMemoryWire& f) {
            // The answer is queued before the command runs, since the memory wire fails a read at
            // once when too few bytes are there.
            f.reply("");
            std::string error;
            EXPECT_TRUE(f.printer.updateSoftware(largeBytes(), error, nullptr));
            return std::uint64_t(LargePayload);
        } },
    { "readySoftwareFrame",
        [](PrinterOnMemoryWire& f) {
            static const auto frame = readyFrame();
            f.reply("");
            std::string error;
            EXPECT_TRUE(f.printer.updateSoftware(frame, error, nullptr));
            // A ready frame counts as a whole, so the total includes its text, terminating zero
            // and last four bytes, not just the payload.
            return std::uint64_t(frame.size());
        } },
    { "glintmark",
        [](PrinterOnMemoryWire& f) {
            f.reply("");
            std::string error;
            EXPECT_TRUE(f.printer.updateGlintmark(2, largeBytes(), error));
            return std::uint64_t(LargePayload);
        } },
    { "cardJob",
        [](PrinterOnMemoryWire& f) {
            KeyValStore panel;
            SideOptions side;
            // The options hold plain pointers, so panel and side must live until printCard
            // returns.
            side.panelOptions[PanelK] = &panel;
            PrintOptions options;
            options.sides[0] = &side;
            ImageData images;
            images.planes[0][PanelK] = largeBytes();
            EXPECT_TRUE(f.printer.printCard(options, images, MagData {}));
            return std::uint64_t(LargePayload);
        } },
    { "report",
        [](PrinterOnMemoryWire& f) {
            // Here the payload travels from the printer, so the observer follows reads instead of
            // writes.
            f.reply("", largeBytes());
            std::vector<std::uint8_t> report;
            std::string error;
            EXPECT_TRUE(f.printer.getReport(report, error));
            return std::uint64_t(LargePayload);
        } },
};

class TransferProgressReports : public ::testing::TestWithParam<TransferCase>, protected PrinterOnMemoryWire {
protected:
    std::vector<Report> reports;
    void observe()
    {
        printer.setProgressObserver(
            [this](std::uint64_t done, std::uint64_t total) { reports.emplace_back(done, total); });
    }
};

TEST_P(TransferProgressReports, StartAndEndOfTheWholePayload)
{
    observe();
    const std::uint64_t total = GetParam().run(*this);
    // At least two reports are needed for a separate start and end. From there on the total must
    // stay constant and the done count must rise strictly, so a repeated report fails too.
    ASSERT_GE(reports.size(), 2u);
    EXPECT_EQ(reports.front(), Report(0, total));
    EXPECT_EQ(reports.back(), Report(total, total));
    for (std::size_t i = 1; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].second, total);
        EXPECT_LT(reports[i - 1].first, reports[i].first) << "each report moves forward";
    }
}

TEST_P(TransferProgressReports, NothingWithoutAnObserver)
{
    observe();
    // Setting an empty function removes the observer installed just before, so the transfer must
    // run without calling it.
    printer.setProgressObserver({});
    GetParam().run(*this);
    EXPECT_TRUE(reports.empty());
}

INSTANTIATE_TEST_SUITE_P(Transfers, TransferProgressReports, ::testing::ValuesIn(transfers),
    [](const auto& info) { return std::string(info.param.name); });

// A slow wire: each write takes a while, so pacing shows.
class SlowSession : public MemorySession {
public:
    using MemorySession::MemorySession;
    bool write(const char* data, int count) override
    {
        // With the eight blocks below, the transfer lasts at least 720 ms when each block is
        // written separately.
        std::this_thread::sleep_for(std::chrono::milliseconds(90));
        return MemorySession::write(data, count);
    }
};

TEST(TransferProgressPacing, ReportsAreSpacedByTheInterval)
{
    FixedEnvelopeClock clock;
    auto wire = std::make_shared<MemoryWire>();
    wire->addReply(replyFrame("<prn><binary-size>0</binary-size></prn>", {}));
    Printer printer(std::make_unique<SlowSession>(wire));
    std::vector<Clock::time_point> times;
    std::vector<std::uint64_t> done;
    printer.setProgressObserver([&](std::uint64_t d, std::uint64_t) {
        times.push_back(Clock::now());
        done.push_back(d);
    });
    const std::vector<std::uint8_t> file(8 * ProgressBlockBytes, 1);
    std::string error;
    ASSERT_TRUE(printer.updateSoftware(file, error, nullptr));

    // The last report has to reach the full size even if it falls within the interval.
    ASSERT_EQ(done.back(), file.size());
    ASSERT_GE(times.size(), 3u) << "eight slow blocks give reports between start and end";
    // One report at 0 and one for each of the eight blocks would make nine, so fewer than nine
    // shows that some were held back.
    EXPECT_LT(times.size(), 9u) << "not one report per block";
    // The loop stops before the last gap, because the closing report may follow the one before it
    // sooner than the interval.
    for (std::size_t i = 1; i + 1 < times.size(); ++i)
        EXPECT_GE(times[i] - times[i - 1], std::chrono::milliseconds(Printer::ProgressIntervalMs));
}

TEST(TransferProgressFailure, NoEndIsReportedForATransferCutShort)
{
    PrinterOnMemoryWire f;
    std::vector<Report> reports;
    f.printer.setProgressObserver([&](std::uint64_t d, std::uint64_t t) { reports.emplace_back(d, t); });
    // The report's payload is announced whole but only half arrives.
    std::vector<std::uint8_t> frame = replyFrame(
        "<prn><binary-size>" + std::to_string(LargePayload) + "</binary-size></prn>", largeBytes());
    // Halving the frame cuts into the payload and drops the checksum. MemorySession fails the read
    // that asks for more than is left, which ends the transfer.
    frame.resize(frame.size() / 2);
    f.wire->addReply(frame);
    std::vector<std::uint8_t> report;
    std::string error;
    EXPECT_FALSE(f.printer.getReport(report, error));
    // A report with done equal to total would announce a finished transfer, so each one seen must
    // stay below its total. No reports at all also passes.
    for (const auto& r : reports)
        EXPECT_LT(r.first, r.second);
}

TEST(TransferProgressScope, SettingsExchangesReportNothing)
{
    PrinterOnMemoryWire f;
    int calls = 0;
    f.printer.setProgressObserver([&](std::uint64_t, std::uint64_t) { ++calls; });
    // A normal settings answer without payload, so the exchange succeeds and the zero count below
    // is not due to a failure.
    f.reply("<get><a>1</a></get>");
    KeyValStore settings { { "a", "" } };
    std::string error;
    EXPECT_TRUE(f.printer.readSettings(settings, error, 0));
    EXPECT_EQ(calls, 0);
}

} // namespace
} // namespace Kestrum
