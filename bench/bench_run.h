#pragma once
// The end of every benchmark's main: run what the command line asks for, and fail the program when
// a benchmark could not measure. Google Benchmark ends a benchmark that calls SkipWithError but
// still exits 0, which would let CI pass a benchmark that measured nothing.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace kbench {

// The display reporter --benchmark_format asks for (the console by default), noting any run that
// reports an error.
class ErrorNotingReporter : public benchmark::BenchmarkReporter {
public:
    ErrorNotingReporter() : m_Display(benchmark::CreateDefaultDisplayReporter()) {}

    bool ReportContext(const Context& context) override { return m_Display->ReportContext(context); }
    void ReportRuns(const std::vector<Run>& report) override
    {
        for (const Run& run : report)
            if (run.error_occurred)
                m_bError = true;
        m_Display->ReportRuns(report);
    }
    void Finalize() override { m_Display->Finalize(); }

    bool ErrorOccurred() const { return m_bError; }

private:
    // Owned by the library, which makes it once for the process.
    benchmark::BenchmarkReporter* m_Display;
    bool m_bError = false;
};

// Runs the executable's benchmarks once its application object exists; 1 when an argument is not
// understood or any benchmark reported an error.
inline int RunBenchmarks(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ErrorNotingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.ErrorOccurred() ? 1 : 0;
}

}  // namespace kbench

// The main of a benchmark that needs nothing made before its benchmarks run.
#define KBENCH_MAIN()                                                                                        \
    int main(int argc, char** argv) { return kbench::RunBenchmarks(argc, argv); }                            \
    int main(int, char**)
