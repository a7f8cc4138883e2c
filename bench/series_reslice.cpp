// The series' reslice members on a 512 x 512 x 400 16-bit series: an orthogonal drag step (quick)
// and the step at its release (full) through SetOrthoMpr, with the frame records, the two workers,
// the reslice records and their bitmaps; and the first SetOrthoMpr on a series decoded on demand,
// which decodes the whole stack on the calling thread first. KELVANE_BENCH_TINY=1: 16 small files.

#include "bench/bench_support.h"
#include "dicom/dicom_dir.h"
#include "framework/hooks.h"
#include "imaging/image_buffer.h"
#include "volume/dicom_series.h"
#include "volume/series_frame.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

bool Tiny() { return kbench::BenchTiny(); }
int Side() { return Tiny() ? 32 : 512; }
int Depth() { return Tiny() ? 16 : 400; }

using kbench::App;

// Frame records made in memory (no files: slice ratio 1).
MCDicomSeries& MemorySeries()
{
    static MCDicomSeries* series = [] {
        auto* s = new MCDicomSeries;
        const int n = Side();
        kbench::FillMemorySeries(*s, n, Depth());
        return s;
    }();
    return *series;
}

void OrthoStep(benchmark::State& state, bool quick)
{
    App();
    MCDicomSeries& s = MemorySeries();
    int step = 0;
    for (auto _ : state) {
        s.SetOrthoMpr(Side() / 2 + step % 7, Side() / 2, 30, 0, 0, quick);
        ++step;
        benchmark::DoNotOptimize(s.m_pResliceFrames[1].get());
    }
}
void BM_SeriesOrthoQuickStep(benchmark::State& state) { OrthoStep(state, true); }
void BM_SeriesOrthoFullStep(benchmark::State& state) { OrthoStep(state, false); }
BENCHMARK(BM_SeriesOrthoQuickStep)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SeriesOrthoFullStep)->Unit(benchmark::kMillisecond)->UseRealTime();

kbench::SyntheticSeries& Files()
{
    static kbench::SyntheticSeries files(Depth(), Side(), Side());
    return files;
}

void FillTree(CDicomDir& tree) { kbench::FillSeriesTree(tree, Files()); }

// The first orthogonal build after the frames were released: every frame decoded once.
void BM_SeriesOrthoFirstOnDemand(benchmark::State& state)
{
    App();
    fw::hooks().messageBox = [](const QString&, fw::Icon, int) { return 1; };
    Files();
    MCDicomSeries series;
    series.SetAvailableMemoryProvider([] { return 0.0; });
    FillTree(series.m_StudyTree);
    if (!series.LoadFiles(0, 0, 0) || !series.m_bOnDemand) {
        state.SkipWithError("the series did not load on demand");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        for (const auto& f : series.m_Frames)
            f->Release();
        state.ResumeTiming();
        series.SetOrthoMpr(Side() / 2, Side() / 2, 0, 0, 0, false);
        benchmark::DoNotOptimize(series.m_pResliceFrames[0].get());
    }
}
BENCHMARK(BM_SeriesOrthoFirstOnDemand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

KBENCH_MAIN();
