/*
 * Gathers the results of many sessions and prints them: step outcomes, injected faults, and relay
 * timings set against the time each command may take. addStep stores the settings wait of a step
 * and addExchanges looks it up, so a session's steps have to be added before its exchanges. Each
 * exchange becomes two ratios, against its reply wait and against a longer bound, which are kept
 * so that any margin can be counted afterwards. A separate function reads the memory use of the
 * running process.
 */
#include "soak_tally.h"

#include <printersim/fault_injector.h>

#include <algorithm>
#include <fstream>
#include <iomanip>
#include <sstream>

using std::chrono::milliseconds;

namespace {

// The library's reply waits of the commands a session sends (the settings
// commands take theirs from the caller).
constexpr unsigned DefaultReplyWaitMs = 7000;
// A card job gets no reply, so this limits how long the request may take to go through.
constexpr unsigned CardJobWriteMs = 30000;
// The slowest transfer rate allowed for: 131072 bytes add one second to a wait.
constexpr unsigned long long FloorBytesPerSecond = 128 * 1024;

unsigned replyWaitMs(const std::string& command, unsigned settingsWaitMs)
{
    static const std::map<std::string, unsigned> waits = {
        { "error-clear", 12000 },
        { "card-move", 40000 },
        { "wait-for-printer", 100000 },
        { "calibrate-dye-ctrl", 12000 },
        { "mag-read", 40000 },
        { "get-report", 20000 },
        { "card", CardJobWriteMs },
    };
    // The settings commands are handled before the table because their wait varies by step. A wait
    // of 0 stands for the library's own.
    if (command == "get" || command == "set")
        return settingsWaitMs != 0 ? settingsWaitMs : DefaultReplyWaitMs;
    const auto found = waits.find(command);
    return found != waits.end() ? found->second : DefaultReplyWaitMs;
}

double seconds(std::chrono::steady_clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

std::string stepName(int step)
{
    // The sign is tested before the cast, since -1, the tag before any step is set, would turn
    // into a huge index.
    return step >= 0 && std::size_t(step) < stepNames().size() ? stepNames()[std::size_t(step)]
                                                               : "(between steps)";
}

} // namespace

milliseconds replyWait(const TimedExchange& exchange, unsigned settingsWaitMs)
{
    // Bytes of both directions count, and the division rounds up. A "get" with 200 bytes out and
    // 1000 back at the default wait gets 1200000 / 131072 = 9.2, so 10 ms, and 7010 ms in all.
    const unsigned long long bytes = exchange.requestBytes + exchange.replyBytes;
    return milliseconds(replyWaitMs(exchange.command, settingsWaitMs))
        + milliseconds((bytes * 1000 + FloorBytesPerSecond - 1) / FloorBytesPerSecond);
}

milliseconds exchangeBound(const TimedExchange& exchange, unsigned settingsWaitMs)
{
    // Three times the command's wait, but the transfer allowance only once: the 7010 ms example is
    // bounded by 7010 + 14000 = 21010 ms.
    return replyWait(exchange, settingsWaitMs)
        + 2 * milliseconds(replyWaitMs(exchange.command, settingsWaitMs));
}

void SoakTally::addStep(const StepResult& result)
{
    auto& counts = outcomes[result.step];
    ++counts[std::size_t(result.outcome)];
    longestStep[result.step] = std::max(longestStep[result.step], result.took);
    // The latest wait replaces the earlier one, so exchanges should be added before the same step
    // is reported again with another wait.
    settingsWait[result.step] = result.settingsWaitMs;
}

void SoakTally::addExchanges(const std::vector<TimedExchange>& taken)
{
    for (const TimedExchange& exchange : taken) {
        const auto asked = settingsWait.find(exchange.step);
        // A step that was not reported falls back to 0, the library's wait.
        const unsigned settingsWaitMs = asked != settingsWait.end() ? asked->second : 0;
        const milliseconds wait = replyWait(exchange, settingsWaitMs);
        const milliseconds bound = exchangeBound(exchange, settingsWaitMs);
        // The wait cannot be 0, since a settings wait of 0 is replaced by the default and the
        // table holds no zero.
        const double ratio = seconds(exchange.took) / seconds(wait);
        waitRatios.push_back(ratio);
        boundRatios.push_back(seconds(exchange.took) / seconds(bound));
        worstBound = std::max(worstBound, boundRatios.back());
        ++exchanges;
        // Keeps the five highest ratios: the new entry goes in, the list is sorted downwards, and
        // a sixth falls off the end.
        slowest.push_back({ ratio, exchange, wait, bound });
        std::sort(
            slowest.begin(), slowest.end(), [](const Worst& a, const Worst& b) { return a.ratio > b.ratio; });
        if (slowest.size() > 5)
            slowest.pop_back();
    }
}

void SoakTally::addFaults(const std::vector<printersim::FiredFault>& fired)
{
    for (const printersim::FiredFault& fault : fired)
        ++faults[fault.fault];
}

long long SoakTally::faultCount() const
{
    long long total = 0;
    for (const auto& entry : faults)
        total += entry.second;
    return total;
}

long long SoakTally::stepsWith(StepOutcome outcome) const
{
    long long total = 0;
    for (const auto& entry : outcomes)
        total += entry.second[std::size_t(outcome)];
    return total;
}

long long SoakTally::steps() const
{
    // Skipped and unsent steps are included, so this can exceed the number of requests asked.
    long long total = 0;
    for (const auto& entry : outcomes)
        for (const long long count : entry.second)
            total += count;
    return total;
}

long long SoakTally::pastBound(double margin) const
{
    // The margin is a fraction of the bound. With a bound of 21010 ms, 22 s gives 1.05, which is
    // past it at margin 0 but not at 0.1.
    return std::count_if(
        boundRatios.begin(), boundRatios.end(), [margin](double ratio) { return ratio > 1.0 + margin; });
}

long long SoakTally::pastWait(double margin) const
{
    return std::count_if(
        waitRatios.begin(), waitRatios.end(), [margin](double ratio) { return ratio > 1.0 + margin; });
}

std::vector<std::string> SoakTally::failures() const
{
    std::vector<std::string> lines;
    // One line for each step and kind of failure, such as "read setup: no values x3". Skipped
    // steps are left out, as an earlier failure caused them.
    for (const auto& [step, counts] : outcomes)
        for (int outcome = 0; outcome < StepOutcomeCount; ++outcome)
            if (outcome != int(StepOutcome::Ok) && outcome != int(StepOutcome::Skipped)
                && counts[std::size_t(outcome)] > 0)
                lines.push_back(stepName(step) + ": " + outcomeName(StepOutcome(outcome)) + " x"
                    + std::to_string(counts[std::size_t(outcome)]));
    return lines;
}

void SoakTally::printOutcomes(std::ostream& out) const
{
    out << std::left << std::setw(22) << "  step";
    // Columns are as wide as the outcome's name plus two. The rows below use the same formula,
    // which keeps the numbers under their headings.
    for (int outcome = 0; outcome < StepOutcomeCount; ++outcome)
        out << std::right << std::setw(int(std::string(outcomeName(StepOutcome(outcome))).size()) + 2)
            << outcomeName(StepOutcome(outcome));
    out << "  longest\n";
    for (const auto& [step, counts] : outcomes) {
        // Two spaces and 20 characters match the 22 of the heading; "connect: limits read" fills
        // them exactly.
        out << "  " << std::left << std::setw(20) << stepName(step);
        for (int outcome = 0; outcome < StepOutcomeCount; ++outcome) {
            const long long count = counts[std::size_t(outcome)];
            out << std::right << std::setw(int(std::string(outcomeName(StepOutcome(outcome))).size()) + 2);
            if (count == 0)
                out << ".";
            else
                out << count;
        }
        // at() finds an entry because addStep fills both maps for the same step.
        out << "  " << std::fixed << std::setprecision(1) << seconds(longestStep.at(step)) << " s\n";
    }
}

void SoakTally::printFaults(std::ostream& out) const
{
    for (const auto& [fault, count] : faults)
        out << "  " << std::left << std::setw(22) << printersim::faultName(fault) << std::right << count
            << "\n";
}

void SoakTally::printExchanges(std::ostream& out) const
{
    // The entries are already sorted, worst ratio first.
    out << "  " << exchanges << " exchanges timed at the relay; the longest against their reply wait:\n";
    for (const Worst& entry : slowest)
        out << "    " << std::fixed << std::setprecision(2) << entry.ratio << "  "
            << (entry.exchange.command.empty() ? "(request cut short)" : entry.exchange.command) << " in \""
            << stepName(entry.exchange.step) << "\": " << seconds(entry.exchange.took) << " s, wait "
            << std::setprecision(1) << double(entry.wait.count()) / 1000 << " s, bound "
            << double(entry.bound.count()) / 1000 << " s (" << entry.exchange.requestBytes << " bytes out, "
            << entry.exchange.replyBytes << " back)\n";
    out << "  past the reply wait: " << pastWait(0.0) << ", past it + 10 %: " << pastWait(0.1)
        << "; past the bound: " << pastBound(0.0) << ", past it + 10 %: " << pastBound(0.1) << "\n";
}

ResidentMemory residentMemory()
{
    ResidentMemory memory;
    std::ifstream status("/proc/self/status");
    std::string line;
    // Lines look like "VmRSS: 1234 kB". On lines whose second field is not a number the extraction
    // fails, which does no harm because only the two names below are used. If the file cannot be
    // opened, the loop does not run and the struct keeps its initial values.
    while (std::getline(status, line)) {
        std::istringstream fields(line);
        std::string name;
        long long kib = 0;
        fields >> name >> kib;
        // VmHWM is the highest resident size so far, VmRSS the current one.
        if (name == "VmHWM:")
            memory.peakKiB = kib;
        else if (name == "VmRSS:")
            memory.nowKiB = kib;
    }
    return memory;
}
