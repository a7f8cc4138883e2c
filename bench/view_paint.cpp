// Painting the main view's main layout at 1700 x 1000 over a series of 512 x 512 16-bit slices:
// with the frame and reslice bitmaps cached (a repaint) and with them rebuilt from the images
// through the window (the first paint of a frame, or a window/level step).
#include "bench/bench_support.h"
#include "dicom/dicom_dir.h"
#include "framework/app_windows.h"
#include "framework/hooks.h"
#include "views/app_state.h"
#include "views/kelvane_doc.h"
#include "views/kelvane_view.h"
#include "volume/series_frame.h"

#include <QImage>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

kbench::SyntheticSeries& Series()
{
    static kbench::SyntheticSeries series(40, 512, 512);
    return series;
}

// The document and the view at the benchmark's client size with the series open.
struct Scene {
    MCAppState app;
    CKelvaneDoc doc;
    std::unique_ptr<CKelvaneView> view;
    QImage target{1700, 1000, QImage::Format_RGB32};

    Scene()
    {
        kbench::App();
        fw::hooks().messageBox = [](const QString&, fw::Icon, int) { return 1; };
        SetAppState(&app);
        view = std::make_unique<CKelvaneView>();
        view->SetDocument(&doc);
        view->resize(target.size());
        view->UpdatePaneImageSizes();
        fw::setActiveView(view.get());
        doc.m_Series.SetAvailableMemoryProvider([] { return 1.0e12; });
        CDicomDir tree;
        kbench::FillSeriesTree(tree, Series());
        doc.OpenSeries(tree, 0, 0, 0);
    }
    ~Scene()
    {
        fw::setActiveView(nullptr);
        view.reset();
        SetAppState(nullptr);
        fw::resetHooks();
    }
    void Paint()
    {
        target.fill(Qt::black);
        fw::DC dc(&target);
        view->DrawLayout(dc, ViewModeMain);
    }
};

void DrawLayoutCached(benchmark::State& state)
{
    Scene scene;
    if (scene.doc.GetFrameCount() == 0) {
        state.SkipWithError("the series did not open");
        return;
    }
    scene.Paint();
    for (auto _ : state) {
        scene.Paint();
        benchmark::DoNotOptimize(scene.target.constBits());
    }
    state.counters["frames"] = scene.doc.GetFrameCount();
}

void DrawLayoutRebuilt(benchmark::State& state)
{
    Scene scene;
    if (scene.doc.GetFrameCount() == 0) {
        state.SkipWithError("the series did not open");
        return;
    }
    MCDicomSeries& series = scene.doc.m_Series;
    for (auto _ : state) {
        if (MCSeriesFrame* frame = series.GetDisplayFrame(series.m_nCurrentFrame))
            frame->Release();
        for (auto& reslice : series.m_pResliceFrames)
            if (reslice)
                reslice->Release();
        scene.Paint();
        benchmark::DoNotOptimize(scene.target.constBits());
    }
    state.counters["frames"] = scene.doc.GetFrameCount();
}

}  // namespace

BENCHMARK(DrawLayoutCached)
    ->Name("CKelvaneView::DrawLayout/main/1700x1000/cached")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(DrawLayoutRebuilt)
    ->Name("CKelvaneView::DrawLayout/main/1700x1000/rebuilt")
    ->Unit(benchmark::kMillisecond);

KBENCH_MAIN();
