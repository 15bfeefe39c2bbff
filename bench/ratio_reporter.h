#pragma once
// A console reporter that, after the run, prints each benchmark's real time as a ratio to a
// baseline measured in the same run (machines here are noisy; only ratios compare).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Each pair is (measured, baseline).
    using Ratio = std::pair<std::string, std::string>;
    explicit RatioReporter(std::vector<Ratio> ratios) : ratios_(std::move(ratios)) {}

    // Keeps each benchmark's real time, the median when repeated.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const std::string& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Iteration && !medians_.count(name))
                times_[name] = run.GetAdjustedRealTime();
            else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians_[name] = times_[name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void print_ratios() const
    {
        for (const auto& [name, baseline] : ratios_) {
            const auto it = times_.find(name);
            const auto base = times_.find(baseline);
            // A row that failed or was skipped has no time and no ratio.
            if (it != times_.end() && base != times_.end() && base->second > 0 && it->second > 0)
                std::printf("%s / %s = %.2f\n", name.c_str(), baseline.c_str(), it->second / base->second);
        }
    }

private:
    std::vector<Ratio> ratios_;
    std::map<std::string, double> times_;
    std::map<std::string, double> medians_;
};

// Runs the benchmarks with the reporter and prints the ratios after them.
inline int run_with_ratios(int argc, char** argv, std::vector<RatioReporter::Ratio> ratios)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(std::move(ratios));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios();
    benchmark::Shutdown();
    return 0;
}

// The same, each measured benchmark against one baseline.
inline int run_with_ratios(int argc, char** argv, const std::string& baseline, const std::vector<std::string>& measured)
{
    std::vector<RatioReporter::Ratio> ratios;
    for (const std::string& name : measured)
        ratios.emplace_back(name, baseline);
    return run_with_ratios(argc, argv, std::move(ratios));
}
