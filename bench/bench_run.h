#pragma once
// The end of every benchmark's main: run what the command line asks for.
#include <benchmark/benchmark.h>

namespace kbench {

// Runs the executable's benchmarks once its application object exists.
inline int RunBenchmarks(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace kbench
