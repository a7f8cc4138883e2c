// Opening a series through the whole application, as a user meets it: the main window shown (under
// X with OpenGL), Open Series with its progress boxes, until (a) the axial pane is on the screen and
// (b) every pane is, the 3D pane's first picture included (the 3D window shows its picture in a
// native window of its own: the picture is on the screen when its render, which ends with the swap,
// is). The time of each stage comes from the program's own stage marks: load, frame records, open
// (order, extents, title), series loaded (panes, zoom), reslices, bitmaps, volume, 3d window, upload,
// extraction, 3d render, paint and progress; "other" is the rest of the wall time (events, composing
// and flushing the window).
//
// "first" opens in a fresh process, as after start-up; "again" opens the same series once more.
// The reported time is the time to every pane; axial_ms is the time to the axial pane.
//
// "invert" runs Frame > Invert Frame Order on the open series, with a curve across it and a paraxial
// shown, until every pane shows the new order: the panoramic and paraxial pictures remade, the 3D
// pane's first picture of the remade volume on the screen.
//
// KELVANE_BENCH_ON_DEMAND=1 opens the series as on a machine short of memory: its frames are
// decoded on first use instead of at load.
#include "bench/app_session.h"
#include "volume/curve_geometry.h"
#include "volume/series_frame.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

using kbench::AppSession;
using kbench::Clock;

AppSession& Session()
{
    static AppSession* session = new AppSession;  // lives to the end of the process
    return *session;
}

const kbench::BenchSeries& Series()
{
    static kbench::BenchSeries series;
    return series;
}

struct OpenTimes {
    double axial = -1;  // ms from Open Series to the axial pane on the screen
    double all = -1;    // to every pane on the screen
    double returned = -1;
    std::map<std::string, double> own, workers;
};

OpenTimes OpenOnce()
{
    AppSession& s = Session();
    CDicomDir tree;
    Series().Fill(tree);
    s.Settle(300);

    OpenTimes times;
    bool paintedAxial = false, paintedReslices = false, made3D = false;
    double reslicesShown = -1, rendered3D = -1;
    Clock::time_point start;
    CKelvaneDoc& doc = s.doc();
    if (const char* onDemand = std::getenv("KELVANE_BENCH_ON_DEMAND");
        onDemand && *onDemand && *onDemand != '0')
        doc.m_Series.SetAvailableMemoryProvider([] { return 1.0; });
    QWidget* window = &s.frame();
    s.stages().onUiEnd = [&](const std::string& name) {
        if (name == "paint") {
            paintedAxial = paintedAxial || doc.GetActiveImage() != nullptr;
            paintedReslices = paintedReslices || (paintedAxial && doc.m_Series.m_pResliceFrames[0] &&
                                                  doc.m_Series.m_pResliceFrames[1]);
        } else if (name == "3d window") {
            made3D = true;
        } else if (name == "3d render" && made3D && rendered3D < 0) {
            // A picture of the pane this open made, not of the one before it.
            rendered3D = kbench::MsBetween(start, Clock::now());
            if (reslicesShown >= 0)
                times.all = std::max(reslicesShown, rendered3D);
        }
    };
    kbench::App().onWindowShown = [&](QWidget* w) {
        if (w != window)
            return;
        const double now = kbench::MsBetween(start, Clock::now());
        if (paintedAxial && times.axial < 0)
            times.axial = now;
        if (paintedReslices && reslicesShown < 0) {
            reslicesShown = now;
            if (rendered3D >= 0)
                times.all = std::max(reslicesShown, rendered3D);
        }
    };

    s.stages().Start();
    start = Clock::now();
    s.app().openContext().openSeries(tree, 0, 0, 0);
    times.returned = kbench::MsBetween(start, Clock::now());
    kbench::WaitUntil([&] { return times.all >= 0; });
    times.own = s.stages().OwnTimes();
    times.workers = s.stages().Workers();
    s.stages().onUiEnd = nullptr;
    kbench::App().onWindowShown = nullptr;
    return times;
}

void Report(benchmark::State& state, const OpenTimes& t)
{
    state.counters["axial_ms"] = t.axial;
    state.counters["all_ms"] = t.all;
    std::fprintf(stderr, "\n%-16s %9s\n", "stage", "ms");
    for (const auto& [name, ms] : t.own)
        std::fprintf(stderr, "%-16s %9.1f\n", name.c_str(), ms);
    for (const auto& [name, ms] : t.workers)
        std::fprintf(stderr, "%-16s %9.1f (worker threads, summed)\n", name.c_str(), ms);
    std::fprintf(stderr, "%-16s %9.1f\n%-16s %9.1f\n%-16s %9.1f\n", "open returned", t.returned,
                 "axial on screen", t.axial, "all on screen", t.all);
    for (const auto& [name, ms] : t.own)
        state.counters["s." + name] = ms;
}

void OpenFirst(benchmark::State& state)
{
    for (auto _ : state) {
        const OpenTimes t = OpenOnce();
        if (t.all < 0) {
            state.SkipWithError("the panes were not all shown");
            return;
        }
        state.SetIterationTime(t.all / 1000.0);
        Report(state, t);
    }
    state.SetLabel(std::to_string(Session().doc().GetFrameCount()) + " frames");
}

void OpenAgain(benchmark::State& state)
{
    OpenOnce();
    for (auto _ : state) {
        const OpenTimes t = OpenOnce();
        if (t.all < 0) {
            state.SkipWithError("the panes were not all shown");
            return;
        }
        state.SetIterationTime(t.all / 1000.0);
        Report(state, t);
    }
}

// Invert Frame Order, the panes on the screen again: the main window shown after the paint that
// follows the command, and the 3D pane's first picture of the new volume.
double InvertOnce()
{
    AppSession& s = Session();
    CKelvaneDoc& doc = s.doc();
    s.Settle(300);
    bool painted = false, made3D = false;
    double shown = -1, rendered3D = -1;
    Clock::time_point start;
    QWidget* window = &s.frame();
    s.stages().onUiEnd = [&](const std::string& name) {
        if (name == "paint")
            painted = true;
        else if (name == "3d window")
            made3D = true;
        else if (name == "3d render" && made3D && rendered3D < 0)
            rendered3D = kbench::MsBetween(start, Clock::now());
    };
    kbench::App().onWindowShown = [&](QWidget* w) {
        if (w == window && painted && shown < 0)
            shown = kbench::MsBetween(start, Clock::now());
    };
    s.stages().Start();
    start = Clock::now();
    doc.onCmdMsg(kCmdInvertFrameOrder, nullptr);
    kbench::WaitUntil([&] { return shown >= 0 && rendered3D >= 0; });
    for (const auto& [name, ms] : s.stages().OwnTimes())
        std::fprintf(stderr, "%-16s %9.1f\n", name.c_str(), ms);
    s.stages().onUiEnd = nullptr;
    kbench::App().onWindowShown = nullptr;
    return std::max(shown, rendered3D);
}

void Invert(benchmark::State& state)
{
    OpenOnce();
    CKelvaneDoc& doc = Session().doc();
    const int w = doc.GetImageWidth(), h = doc.GetImageHeight();
    MCCurve curve;
    if (!curve.Start({w / 8, h / 2}, {w - w / 8, h / 2}) ||
        !curve.m_Paraxials.AddLine({w / 2, h / 4}, {w / 2, h - h / 4}) ||
        !doc.m_Series.m_Curves.AddCopy(&curve)) {
        state.SkipWithError("no curve");
        return;
    }
    Session().view().RebuildCurveImages();
    for (auto _ : state) {
        const double ms = InvertOnce();
        if (ms < 0) {
            state.SkipWithError("the panes were not all shown");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
        state.counters["all_ms"] = ms;
    }
}

}  // namespace

BENCHMARK(OpenFirst)
    ->Name("CKelvaneApp/OpenSeries/first")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(OpenAgain)
    ->Name("CKelvaneApp/OpenSeries/again")
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(Invert)
    ->Name("CKelvaneApp/InvertFrameOrder")
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return kbench::RunAppBenchmarks(argc, argv); }
