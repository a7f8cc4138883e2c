// Opening a 400-file series of 512 x 512 16-bit slices: every file loaded with its frames decoded
// (the DICOM library alone), then the whole series load that adds the frame records, the sort and
// the merged header, and the measuring of the steps between the slices. Also one frame's bitmap
// through its window.
#include "bench/bench_support.h"
#include "dicom/dicom_dir.h"
#include "dicom/dicom_file.h"
#include "framework/hooks.h"
#include "imaging/image_buffer.h"
#include "volume/dicom_series.h"
#include "volume/frame_handover.h"
#include "volume/series_frame.h"

#include <QApplication>
#include <QString>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

using kbench::App;

kbench::SyntheticSeries& Series()
{
    static kbench::SyntheticSeries series(400, 512, 512);
    return series;
}

void FillTree(CDicomDir& tree) { kbench::FillSeriesTree(tree, Series()); }

void FileLoad(benchmark::State& state)
{
    Series();  // written before the timing starts
    int64_t loaded = 0;
    for (auto _ : state) {
        for (const std::string& path : Series().files()) {
            CDicomFile file;
            loaded += file.Load(QString::fromStdString(path), true) ? 1 : 0;
            benchmark::DoNotOptimize(file.PeekFrame(0));
        }
    }
    if (loaded != int64_t(Series().files().size()) * int64_t(state.iterations()))
        state.SkipWithError("a file failed to load");
    state.counters["files"] = double(Series().files().size());
}

void SeriesLoadFiles(benchmark::State& state)
{
    App();
    fw::hooks().messageBox = [](const QString&, fw::Icon, int) { return 1; };
    Series();
    MCDicomSeries series;
    series.SetAvailableMemoryProvider([] { return 1.0e12; });
    for (auto _ : state) {
        FillTree(series.m_StudyTree);
        if (!series.LoadFiles(0, 0, 0) || series.GetFrameCount() != Series().files().size())
            state.SkipWithError("the series did not load");
        benchmark::DoNotOptimize(series.m_pMergedHeader.get());
    }
    state.counters["files"] = double(Series().files().size());
}

// The steps between the slices' places, measured once a load has sorted the files, so that the drag
// paths read the spacing rather than work it out.
void SeriesSliceSteps(benchmark::State& state)
{
    App();
    fw::hooks().messageBox = [](const QString&, fw::Icon, int) { return 1; };
    Series();
    MCDicomSeries series;
    series.SetAvailableMemoryProvider([] { return 0.0; });  // on demand: the files stay small
    FillTree(series.m_StudyTree);
    if (!series.LoadFiles(0, 0, 0) || series.GetFileCount() != Series().files().size()) {
        state.SkipWithError("the series did not load");
        return;
    }
    for (auto _ : state) {
        series.FindSliceSteps();
        benchmark::DoNotOptimize(series.GetSliceSteps().spacing);
    }
    if (!series.GetSliceSteps().known || !series.GetSliceSteps().uneven.empty())
        state.SkipWithError("the synthetic stack is not evenly spaced");
    state.counters["files"] = double(Series().files().size());
}

void LayerMakeBitmap(benchmark::State& state)
{
    CDicomFile file;
    if (!file.Load(QString::fromStdString(Series().files().front()), true)) {
        state.SkipWithError("no frame");
        return;
    }
    MCSeriesFrame record(&file, TakeFileFrame(file, 0), 0);
    for (auto _ : state) {
        record.m_pLayer->FreeBitmap();
        benchmark::DoNotOptimize(record.m_pLayer->MakeBitmap());
    }
}

}  // namespace

BENCHMARK(FileLoad)->Name("CDicomFile::Load/series")->Unit(benchmark::kMillisecond);
BENCHMARK(SeriesLoadFiles)->Name("MCDicomSeries::LoadFiles/series")->Unit(benchmark::kMillisecond);
BENCHMARK(SeriesSliceSteps)->Name("MCDicomSeries::FindSliceSteps/series")->Unit(benchmark::kMicrosecond);
BENCHMARK(LayerMakeBitmap)->Name("MCLayer::MakeBitmap/frame")->Unit(benchmark::kMicrosecond);

KBENCH_MAIN();
