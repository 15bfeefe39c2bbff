#pragma once
// A console reporter that, after the run, prints each benchmark's real time as a ratio to a
// baseline measured in the same run (machines here are noisy; only ratios compare).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter(std::string baseline, std::vector<std::string> measured)
        : baseline_(std::move(baseline)), measured_(std::move(measured))
    {
    }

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
        const auto base = times_.find(baseline_);
        if (base == times_.end() || base->second <= 0)
            return;
        for (const std::string& name : measured_)
            if (const auto it = times_.find(name); it != times_.end())
                std::printf("%s / %s = %.2f\n", name.c_str(), baseline_.c_str(), it->second / base->second);
    }

private:
    std::string baseline_;
    std::vector<std::string> measured_;
    std::map<std::string, double> times_;
    std::map<std::string, double> medians_;
};

// Runs the benchmarks with the reporter and prints the ratios after them.
inline int run_with_ratios(int argc, char** argv, std::string baseline, std::vector<std::string> measured)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(std::move(baseline), std::move(measured));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios();
    benchmark::Shutdown();
    return 0;
}
