// The main view following the mouse at 1700 x 1000 over 512 x 512 16-bit frames: one window/level
// move step (the current frame's window changed, its bitmap rebuilt, the layout drawn and shown) and
// one tick of the zoom window's rubber band (background copied, band drawn, shown).
#include "bench/bench_support.h"
#include "framework/app_windows.h"
#include "framework/hooks.h"
#include "views/app_state.h"
#include "views/kelvane_doc.h"
#include "views/kelvane_view.h"

#include <QWidget>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

kbench::SyntheticSeries& Series()
{
    static kbench::SyntheticSeries series(4, 512, 512);
    return series;
}

// The view over the series, shown offscreen as the active view.
struct ViewRig {
    MCAppState app;
    std::unique_ptr<QWidget> host;
    std::unique_ptr<CKelvaneDoc> doc;
    CKelvaneView* view = nullptr;
    CDicomDir tree;

    ViewRig()
    {
        kbench::App();
        fw::hooks().messageBox = [](const QString&, fw::Icon, int) { return 1; };
        SetAppState(&app);
        host = std::make_unique<QWidget>();
        host->resize(1700, 1000);
        doc = std::make_unique<CKelvaneDoc>();
        doc->m_Series.SetAvailableMemoryProvider([] { return 1.0e12; });
        view = new CKelvaneView(host.get());
        view->SetDocument(doc.get());
        view->setGeometry(0, 0, 1700, 1000);
        fw::setActiveView(view);
        host->show();
        kbench::FillSeriesTree(tree, Series());
        doc->OpenSeries(tree, 0, 0, 0);
        QApplication::processEvents();
    }
    ~ViewRig()
    {
        fw::setActiveView(nullptr);
        host.reset();
        doc.reset();
        SetAppState(nullptr);
    }
    QPoint ImageCentre() const
    {
        int x = doc->GetImageWidth() / 2, y = doc->GetImageHeight() / 2;
        view->ImageToClient(0, x, y);
        return {x, y};
    }
};

void WindowLevelStep(benchmark::State& state)
{
    ViewRig rig;
    if (rig.doc->GetFrameCount() == 0) {
        state.SkipWithError("the series did not open");
        return;
    }
    rig.app.m_nCurrentTool = ToolLevelWindow;
    const QPoint p = rig.ImageCentre();
    rig.view->OnLButtonDown(p);
    int step = 0;
    for (auto _ : state) {
        // Back and forth, so every step changes the window.
        rig.view->OnMouseMove(p + QPoint((++step % 2) ? 10 : 0, 0));
    }
    rig.view->OnLButtonUp(p);
}

void RubberBandTick(benchmark::State& state)
{
    ViewRig rig;
    if (rig.doc->GetFrameCount() == 0) {
        state.SkipWithError("the series did not open");
        return;
    }
    rig.app.m_nCurrentTool = ToolZoom;
    rig.app.m_nZoomTool = ZoomWindow;
    const QPoint p = rig.ImageCentre();
    rig.view->OnLButtonDown(p);
    rig.view->OnMouseMove(p + QPoint(150, 100));
    if (!rig.view->HasOverlayDCs()) {
        state.SkipWithError("no band");
        return;
    }
    for (auto _ : state)
        rig.view->onTimer(1);
    rig.view->OnLButtonUp(p + QPoint(150, 100));
}

BENCHMARK(WindowLevelStep)->Unit(benchmark::kMillisecond);
BENCHMARK(RubberBandTick)->Unit(benchmark::kMillisecond);

}  // namespace

KBENCH_MAIN();
