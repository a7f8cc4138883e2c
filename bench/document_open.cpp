// The document over a 400-file series of 512 x 512 16-bit slices without a view: opening it from
// the study tree (the series load plus the title, order and extents), and building the normalised
// float volume the 3D window reads.
#include "bench/bench_support.h"
#include "dicom/dicom_dir.h"
#include "framework/hooks.h"
#include "views/kelvane_doc.h"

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

void Prepare(CKelvaneDoc& doc)
{
    App();
    fw::hooks().messageBox = [](const QString&, fw::Icon, int) { return 1; };
    doc.m_Series.SetAvailableMemoryProvider([] { return 1.0e12; });
}

void OpenSeries(benchmark::State& state)
{
    CKelvaneDoc doc;
    Prepare(doc);
    CDicomDir tree;
    FillTree(tree);
    for (auto _ : state) {
        doc.OpenSeries(tree, 0, 0, 0);
        if (doc.GetFrameCount() != int(Series().files().size()))
            state.SkipWithError("the series did not open");
    }
    state.counters["files"] = double(Series().files().size());
}

void BuildVolume(benchmark::State& state)
{
    CKelvaneDoc doc;
    Prepare(doc);
    CDicomDir tree;
    FillTree(tree);
    doc.OpenSeries(tree, 0, 0, 0);
    for (auto _ : state) {
        if (!doc.BuildNormalizedVolume())
            state.SkipWithError("no volume");
        benchmark::DoNotOptimize(doc.GetNormalizedVolume());
    }
    state.counters["frames"] = double(doc.GetFrameCount());
}

}  // namespace

BENCHMARK(OpenSeries)->Name("CKelvaneDoc::OpenSeries/series")->Unit(benchmark::kMillisecond);
BENCHMARK(BuildVolume)->Name("CKelvaneDoc::BuildNormalizedVolume/series")->Unit(benchmark::kMillisecond);

KBENCH_MAIN();
