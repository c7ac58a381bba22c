// Searches over simulated printers that answer, refuse, stay silent, answer
// too slowly or answer with damage, all on loopback addresses.
#include "address_range.h"
#include "fleet_scan.h"
#include "inventory.h"
#include "loopback_fleet.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>

using printersim::Fault;

namespace {

// Five fields parted by tabs; the second is the short text that errorBrief() and the inventory are
// expected to show.
constexpr const char* CleaningRequired
    = "7\tCleaning required\tThe card transport needs cleaning.\ttrue\ttrue";

// Hosts first to last of the fleet's block.
std::vector<std::string> addresses(const LoopbackFleet& fleet, int first, int last)
{
    return parseAddressRange(QString::fromStdString(fleet.address(first) + '-' + std::to_string(last)))
        .request;
}

// The reference points into results, so the vector has to outlive it. A missing address throws,
// which GoogleTest reports as a failed test.
const ProbeResult& resultFor(const std::vector<ProbeResult>& results, const std::string& address)
{
    for (const ProbeResult& result : results)
        if (result.address == address)
            return result;
    throw std::runtime_error("no result for " + address);
}

// Hosts 1-3 answer, 4 and 5 accept and never answer, 6 trickles stray bytes
// instead of a reply, 7 answers with a damaged checksum; 8-10 have no
// printer and refuse.
class MixedFleetTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!fleet.started())
            GTEST_SKIP() << "no loopback block free: " << fleet.error();
        // at() takes an index, not a host number: index 0 is host 1, so the faults set below on
        // indexes 3 to 6 belong to hosts 4 to 7.
        for (int i = 0; i < 3; ++i)
            fleet.at(i).setSetting("id-printer-serial", "SERIAL" + std::to_string(i + 1));
        fleet.at(2).setErrorRecord(CleaningRequired);
        fleet.at(3).injectFault(Fault::NoReply, -1);
        fleet.at(4).injectFault(Fault::NoReply, -1);
        fleet.at(5).injectFault(Fault::TrickleBeforeReply, -1);
        fleet.at(6).injectFault(Fault::FlipChecksumBit, -1);
    }

    LoopbackFleet fleet { { 1, 2, 3, 4, 5, 6, 7 } };
    // Connections in flight, deadline in milliseconds and port. The port has to be the one
    // LoopbackFleet binds, 9100.
    ScanOptions options { 64, 1200, 9100 };
};

TEST_F(MixedFleetTest, FindsExactlyTheAnsweringPrintersAndNamesTheOthers)
{
    std::size_t reports = 0;
    // Ten addresses against seven simulators: hosts 8 to 10 are asked although nothing listens
    // there.
    const std::vector<ProbeResult> results = probeAll(addresses(fleet, 1, 10), identityKeys(), options,
        nullptr, [&](const ProbeResult&, std::size_t done, std::size_t total) {
            // Expects done to run 1, 2, ... 10 without gaps. The plain counter relies on the
            // reports coming one at a time.
            EXPECT_EQ(done, ++reports);
            EXPECT_EQ(total, 10u);
        });
    EXPECT_EQ(reports, 10u);
    ASSERT_EQ(results.size(), 10u);

    // Keeps the kinds of failure apart: silence and stray bytes both count as no answer, a bad
    // checksum as a damaged reply, and a closed port as a refusal.
    const struct {
        int host;
        ProbeOutcome outcome;
    } expected[] = { { 1, ProbeOutcome::Answered }, { 2, ProbeOutcome::Answered },
        { 3, ProbeOutcome::Answered }, { 4, ProbeOutcome::NoAnswer }, { 5, ProbeOutcome::NoAnswer },
        { 6, ProbeOutcome::NoAnswer }, { 7, ProbeOutcome::DamagedReply }, { 8, ProbeOutcome::Refused },
        { 9, ProbeOutcome::Refused }, { 10, ProbeOutcome::Refused } };
    for (const auto& e : expected) {
        const ProbeResult& result = resultFor(results, fleet.address(e.host));
        EXPECT_EQ(int(result.outcome), int(e.outcome)) << fleet.address(e.host);
        // The description is empty exactly when the printer answered, so callers can use it as the
        // reason for a failure.
        EXPECT_EQ(result.answered(), describeOutcome(result).isEmpty());
    }
    for (int host = 1; host <= 3; ++host) {
        const ProbeResult& result = resultFor(results, fleet.address(host));
        EXPECT_EQ(result.value("id-printer-serial"), "SERIAL" + std::to_string(host));
        EXPECT_EQ(result.value("id-model-name"), "KV718 Duplex");
        EXPECT_EQ(result.value("id-version-system"), "4.2.17");
    }
    EXPECT_EQ(resultFor(results, fleet.address(1)).error, "");
    EXPECT_EQ(errorBrief(resultFor(results, fleet.address(3)).error), "Cleaning required");
}

// Asks one printer in order, one with an error record and one address without a printer, so that
// the JSON and CSV forms are both checked for a full row, an error and a missing printer.
TEST_F(MixedFleetTest, InventoryRowsCarryTypedCountersAndReasons)
{
    fleet.at(0).setSetting("clean-overdue", "true");
    const std::vector<ProbeResult> results
        = probeAll({ fleet.address(1), fleet.address(3), fleet.address(8) }, inventoryKeys(), options);
    const QJsonArray rows = inventoryJson(results).value("printers").toArray();
    // A printer that did not answer still gets a row, in the order the addresses were given.
    ASSERT_EQ(rows.size(), 3);
    const QJsonObject first = rows.at(0).toObject();
    EXPECT_EQ(first.value("cards").toInt(), 18342);
    EXPECT_EQ(first.value("printhead-cards").toInt(), 6120);
    EXPECT_EQ(first.value("cards-since-cleaning").toInt(), 412);
    EXPECT_TRUE(first.value("cleaning-overdue").toBool());
    // No error is a JSON null here, not an empty string.
    EXPECT_TRUE(first.value("error").isNull());
    EXPECT_EQ(rows.at(1).toObject().value("error").toString(), "Cleaning required");
    EXPECT_FALSE(rows.at(1).toObject().value("cleaning-overdue").toBool());
    EXPECT_FALSE(rows.at(2).toObject().value("answered").toBool());
    EXPECT_TRUE(rows.at(2).toObject().value("reason").toString().startsWith("refused"));

    // Trimming takes off a closing line break, which split() would otherwise turn into a fifth,
    // empty line.
    const QList<QByteArray> lines = inventoryCsv(results).trimmed().split('\n');
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines.at(0),
        "address,model,serial,version,cards,printhead-cards,cards-since-cleaning,cleaning-overdue,error,"
        "reason");
    // The two commas at the end leave both error and reason empty.
    EXPECT_EQ(lines.at(1),
        QByteArray::fromStdString(fleet.address(1) + ",KV718 Duplex,SERIAL1,4.2.17,18342,6120,412,true,,"));
    // Nine commas: the eight columns from model to error stay empty and the reason lands in the
    // tenth.
    EXPECT_TRUE(lines.at(3).startsWith(QByteArray::fromStdString(fleet.address(8) + ",,,,,,,,,refused")));
}

TEST_F(MixedFleetTest, CancelledSearchStartsNoFurtherAddress)
{
    std::atomic<bool> cancel { false };
    // With one connection in flight, the first report comes before a second address is begun, so
    // setting cancel there must leave the other nine untried. A wider bound would let several
    // start first.
    const std::vector<ProbeResult> results
        = probeAll(addresses(fleet, 1, 10), identityKeys(), { 1, options.deadlineMs, options.port }, &cancel,
            [&](const ProbeResult&, std::size_t, std::size_t) { cancel = true; });
    EXPECT_TRUE(results.at(0).answered());
    // The untried addresses keep their places in the results, marked NotTried instead of being
    // left out.
    for (std::size_t i = 1; i < results.size(); ++i)
        EXPECT_EQ(int(results[i].outcome), int(ProbeOutcome::NotTried)) << results[i].address;
    // Index 1 is host 2, the next in line: it saw no request at all, so the outcome is not just a
    // label.
    EXPECT_EQ(fleet.at(1).requests().size(), 0u);
}

// 20 printers and 5 silent addresses in a /24: the search takes about one
// deadline, however many addresses there are, and the connections at the
// printers never outnumber the bound.
struct BlockCase {
    const char* name;
    unsigned inFlight;
};

// A new fleet is built for each bound, so the peak read from its gauge belongs to that one search.
class BlockSearchTest : public testing::TestWithParam<BlockCase> {
protected:
    static std::vector<int> hosts()
    {
        std::vector<int> all;
        for (int host = 1; host <= 25; ++host)
            all.push_back(host * 10 - 7); // spread over the block: 3, 13, ..., 243
        return all;
    }
    LoopbackFleet fleet { hosts() };
};

TEST_P(BlockSearchTest, EndsWithinTheDeadlineAndTheBound)
{
    if (!fleet.started())
        GTEST_SKIP() << "no loopback block free: " << fleet.error();
    // The silent ones come first, so that they hold their connections together.
    for (std::size_t i = 0; i < 5; ++i)
        fleet.at(i).injectFault(Fault::NoReply, -1);
    // The deadline of 1500 ms feeds the time limit worked out at the end of the test.
    const ScanOptions options { GetParam().inFlight, 1500, 9100 };
    const auto block = parseAddressRange(QString::fromStdString(fleet.block()));
    // A /24 without its network and broadcast addresses.
    ASSERT_EQ(block.request.size(), 254u);

    const auto start = std::chrono::steady_clock::now();
    const std::vector<ProbeResult> results = probeAll(block.request, identityKeys(), options);
    const auto took = std::chrono::steady_clock::now() - start;

    std::size_t answered = 0, silent = 0, refused = 0;
    for (const ProbeResult& result : results) {
        // Adding a comparison counts 1 when it holds and 0 otherwise.
        answered += result.outcome == ProbeOutcome::Answered;
        silent += result.outcome == ProbeOutcome::NoAnswer;
        refused += result.outcome == ProbeOutcome::Refused;
    }
    EXPECT_EQ(answered, 20u);
    EXPECT_EQ(silent, 5u);
    // The block's 254 addresses less the 25 with a simulator.
    EXPECT_EQ(refused, 229u);
    EXPECT_LE(fleet.peakConnections(), int(options.inFlight));
    // Five silent printers can fill three slots but not 64, so the peak is known exactly just for
    // the tight bound; for the wide one it depends on timing.
    if (options.inFlight <= 5) {
        EXPECT_EQ(fleet.peakConnections(), int(options.inFlight)); // the silent ones fill every slot at once
    }
    // Silent addresses take one deadline each, spread over the slots; a
    // generous margin for a machine shared with other builds.
    const auto rounds = (5 + options.inFlight - 1) / options.inFlight;
    EXPECT_LT(took, std::chrono::milliseconds(rounds * options.deadlineMs + 3000))
        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
}

INSTANTIATE_TEST_SUITE_P(Bounds, BlockSearchTest,
    testing::Values(BlockCase { "DefaultBound", 64 }, BlockCase { "TightBound", 3 }),
    [](const testing::TestParamInfo<BlockCase>& info) { return info.param.name; });

// An address the network cannot reach says why in the system's words, the
// same on every platform (Windows' C runtime knows none of the socket errors).
TEST(UnreachableAddressTest, SaysWhyInTheSystemsWords)
{
    const struct {
        int error;
        const char* reason;
    } cases[] = {
        { EHOSTUNREACH, "could not be reached: No route to host" },
        { ENETUNREACH, "could not be reached: Network is unreachable" },
        { EADDRNOTAVAIL, "could not be reached: Cannot assign requested address" },
    };
    // The results are filled in by hand, so the wording is checked without needing a network that
    // fails in the right way.
    for (const auto& unreachable : cases) {
        ProbeResult result;
        result.outcome = ProbeOutcome::Unreachable;
        result.openError = unreachable.error;
        EXPECT_EQ(describeOutcome(result).toStdString(), unreachable.reason);
    }
}

} // namespace
