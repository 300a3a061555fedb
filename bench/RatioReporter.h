#pragma once

// A console reporter that remembers each run's nanoseconds per sample (from its items_per_second
// counter) so that a benchmark program can print ratios against a reference measured in the same
// run, after the usual table:
//
//     RatioReporter reporter;
//     benchmark::RunSpecifiedBenchmarks(&reporter);
//     reporter.printRatio("BM_FirFilter/64", "BM_FftOverlapAdd", "cost of zero latency");
//     reporter.printCounterRatio("BM_Automated/64", "BM_Steady/64", "worst_cpu_of_budget", "automation");

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace quen::bench
{
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            if (const auto it = run.counters.find("items_per_second"); it != run.counters.end() && it->second.value > 0.0)
                nsPerSample[run.benchmark_name()] = 1e9 / it->second.value;
            for (const auto& [counter, value] : run.counters)
                counters[run.benchmark_name()][counter] = value.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Prints name's and reference's cost per sample and their ratio (of their medians when the
    // runs were repeated); nothing when either is missing.
    void printRatio(const std::string& name, const std::string& reference, const char* meaning) const
    {
        const auto a = find(name), b = find(reference);
        if (a != nsPerSample.end() && b != nsPerSample.end())
            std::printf("%-34s %7.2f ns/sample, %-30s %7.2f ns/sample: ratio %5.2f (%s)\n", name.c_str(), a->second,
                        reference.c_str(), b->second, a->second / b->second, meaning);
    }

    // Prints one counter of name's run and of reference's and their ratio; nothing when missing.
    void printCounterRatio(const std::string& name, const std::string& reference, const std::string& counter,
                           const char* meaning) const
    {
        const auto a = counters.find(name), b = counters.find(reference);
        if (a == counters.end() || b == counters.end())
            return;
        const auto x = a->second.find(counter), y = b->second.find(counter);
        if (x != a->second.end() && y != b->second.end() && y->second != 0.0)
            std::printf("%-34s %s %7.3f, %-30s %7.3f: ratio %5.2f (%s)\n", name.c_str(), counter.c_str(), x->second,
                        reference.c_str(), y->second, x->second / y->second, meaning);
    }

private:
    std::map<std::string, double>::const_iterator find(const std::string& name) const
    {
        const auto median = nsPerSample.find(name + "_median");
        return median != nsPerSample.end() ? median : nsPerSample.find(name);
    }

    std::map<std::string, double> nsPerSample;
    std::map<std::string, std::map<std::string, double>> counters;
};
} // namespace quen::bench
