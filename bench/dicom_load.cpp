// Loading a 400-file series of 512 x 512 16-bit slices: header only (what a folder scan does),
// the whole file in memory, and the full load with the frames cut.
#include "bench/bench_run.h"
#include "bench/synthetic_series.h"
#include "dicom/dicom_header.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <memory>

namespace {

// Built on first use and kept for the process, so all four benchmarks read the same files.
kbench::SyntheticSeries& Series()
{
    static kbench::SyntheticSeries series(400, 512, 512);
    return series;
}

// Path strings are converted before timing.
std::vector<QString> Paths()
{
    std::vector<QString> paths;
    for (const std::string& f : Series().files())
        paths.push_back(QString::fromStdString(f));
    return paths;
}

// The template parameter picks which CDicomHeader load method is timed, so one body serves the
// four registrations below.
template <bool (CDicomHeader::*Load)(const QString&)>
void LoadSeries(benchmark::State& state)
{
    const std::vector<QString> paths = Paths();
    int64_t loaded = 0;
    for (auto _ : state) {
        for (const QString& path : paths) {
            // A new header per file, so no state carries over from the previous load.
            CDicomHeader h;
            loaded += (h.*Load)(path) ? 1 : 0;
            benchmark::DoNotOptimize(h.GetSize());
        }
    }
    // Every file must load on every iteration; one failure marks the run as an error and the
    // program exits 1.
    if (loaded != int64_t(paths.size()) * int64_t(state.iterations()))
        state.SkipWithError("a file failed to load");
    // The file count lets per-file time be read from the per-series time.
    state.counters["files"] = double(paths.size());
}

}  // namespace

BENCHMARK_TEMPLATE(LoadSeries, &CDicomHeader::LoadHeader)
    ->Name("LoadHeader/series")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(LoadSeries, &CDicomHeader::LoadHeaderInMemory)
    ->Name("LoadHeaderInMemory/series")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(LoadSeries, &CDicomHeader::LoadFull)
    ->Name("LoadFull/series")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(LoadSeries, &CDicomHeader::LoadFirstFrameOnly)
    ->Name("LoadFirstFrameOnly/series")
    ->Unit(benchmark::kMillisecond);

KBENCH_MAIN();
