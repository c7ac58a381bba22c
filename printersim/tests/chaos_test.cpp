// The printer that misbehaves at random: a seed fires the same faults over
// the same requests, on the generator's own and through a running printer,
// whose journal names each fault with the request it hit; every kind of fault
// turns up; rate 0 fires none and other rates fire their share; the command
// line's SEED[:RATE] is read or refused with the reason.
#include "chaos.h"
#include "fault_injector.h"
#include "sim_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>
#include <vector>

namespace printersim {

bool operator==(const FiredFault& a, const FiredFault& b)
{
    return a.request == b.request && a.command == b.command && a.fault == b.fault;
}

void PrintTo(const FiredFault& fired, std::ostream* out)
{
    *out << "request " << fired.request << " (" << fired.command << "): " << faultName(fired.fault);
}

void PrintTo(Fault fault, std::ostream* out)
{
    *out << faultName(fault);
}

namespace test {
namespace {

// A request sequence in which every third request carries a payload.
bool hasPayload(int request)
{
    return request % 3 == 2;
}

std::vector<Fault> drawMany(const ChaosSettings& settings, int requests)
{
    Chaos chaos(settings);
    std::vector<Fault> faults;
    for (int i = 0; i < requests; ++i)
        faults.push_back(chaos.draw(hasPayload(i)));
    return faults;
}

struct SeedCase {
    std::uint32_t seed;
    double rate;
};

class SameSeed : public ::testing::TestWithParam<SeedCase> { };

TEST_P(SameSeed, DrawsTheSameFaultsOverTheSameRequests)
{
    const ChaosSettings settings { GetParam().seed, GetParam().rate };
    const std::vector<Fault> first = drawMany(settings, 3000);
    EXPECT_EQ(first, drawMany(settings, 3000));
    // ... and another seed does not.
    EXPECT_NE(first, drawMany({ settings.seed + 1, settings.rate }, 3000));
}

INSTANTIATE_TEST_SUITE_P(Seeds, SameSeed,
    ::testing::Values(
        SeedCase { 0, 0.2 }, SeedCase { 7, 0.3 }, SeedCase { 4294967294u, 0.05 }, SeedCase { 123456, 1.0 }));

// The numbers mt19937 gives for a seed are fixed by the standard; the choices
// made from them are this simulator's own. A run recorded with seed 7 at rate
// 0.3 (say, a tool command that failed against "printersim --chaos 7:0.3")
// must fire the same faults when replayed with a later build or on another
// platform, so a change to the generator or to the mapping shows here.
TEST(ChaosReplay, FiresWhatARecordedRunFired)
{
    const std::map<int, Fault> recorded = {
        { 1, Fault::OtherReply },
        { 11, Fault::Trickle },
        { 12, Fault::OversizePayload },
        { 14, Fault::TrickleInText },
        { 23, Fault::GarbageBeforeReply },
        { 24, Fault::Trickle },
        { 27, Fault::DropInPayload },
        { 31, Fault::ErrorRecord },
        { 34, Fault::DropInPayload },
        { 36, Fault::OversizePayload },
    };
    Chaos chaos({ 7, 0.3 });
    std::map<int, Fault> fired;
    for (int request = 1; request <= 40; ++request)
        if (const Fault fault = chaos.draw(hasPayload(request)); fault != Fault::None)
            fired[request] = fault;
    EXPECT_EQ(fired, recorded);
}

struct CoverageCase {
    std::uint32_t seed;
    double rate;
    int requests;
};

class EveryKind : public ::testing::TestWithParam<CoverageCase> { };

TEST_P(EveryKind, TurnsUpAndResetOnPayloadOnlyWithAPayload)
{
    const CoverageCase c = GetParam();
    const std::vector<Fault> faults = drawMany({ c.seed, c.rate }, c.requests);
    std::map<Fault, int> seen;
    for (int i = 0; i < c.requests; ++i) {
        ++seen[faults[std::size_t(i)]];
        if (faults[std::size_t(i)] == Fault::ResetOnPayload) {
            EXPECT_TRUE(hasPayload(i)) << "request " << i << " has no payload to break off";
        }
    }
    for (const Fault kind : Chaos::kinds())
        EXPECT_GT(seen[kind], 0) << faultName(kind) << " never fired in " << c.requests << " requests";
}

INSTANTIATE_TEST_SUITE_P(Seeds, EveryKind,
    ::testing::Values(
        CoverageCase { 7, 0.3, 4000 }, CoverageCase { 1, 0.2, 6000 }, CoverageCase { 99, 1.0, 1000 }));

TEST(ChaosKinds, AreTheInjectableFaultsEachOnce)
{
    std::map<Fault, int> count;
    for (const Fault kind : Chaos::kinds()) {
        ++count[kind];
        Fault named = Fault::None;
        EXPECT_TRUE(faultFromName(faultName(kind), named)) << faultName(kind);
        EXPECT_EQ(named, kind);
    }
    EXPECT_EQ(count.count(Fault::None), 0u);
    for (const auto& [kind, times] : count)
        EXPECT_EQ(times, 1) << faultName(kind);
    // Every fault of the enumeration, None aside.
    EXPECT_EQ(count.size(), static_cast<std::size_t>(Fault::NoiseBurst));
}

struct RateCase {
    double rate;
    double lowest; // share of requests that fire a fault, at least
    double highest; // ... at most
};

class Rate : public ::testing::TestWithParam<RateCase> { };

TEST_P(Rate, FiresItsShareOfTheRequests)
{
    constexpr int Requests = 20000;
    const RateCase c = GetParam();
    for (const std::uint32_t seed : { 1u, 7u, 2024u }) {
        int fired = 0;
        for (const Fault fault : drawMany({ seed, c.rate }, Requests))
            fired += fault != Fault::None;
        const double share = double(fired) / Requests;
        EXPECT_GE(share, c.lowest) << "seed " << seed;
        EXPECT_LE(share, c.highest) << "seed " << seed;
    }
}

// Bounds well outside what chance gives over 20000 requests (a few tenths of
// a percent), well inside what a wrong threshold would.
INSTANTIATE_TEST_SUITE_P(Rates, Rate,
    ::testing::Values(RateCase { 0.0, 0.0, 0.0 }, RateCase { 0.2, 0.185, 0.215 },
        RateCase { 0.5, 0.48, 0.52 }, RateCase { 1.0, 1.0, 1.0 }));

struct ParseCase {
    const char* text;
    bool accepted;
    std::uint32_t seed;
    double rate;
    const char* named; // for a refusal: the part of the text the reason quotes
};

class ChaosOption : public ::testing::TestWithParam<ParseCase> { };

TEST_P(ChaosOption, IsReadOrRefusedWithTheReason)
{
    const ParseCase c = GetParam();
    ChaosSettings settings { 555, 0.9 };
    std::string problem;
    ASSERT_EQ(parseChaos(c.text, settings, &problem), c.accepted) << problem;
    if (c.accepted) {
        EXPECT_EQ(settings.seed, c.seed);
        EXPECT_DOUBLE_EQ(settings.rate, c.rate);
        EXPECT_EQ(problem, "");
    } else {
        EXPECT_NE(problem.find(c.named), std::string::npos) << problem;
        EXPECT_EQ(settings.seed, 555u) << "a refused text leaves the settings alone";
        EXPECT_DOUBLE_EQ(settings.rate, 0.9);
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, ChaosOption,
    ::testing::Values(ParseCase { "7", true, 7, 0.2, "" }, ParseCase { "7:0.3", true, 7, 0.3, "" },
        ParseCase { "0:0", true, 0, 0.0, "" }, ParseCase { "4294967295:1", true, 4294967295u, 1.0, "" },
        ParseCase { "12:.5", true, 12, 0.5, "" }, ParseCase { "12:1.0", true, 12, 1.0, "" },
        ParseCase { "", false, 0, 0, "a seed is needed" },
        ParseCase { ":0.3", false, 0, 0, "a seed is needed" },
        ParseCase { "seven", false, 0, 0, "\"seven\"" }, ParseCase { "-7", false, 0, 0, "\"-7\"" },
        ParseCase { "+7", false, 0, 0, "\"+7\"" }, ParseCase { " 7", false, 0, 0, "\" 7\"" },
        ParseCase { "0x10", false, 0, 0, "\"0x10\"" },
        ParseCase { "4294967296", false, 0, 0, "\"4294967296\"" },
        ParseCase { "7:", false, 0, 0, "the rate \"\"" }, ParseCase { "7:abc", false, 0, 0, "\"abc\"" },
        ParseCase { "7:1.5", false, 0, 0, "\"1.5\"" }, ParseCase { "7:-0.1", false, 0, 0, "\"-0.1\"" },
        ParseCase { "7:1e-1", false, 0, 0, "\"1e-1\"" }, ParseCase { "7:nan", false, 0, 0, "\"nan\"" },
        ParseCase { "7:.", false, 0, 0, "\".\"" }, ParseCase { "7:0.3:1", false, 0, 0, "\"0.3:1\"" }));

// Through a running printer: one draw per request in the order the requests
// came, and the journal records each fault with its request, so that the
// same seed over the same requests fires the same faults at the same
// requests again.
class ChaosPrinter : public ::testing::Test {
protected:
    // Sends `count` settings reads, one connection each, and returns the
    // faults the journal names. Each read waits until the printer has taken
    // it, so that the order of the requests is the order they were sent.
    std::vector<FiredFault> run(const ChaosSettings& settings, int count)
    {
        Options options;
        options.chaos = settings;
        // The late reply must not hold the next request's draw: it is
        // drawn when the request is in, not when the reply goes out.
        options.lateReplyDelay = std::chrono::milliseconds(50);
        std::vector<FiredFault> told;
        std::mutex toldMutex;
        options.faultFired = [&](const FiredFault& fired) {
            std::lock_guard<std::mutex> lock(toldMutex);
            told.push_back(fired);
        };
        Simulator simulator(options);
        std::string error;
        EXPECT_TRUE(simulator.start(&error)) << error;
        for (int i = 0; i < count; ++i) {
            Client client(simulator, Transport::Tcp);
            EXPECT_TRUE(client.connected());
            EXPECT_TRUE(client.sendRequest("<get><param id=\"id-model-name\"/></get>"));
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (
                simulator.requests().size() < std::size_t(i + 1) && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            EXPECT_EQ(simulator.requests().size(), std::size_t(i + 1));
        }
        const std::vector<FiredFault> journal = simulator.faultsFired();
        simulator.stop();
        std::lock_guard<std::mutex> lock(toldMutex);
        EXPECT_EQ(told.size(), journal.size()) << "every fault in the journal was told as it fired";
        return journal;
    }
};

TEST_F(ChaosPrinter, FiresTheSameFaultsAtTheSameRequestsAgain)
{
    constexpr int Requests = 40;
    const ChaosSettings settings { 7, 0.3 };
    const std::vector<FiredFault> first = run(settings, Requests);
    EXPECT_EQ(first, run(settings, Requests));

    // The journal's faults are the generator's draws, at the requests that drew them.
    std::vector<FiredFault> drawn;
    Chaos chaos(settings);
    for (int i = 0; i < Requests; ++i)
        if (const Fault fault = chaos.draw(false); fault != Fault::None)
            drawn.push_back({ std::uint64_t(i + 1), "get", fault });
    EXPECT_EQ(first, drawn);
    EXPECT_FALSE(first.empty());
}

TEST_F(ChaosPrinter, AtRateZeroFiresNothing)
{
    EXPECT_TRUE(run({ 7, 0.0 }, 30).empty());
}

} // namespace
} // namespace test
} // namespace printersim
