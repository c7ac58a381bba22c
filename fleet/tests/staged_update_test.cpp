// A software image sent to a fleet of simulated printers, a few at a time.
#include "loopback_fleet.h"
#include "staged_update.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <set>

using printersim::Fault;

namespace {

// A raw image of a few hundred KiB, labelled as the printers read it.
std::vector<std::uint8_t> image(const std::string& version, const std::string& model)
{
    std::string bytes = "KVIMG\x01\x02";
    // The NUL ending each entry is added as a char, since a string literal holding only a NUL
    // would append nothing. An empty version or model leaves its entry out.
    if (!version.empty())
        bytes += "id-version-system=" + version + '\0';
    if (!model.empty())
        bytes += "id-model-name=" + model + '\0';
    // Pads the image to 300 * 1024 = 307200 bytes, whatever the label holds.
    bytes.resize(300 * 1024, '\x5a');
    return { bytes.begin(), bytes.end() };
}

// Numbers from 1 to count, so fleet.at(i) is the printer at host i + 1.
std::vector<int> hosts(int count)
{
    std::vector<int> all;
    for (int host = 1; host <= count; ++host)
        all.push_back(host);
    return all;
}

// Gives each test its own twelve simulators, as gtest builds a new fixture each time; faults and
// settings changed in one test do not reach the next.
class StagedUpdateTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The skip returns from SetUp and keeps the test body from running, where fleet.at() would
        // throw on an empty fleet.
        if (!fleet.started())
            GTEST_SKIP() << "no loopback block free: " << fleet.error();
        options.parallel = 2;
        options.probe = { 64, 2000, 9100 };
        // Leaves room for about 300 polls of 50 ms, and ends a hanging test far sooner than the
        // default limit of 180000 ms would.
        options.restartLimit = std::chrono::milliseconds(15000);
        options.pollInterval = std::chrono::milliseconds(50);
    }

    // Keeps the order of hosts(12), so one index serves for both a result and its simulator.
    std::vector<std::string> all() const
    {
        std::vector<std::string> addresses;
        for (int host = 1; host <= 12; ++host)
            addresses.push_back(fleet.address(host));
        return addresses;
    }

    LoopbackFleet fleet { hosts(12) };
    StagedUpdateOptions options;
};

TEST_F(StagedUpdateTest, OnePrinterFailingMidTransferLeavesTheOthersUpdated)
{
    // Index 4 is host 5; the loop below expects this one alone to fail and keep its old version.
    fleet.at(4).injectFault(Fault::ResetOnPayload);
    std::set<std::string> started;
    std::size_t settled = 0;
    // The callback runs on the worker threads but changes started and settled without a lock:
    // updateFleet calls it one at a time and joins the threads before returning.
    const std::vector<PrinterUpdate> printers = updateFleet(
        all(), image("5.0.1", "KV718 Duplex"), options, nullptr, [&](const PrinterUpdate& p, bool start) {
            // insert reports false for an address already in the set, so a printer started twice
            // fails here.
            if (start)
                EXPECT_TRUE(started.insert(p.before.address).second);
            else
                ++settled;
        });
    // Stops the test on a wrong count, before the loop and the report use fixed indexes. The
    // failing printer counts as started and settled too.
    ASSERT_EQ(printers.size(), 12u);
    EXPECT_EQ(started.size(), 12u);
    EXPECT_EQ(settled, 12u);
    for (std::size_t i = 0; i < printers.size(); ++i) {
        const PrinterUpdate& printer = printers[i];
        if (i == 4) {
            EXPECT_EQ(printer.outcome, UpdateOutcome::Failed);
            EXPECT_TRUE(printer.detail.contains("broke off")) << printer.detail.toStdString();
            EXPECT_EQ(fleet.at(i).setting("id-version-system"), "4.2.17");
        } else {
            EXPECT_EQ(printer.outcome, UpdateOutcome::Updated) << printer.before.address;
            EXPECT_EQ(printer.versionAfter, "5.0.1");
            EXPECT_EQ(fleet.at(i).setting("id-version-system"), "5.0.1");
        }
    }
    const QJsonObject report
        = updateReportJson(printers, "update.bin", readSoftwareLabel(image("5.0.1", "")));
    EXPECT_EQ(report.value("schema").toInt(), 1);
    EXPECT_EQ(report.value("printers").toArray().at(4).toObject().value("outcome").toString(), "failed");
    EXPECT_EQ(report.value("printers").toArray().at(0).toObject().value("version-after").toString(), "5.0.1");
}

// One reason for passing a printer over: version and model label the image, and summaryPart must
// appear in that printer's summary line.
struct SkipCase {
    const char* name;
    const char* version;
    const char* model;
    UpdateOutcome outcome;
    const char* summaryPart;
};

class SkippedPrintersTest : public StagedUpdateTest, public testing::WithParamInterface<SkipCase> { };

// Printer 1 is another model, printer 2 already runs 5.0.1 (newer than some
// images); printer 3 is off.
TEST_P(SkippedPrintersTest, AreSaidSoAndSentNothing)
{
    const SkipCase& c = GetParam();
    fleet.at(0).setSetting("id-model-name", "KV300");
    fleet.at(1).setSetting("id-version-system", "5.0.1");
    fleet.at(2).stop();
    const std::vector<std::uint8_t> file = image(c.version, c.model);
    const std::vector<PrinterUpdate> printers = updateFleet(all(), file, options);
    // Picks the printer prepared for the case: index 0 for another model, 2 for the one switched
    // off, 1 for both version cases.
    const std::size_t index = c.outcome == UpdateOutcome::OtherModel ? 0
        : c.outcome == UpdateOutcome::NotReached                     ? 2
                                                                     : 1;
    EXPECT_EQ(printers[index].outcome, c.outcome);
    EXPECT_TRUE(updateSummaryLine(printers[index], readSoftwareLabel(file)).contains(c.summaryPart))
        << updateSummaryLine(printers[index], readSoftwareLabel(file)).toStdString();
    // These two are still running and were asked who they are, so they may hold requests, but none
    // may be the update command. The stopped printer is left out.
    if (index < 2) {
        for (const printersim::Request& request : fleet.at(index).requests())
            EXPECT_EQ(request.text.find("update-software"), std::string::npos);
    }
    // An unchanged printer must still be updated beside the ones passed over.
    EXPECT_EQ(printers[3].outcome, UpdateOutcome::Updated);
}

// Printer 2 runs 5.0.1, so an image of 5.0.1 finds it current and one of 5.0.0 is older. Only the
// first case names a model.
INSTANTIATE_TEST_SUITE_P(Skips, SkippedPrintersTest,
    testing::Values(
        SkipCase { "OtherModel", "5.0.1", "KV718 Duplex", UpdateOutcome::OtherModel, "not this model" },
        SkipCase { "AlreadyCurrent", "5.0.1", "", UpdateOutcome::AlreadyCurrent, "already runs 5.0.1" },
        SkipCase { "OlderImage", "5.0.0", "", UpdateOutcome::OlderImage, "runs 5.0.1, newer than the file's 5.0.0" },
        SkipCase { "NotReached", "5.0.1", "", UpdateOutcome::NotReached, "refused the connection" }),
    [](const testing::TestParamInfo<SkipCase>& info) { return info.param.name; });

TEST_F(StagedUpdateTest, InterruptionStartsNoFurtherPrinterAndLetsRunningOnesFinish)
{
    // With a single worker no second printer can start before the first start event raises the
    // flag.
    options.parallel = 1;
    std::atomic<bool> interrupt { false };
    const std::vector<PrinterUpdate> printers
        = updateFleet(all(), image("5.0.1", ""), options, &interrupt, [&](const PrinterUpdate&, bool start) {
              // Raised after the flag was checked for this printer, so its own transfer still runs
              // to the end.
              if (start)
                  interrupt = true;
          });
    EXPECT_EQ(printers[0].outcome, UpdateOutcome::Updated);
    EXPECT_EQ(fleet.at(0).setting("id-version-system"), "5.0.1");
    for (std::size_t i = 1; i < printers.size(); ++i) {
        EXPECT_EQ(printers[i].outcome, UpdateOutcome::NotStarted);
        EXPECT_EQ(fleet.at(i).setting("id-version-system"), "4.2.17");
    }
}

// An image that names no version is done once the printer reports another.
TEST_F(StagedUpdateTest, UnlabelledImageIsDoneWhenTheVersionChanges)
{
    // The image gives no version to compare with, so the expected 4.2.18 is the simulator's own,
    // one step from the 4.2.17 it starts with.
    const std::vector<PrinterUpdate> printers = updateFleet({ fleet.address(1) }, image("", ""), options);
    ASSERT_EQ(printers.size(), 1u);
    EXPECT_EQ(printers[0].outcome, UpdateOutcome::Updated);
    EXPECT_EQ(printers[0].versionAfter, "4.2.18");
}

} // namespace
