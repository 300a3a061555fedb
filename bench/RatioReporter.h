#pragma once

// A console reporter that remembers each run's nanoseconds per sample (from its items_per_second
// counter) so that a benchmark program can print ratios against a reference measured in the same
// run, after the usual table:
//
//     RatioReporter reporter;
//     benchmark::RunSpecifiedBenchmarks(&reporter);
//     reporter.printRatio("BM_FirFilter/64", "BM_FftOverlapAdd", "cost of zero latency");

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
            if (const auto it = run.counters.find("items_per_second"); it != run.counters.end() && it->second.value > 0.0)
                nsPerSample[run.benchmark_name()] = 1e9 / it->second.value;
        ConsoleReporter::ReportRuns(runs);
    }

    // Prints name's and reference's cost per sample and their ratio; nothing when either is missing.
    void printRatio(const std::string& name, const std::string& reference, const char* meaning) const
    {
        const auto a = nsPerSample.find(name), b = nsPerSample.find(reference);
        if (a != nsPerSample.end() && b != nsPerSample.end())
            std::printf("%-34s %7.2f ns/sample, %-30s %7.2f ns/sample: ratio %5.2f (%s)\n", name.c_str(), a->second,
                        reference.c_str(), b->second, a->second / b->second, meaning);
    }

private:
    std::map<std::string, double> nsPerSample;
};
} // namespace quen::bench
