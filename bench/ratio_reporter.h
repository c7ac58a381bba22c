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
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                realTimes[run.benchmark_name()] = run.GetAdjustedRealTime();
                cpuTimes[run.benchmark_name()] = run.GetAdjustedCPUTime();
            }
    }

    // Prints measured / reference in wall time; says so when either did not run.
    void printRatio(const std::string& measured, const std::string& reference) const
    {
        print("ratio", realTimes, measured, reference);
    }

    // measured / (reference x scale) in wall time: against a floor worked
    // out from the reference, such as one exchange times the rounds needed.
    void printScaledRatio(const std::string& measured, const std::string& reference, double scale) const
    {
        const auto m = realTimes.find(measured);
        const auto r = realTimes.find(reference);
        if (m == realTimes.end() || r == realTimes.end() || r->second <= 0) {
            std::printf("ratio %s / (%s x %.2f): not measured\n", measured.c_str(), reference.c_str(), scale);
            return;
        }
        std::printf("ratio %s / (%s x %.2f) = %.2f\n", measured.c_str(), reference.c_str(), scale,
            m->second / (r->second * scale));
    }

    // The same in the CPU time of the benchmark's own thread: the library's
    // work, without a peer on another thread.
    void printCpuRatio(const std::string& measured, const std::string& reference) const
    {
        print("CPU ratio", cpuTimes, measured, reference);
    }

private:
    static void print(const char* what, const std::map<std::string, double>& times,
        const std::string& measured, const std::string& reference)
    {
        const auto m = times.find(measured);
        const auto r = times.find(reference);
        if (m == times.end() || r == times.end() || r->second <= 0) {
            std::printf("%s %s / %s: not measured\n", what, measured.c_str(), reference.c_str());
            return;
        }
        std::printf("%s %s / %s = %.2f\n", what, measured.c_str(), reference.c_str(), m->second / r->second);
    }

    std::map<std::string, double> realTimes;
    std::map<std::string, double> cpuTimes;
};
