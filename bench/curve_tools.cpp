// The main view's curve and cross tools on a 512 x 512 x 400 16-bit series held in memory: one move of
// the rubber segment of a panoramic curve of about 1000 pixels with Shift held (the panoramic image
// of 1000 x 400, the paraxials of the rubber segment and the current one resliced, both pictures
// made), and one move of an OrthoMPR cross drag in the axial pane (both quick reslices on their
// workers). The view is not on screen, so no painting is counted. KELVANE_BENCH_TINY=1: 32 x 32 x 16.

#include "bench/bench_support.h"
#include "framework/input.h"
#include "imaging/image_buffer.h"
#include "views/app_state.h"
#include "views/kelvane_doc.h"
#include "views/kelvane_view.h"
#include "volume/series_frame.h"

#include <QSlider>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

bool Tiny() { return kbench::BenchTiny(); }
int Side() { return Tiny() ? 32 : 512; }
int Depth() { return Tiny() ? 16 : 400; }

struct Scene {
    Scene()
    {
        SetAppState(&app);
        const int n = Side();
        MCDicomSeries& s = doc.m_Series;
        kbench::FillMemorySeries(s, n, Depth());
        host.resize(1700, 1000);
        view = new CKelvaneView(&host);
        view->SetDocument(&doc);
        view->setGeometry(0, 0, 1700, 1000);
        view->m_nParaxialDistance = 4;
        view->m_nParaxialLength = 100;
        view->OnSeriesLoaded();
    }
    ~Scene() { SetAppState(nullptr); }

    QPoint Client(int x, int y) const
    {
        view->ImageToClient(PaneAxial, x, y);
        return {x, y};
    }

    bool appMade = (kbench::App(), true);  // before any widget
    MCAppState app;
    CKelvaneDoc doc;
    QWidget host;
    CKelvaneView* view = nullptr;
};

Scene& TheScene()
{
    static Scene* scene = new Scene;
    return *scene;
}

void BM_RubberSegmentMove(benchmark::State& state)
{
    Scene& s = TheScene();
    CKelvaneView* v = s.view;
    const int n = Side();
    s.app.m_nCurrentTool = ToolPanoramicLine;
    v->ResetToolState();
    v->ToolPanoramicLine(0, s.Client(n / 100 + 1, n / 10));
    v->ToolPanoramicLine(1, s.Client(n - 12, n / 10));
    v->ToolPanoramicLine(0, s.Client(n - 12, n / 10));
    fw::noteInput(QPoint(), Qt::ShiftModifier);
    int step = 0;
    for (auto _ : state) {
        v->ToolPanoramicLine(1, s.Client(n / 50 + step % 3, n - 12));
        ++step;
        benchmark::DoNotOptimize(v->m_pPanoramicBitmap.get());
    }
    fw::noteInput(QPoint(), Qt::NoModifier);
    if (v->m_pPanoramicImage)
        state.counters["panoramic_columns"] = double(v->m_pPanoramicImage->GetWidth());
    state.counters["paraxials"] = double(v->m_DrawCurve.m_Paraxials.GetCount());
    v->CancelCurveDrawing();
}
BENCHMARK(BM_RubberSegmentMove)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OrthoMprDragMove(benchmark::State& state)
{
    Scene& s = TheScene();
    CKelvaneView* v = s.view;
    const int n = Side();
    s.app.m_nCurrentTool = ToolOrthoMpr;
    v->ResetToolState();
    MCDicomSeries& series = s.doc.m_Series;
    if (!v->ToolOrthoMpr(0, s.Client(series.m_Cursor[0], series.m_Cursor[1]))) {
        state.SkipWithError("the cross could not be grabbed");
        return;
    }
    int step = 0;
    for (auto _ : state) {
        v->ToolOrthoMpr(1, s.Client(n / 2 + step % 7, n / 2 - step % 5));
        ++step;
        benchmark::DoNotOptimize(series.m_pResliceFrames[0].get());
    }
    v->ToolOrthoMpr(2, s.Client(n / 2, n / 2));
}
BENCHMARK(BM_OrthoMprDragMove)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

KBENCH_MAIN();
