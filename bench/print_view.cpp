// The print view's rebuild, which the preview runs at every keystroke in a header line: the frame
// of a 512 x 512 x 400 series rendered with its overlays and doubled, the pictures taken in, the
// patient block read and the paraxial grid of 20 paraxials placed, at a 600 dpi printer's
// resolution, with the current curve's panoramic and paraxial pictures rendered at print size.
// KELVANE_BENCH_TINY=1: a 4-slice 32 x 32 series.
#include "bench/bench_support.h"
#include "framework/hooks.h"
#include "imaging/bitmap.h"
#include "print/print_view.h"
#include "views/app_state.h"
#include "views/kelvane_doc.h"
#include "volume/curve_geometry.h"

#include <QImage>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

kbench::SyntheticSeries& Series()
{
    static kbench::SyntheticSeries series(400, 512, 512);
    return series;
}

void BM_BuildLayout(benchmark::State& state)
{
    kbench::App();
    fw::hooks().messageBox = [](const QString&, fw::Icon, int) { return 1; };
    MCAppState app;
    SetAppState(&app);
    CKelvaneDoc doc;
    doc.m_Series.SetAvailableMemoryProvider([] { return 1.0e12; });
    CDicomDir tree;
    kbench::FillSeriesTree(tree, Series());
    doc.OpenSeries(tree, 0, 0, 0);
    if (doc.GetFrameCount() <= 0) {
        state.SkipWithError("series did not open");
        return;
    }
    doc.SetActiveFrameNoSync(uint32_t(doc.GetFrameCount() / 2));

    // A curve across the middle of the frame with 20 paraxials crossing it, rendered by the
    // document at print size at every rebuild.
    const int w = doc.GetImageWidth(), h = doc.GetImageHeight();
    MCCurve curve;
    if (!curve.Start({w / 10, h / 2}, {w - 1 - w / 10, h / 2})) {
        state.SkipWithError("no curve");
        return;
    }
    for (int i = 0; i < 20; ++i) {
        const int x = w / 8 + i * (w * 3 / 4) / 20;
        curve.m_Paraxials.AddLine({x, h / 2 - h / 10}, {x, h / 2 + h / 10});
    }
    doc.m_Series.m_Curves.AddCopy(&curve);
    MCPrintView view(&doc);
    view.m_Client.horzRes = 600;
    view.m_Client.vertRes = 820;
    view.m_bPrint3D = view.m_bPrintSagittalCoronal = view.m_bPrintParaxials = 1;
    DeviceMetrics printer;
    printer.dpiX = printer.dpiY = 600;
    printer.horzRes = 4819;
    printer.vertRes = 6874;
    printer.physOffX = printer.physOffY = 71;
    view.GetPaperGeometry(printer);
    for (auto _ : state) {
        MeasureContext measure(printer);
        benchmark::DoNotOptimize(view.BuildLayout(measure.dc(), printer));
    }
    state.counters["pages"] = view.m_nPageCount;
    state.counters["paraxials"] = double(view.m_ParaxialPictures.size());
    SetAppState(nullptr);
}

}  // namespace

BENCHMARK(BM_BuildLayout)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return kbench::RunWithApp(argc, argv); }
