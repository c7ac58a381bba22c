// Console output plus the times of every run by name, so that a benchmark
// program can print how a measurement compares with its reference from the
// same run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                realTimes[run.benchmark_name()] = run.GetAdjustedRealTime();
    }

    // Prints measured / reference; says so when either did not run.
    void printRatio(const std::string& measured, const std::string& reference) const
    {
        const auto m = realTimes.find(measured);
        const auto r = realTimes.find(reference);
        if (m == realTimes.end() || r == realTimes.end() || r->second <= 0) {
            std::printf("ratio %s / %s: not measured\n", measured.c_str(), reference.c_str());
            return;
        }
        std::printf("ratio %s / %s = %.2f\n", measured.c_str(), reference.c_str(), m->second / r->second);
    }

private:
    std::map<std::string, double> realTimes;
};
