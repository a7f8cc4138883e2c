// The benchmarks' shared runner: a benchmark that could not measure (SkipWithError) fails the
// program, which is all CI's benchmark step reads. Each run is a child process of its own, as a
// benchmark program is.
#include "bench/bench_run.h"

#include <benchmark/benchmark.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

void Measures(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(state.iterations());
}

void CannotMeasure(benchmark::State& state)
{
    state.SkipWithError("no panes to draw");
    for (auto _ : state) {}
}

BENCHMARK(Measures);
BENCHMARK(CannotMeasure);

// Runs the runner on `args` and ends the process with its status; the report goes to stderr, where
// the death test reads it.
[[noreturn]] void RunAndExit(std::vector<std::string> args)
{
    args.insert(args.begin(), {"bench_runner", "--benchmark_min_time=0", "--benchmark_color=false"});
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::cout.rdbuf(std::cerr.rdbuf());
    std::exit(kbench::RunBenchmarks(int(argv.size()) - 1, argv.data()));
}

TEST(BenchRunner, ExitStatusTellsWhetherEveryBenchmarkMeasured)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* report;  // a regular expression the report matches
    };
    const Case cases[] = {
        {{"--benchmark_filter=^Measures$"}, 0, "Measures"},
        {{"--benchmark_filter=^CannotMeasure$"}, 1, "ERROR OCCURRED: 'no panes to draw'"},
        // One failure among clean runs still fails the program; the clean one is still reported.
        {{}, 1, "Measures.*CannotMeasure"},
        {{"--benchmark_filter=^CannotMeasure$", "--benchmark_format=json"}, 1, "\"error_occurred\": true"},
        {{"--benchmark_filter=^Measures$", "--benchmark_format=json"}, 0, "\"name\": \"Measures\""},
        {{"--no_such_flag"}, 1, "unrecognized command-line flag"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        EXPECT_EXIT(RunAndExit(c.args), testing::ExitedWithCode(c.status), c.report);
    }
}

}  // namespace
