// The print view's rebuild, which the preview runs at every keystroke in a header line: the frame
// of a 512 x 512 x 400 series rendered with its overlays and doubled, the pictures taken in, the
// patient block read and the paraxial grid of 20 paraxials placed, at a 600 dpi printer's
// resolution. The curve's pictures come ready-made here: rendering them is measured with the curve
// pictures themselves. KELVANE_BENCH_TINY=1: a 4-slice 32 x 32 series.
#include "bench/bench_support.h"
#include "framework/hooks.h"
#include "imaging/bitmap.h"
#include "print/print_view.h"
#include "views/app_state.h"
#include "views/kelvane_doc.h"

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

std::unique_ptr<MCBitmap> Solid(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(qRgb(120, 120, 120));
    return std::make_unique<MCBitmap>(&img);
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

    // The doubled curve pictures of a 512-wide series: a panoramic strip and 20 paraxials.
    SetCurvePrintPictures({[](CKelvaneDoc&) { return Solid(2048, 1024); },
                           [](CKelvaneDoc&) {
                               std::vector<std::unique_ptr<MCBitmap>> out;
                               for (int i = 0; i < 20; ++i)
                                   out.push_back(Solid(160, 400));
                               return out;
                           }});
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
    SetCurvePrintPictures({});
    SetAppState(nullptr);
}

}  // namespace

BENCHMARK(BM_BuildLayout)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    kbench::App();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
