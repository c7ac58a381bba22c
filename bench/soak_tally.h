// What a soak counts and prints: how each step ended, the faults the printer
// fired, every exchange against its bound, and the process's memory.
#pragma once

#include "soak_relay.h"
#include "soak_session.h"

#include <printersim/simulator.h>

#include <array>
#include <chrono>
#include <map>
#include <ostream>
#include <string>
#include <vector>

// What the caller chose to wait for an exchange's reply: the reply wait of
// the command (the settings wait the step asked, for a settings read or
// write) and the exchange's bytes at the library's floor rate of 128 KiB/s.
// A card job has no reply: its wait is the write's, 30 s.
std::chrono::milliseconds replyWait(const TimedExchange& exchange, unsigned settingsWaitMs);
// The library's bound on a whole exchange: the first byte of the reply, its
// text and its payload may each take the reply wait (the payload its bytes at
// the floor rate on top), so a printer that sends a little now and then
// holds the caller three waits at most.
std::chrono::milliseconds exchangeBound(const TimedExchange& exchange, unsigned settingsWaitMs);

class SoakTally {
public:
    void addStep(const StepResult& result);
    void addExchanges(const std::vector<TimedExchange>& exchanges);
    void addFaults(const std::vector<printersim::FiredFault>& faults);

    // Outcomes per step, each step with its longest time.
    void printOutcomes(std::ostream& out) const;
    void printFaults(std::ostream& out) const;
    // The exchanges, the longest against its bound, and those past it.
    void printExchanges(std::ostream& out) const;

    long long faultCount() const;
    long long stepsWith(StepOutcome outcome) const;
    long long steps() const;
    long long exchangeCount() const { return exchanges; }
    // The largest ratio of an exchange's time to its bound; 0 before any.
    double worstRatio() const { return worstBound; }
    // ... and to its reply wait.
    double worstWaitRatio() const { return slowest.empty() ? 0 : slowest.front().ratio; }
    // Exchanges that took longer than their bound plus `margin` (0.1: 10 %).
    long long pastBound(double margin) const;
    // Exchanges that took longer than their reply wait plus `margin`.
    long long pastWait(double margin) const;
    // Every step that was asked and did not end ok, as "step: outcome xN" lines
    // (a step skipped because it was not needed is no failure).
    std::vector<std::string> failures() const;

private:
    struct Worst {
        double ratio = 0; // to the reply wait
        TimedExchange exchange;
        std::chrono::milliseconds wait {};
        std::chrono::milliseconds bound {};
    };

    std::map<int, std::array<long long, StepOutcomeCount>> outcomes;
    std::map<int, std::chrono::steady_clock::duration> longestStep;
    std::map<int, unsigned> settingsWait; // per step, as it last asked
    std::map<printersim::Fault, long long> faults;
    std::vector<double> waitRatios; // every exchange's, for the counts past a margin
    std::vector<double> boundRatios;
    long long exchanges = 0;
    double worstBound = 0;
    std::vector<Worst> slowest; // the five highest ratios to the reply wait
};

// The process's resident memory in KiB: the peak so far (VmHWM) and now (VmRSS).
struct ResidentMemory {
    long long peakKiB = 0;
    long long nowKiB = 0;
};
ResidentMemory residentMemory();
