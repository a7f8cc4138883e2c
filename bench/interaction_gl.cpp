// Gestures timed where the user feels them: from the mouse event to the main window showing its
// effect, in the application's window under X with OpenGL (the 3D pane up and drawn, as on the user's
// screen), over the series of app_session.h. Each step is one move of a drag:
//   - window/level: the level tool dragged over the axial pane;
//   - OrthoMPR: the cross point dragged through the axial pane (both reslices rebuilt);
//   - rubber band: the free end of a panoramic curve being drawn, after 2 and after 60 placed
//     points (the panoramic pane shows the whole curve at every move).
// The time of a step is the benchmark's time (the mean; median_ms and worst_ms beside it); the
// program's stage marks give the shares of the paint and of the reslices. KELVANE_BENCH_NO_3D=1
// leaves the 3D pane out.
#include "bench/app_session.h"
#include "imaging/image_buffer.h"
#include "views/app_state.h"
#include "views/view_layout.h"
#include "volume/series_frame.h"

#include <QMouseEvent>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <vector>

namespace {

using kbench::AppSession;
using kbench::Clock;

constexpr int kCmdLevelWindow = 32796;
constexpr int kCmdPanoramicLine = 32798;
constexpr int kCmdOrthoMpr = 32917;

AppSession& Session()
{
    static AppSession* session = [] {
        auto* s = new AppSession;  // lives to the end of the process
        // Without a 3D pane: the difference is what the pane's presence costs each step.
        if (const char* no3D = std::getenv("KELVANE_BENCH_NO_3D"); no3D && *no3D && *no3D != '0')
            SetWindow3DFactory({});
        static kbench::BenchSeries series;
        CDicomDir tree;
        series.Fill(tree);
        s->app().openContext().openSeries(tree, 0, 0, 0);
        // Every pane shown, the 3D pane's picture included, before anything is timed.
        s->Settle(kbench::BenchTiny() ? 500 : 3000);
        return s;
    }();
    return *session;
}

// The mouse as the window system hands it to the view, with the button state it tracks.
class Mouse {
public:
    explicit Mouse(CKelvaneView& view) : m_view(view) {}
    void Press(QPoint client)
    {
        m_buttons = Qt::LeftButton;
        Send(QEvent::MouseButtonPress, client, Qt::LeftButton);
    }
    void Move(QPoint client) { Send(QEvent::MouseMove, client, Qt::NoButton); }
    void Release(QPoint client)
    {
        m_buttons = Qt::NoButton;
        Send(QEvent::MouseButtonRelease, client, Qt::LeftButton);
    }
    void Click(QPoint client)
    {
        Press(client);
        Release(client);
    }

private:
    void Send(QEvent::Type type, QPoint client, Qt::MouseButton button)
    {
        QMouseEvent event(type, QPointF(client), QPointF(m_view.mapToGlobal(client)), button, m_buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(&m_view, &event);
    }
    CKelvaneView& m_view;
    Qt::MouseButtons m_buttons;
};

QPoint ClientOf(CKelvaneView& view, int pane, double x, double y)
{
    int cx = int(x), cy = int(y);
    view.ImageToClient(pane, cx, cy);
    return {cx, cy};
}

// Times one step: from sending the event to the end of the paint that shows it, which is either
// inside the handling (a repaint) or at the window's next update.
class StepTimer {
public:
    explicit StepTimer(AppSession& s) : m_session(s), m_window(&s.frame())
    {
        s.stages().onUiEnd = [this](const std::string& name) {
            if (name == "paint")
                m_painted = true;
        };
        kbench::App().onWindowShown = [this](QWidget* w) {
            if (w == m_window && m_painted && m_shown < 0)
                m_shown = kbench::MsBetween(m_start, Clock::now());
        };
    }
    ~StepTimer()
    {
        m_session.stages().onUiEnd = nullptr;
        kbench::App().onWindowShown = nullptr;
    }
    // The step's time in ms; negative when nothing was shown within two seconds.
    template <class Send>
    double Time(Send send)
    {
        m_painted = false;
        m_shown = -1;
        m_start = Clock::now();
        send();
        double ms = -1;
        if (m_painted) {
            ms = kbench::MsBetween(m_start, Clock::now());
        } else {
            const Clock::time_point limit = Clock::now() + std::chrono::seconds(2);
            kbench::WaitUntil([&] { return m_shown >= 0 || Clock::now() > limit; });
            ms = m_shown;
        }
        // Whatever the step left pending is done before the next one starts.
        AppSession::Settle(15);
        return ms;
    }

private:
    AppSession& m_session;
    QWidget* m_window;
    bool m_painted = false;
    double m_shown = -1;
    Clock::time_point m_start;
};

void RunSteps(benchmark::State& state, AppSession& s, const std::function<void(int)>& step)
{
    StepTimer timer(s);
    int i = 0;
    double worst = 0;
    std::vector<double> times;
    // One step untimed: a drawing is moved between its clicks, so the first timed move finds what
    // a user's would (the curve's reslices made while its points were placed).
    timer.Time([&] { step(i++); });
    s.stages().Start();
    for (auto _ : state) {
        const double ms = timer.Time([&] { step(i++); });
        if (ms < 0) {
            state.SkipWithError("the step was not shown");
            return;
        }
        worst = std::max(worst, ms);
        times.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["worst_ms"] = worst;
    if (!times.empty()) {
        std::nth_element(times.begin(), times.begin() + long(times.size() / 2), times.end());
        state.counters["median_ms"] = times[times.size() / 2];
    }
    for (const auto& [name, ms] : s.stages().OwnTimes())
        state.counters["s." + name] = benchmark::Counter(ms, benchmark::Counter::kAvgIterations);
}

void WindowLevelDrag(benchmark::State& state)
{
    AppSession& s = Session();
    CKelvaneView& view = s.view();
    s.app().onCmdMsg(kCmdLevelWindow, nullptr);
    const int w = s.doc().GetImageWidth(), h = s.doc().GetImageHeight();
    const QPoint start = ClientOf(view, PaneAxial, w / 2, h / 2);
    Mouse mouse(view);
    mouse.Press(start);
    RunSteps(state, s, [&](int i) { mouse.Move(start + QPoint(4 * (i % 8 + 1), 3 * (i % 5 + 1))); });
    mouse.Release(start);
    AppSession::Settle(200);
}

void OrthoMprDrag(benchmark::State& state)
{
    AppSession& s = Session();
    CKelvaneView& view = s.view();
    s.app().onCmdMsg(kCmdOrthoMpr, nullptr);
    const MCDicomSeries& series = s.doc().m_Series;
    const int w = s.doc().GetImageWidth(), h = s.doc().GetImageHeight();
    const QPoint cross = ClientOf(view, PaneAxial, series.m_Cursor[0], series.m_Cursor[1]);
    Mouse mouse(view);
    mouse.Press(cross);
    // Back and forth over a fifth of the image.
    RunSteps(state, s, [&](int i) {
        const double t = (i % 40) < 20 ? (i % 20) / 20.0 : 1.0 - (i % 20) / 20.0;
        mouse.Move(ClientOf(view, PaneAxial, w / 2 + t * w / 5, h / 2 + t * h / 10));
    });
    mouse.Release(ClientOf(view, PaneAxial, w / 2, h / 2));
    AppSession::Settle(300);
}

// The rubber band after `points` placed points: a zigzag across the axial image (segments of
// about 85 % of its width, as a long hand-drawn curve has in total), the free end then moved about.
void RubberBand(benchmark::State& state, int points)
{
    AppSession& s = Session();
    CKelvaneView& view = s.view();
    s.app().onCmdMsg(kCmdPanoramicLine, nullptr);
    const double w = s.doc().GetImageWidth(), h = s.doc().GetImageHeight();
    Mouse mouse(view);
    for (int i = 0; i < points; ++i) {
        const double x = i % 2 == 0 ? w * 0.08 : w * 0.92;
        const double y = h * (0.12 + 0.76 * i / std::max(points - 1, 1));
        mouse.Click(ClientOf(view, PaneAxial, x, y));
    }
    const double lastY = h * 0.88;
    RunSteps(state, s, [&](int i) {
        const double x = w * (0.3 + 0.02 * (i % 10));
        mouse.Move(ClientOf(view, PaneAxial, x, lastY - h * 0.01 * (i % 7)));
    });
    state.counters["panoramic_px"] = double(view.m_pPanoramicImage ? view.m_pPanoramicImage->GetWidth() : 0);
    // Escape abandons the curve: the next benchmark starts from an empty drawing.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&view, &escape);
    AppSession::Settle(300);
}

int Steps(int full) { return kbench::BenchTiny() ? 3 : full; }

}  // namespace

BENCHMARK(WindowLevelDrag)
    ->Name("CKelvaneView/event-to-screen/window_level_step")
    ->Iterations(Steps(40))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(OrthoMprDrag)
    ->Name("CKelvaneView/event-to-screen/orthompr_step")
    ->Iterations(Steps(40))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RubberBand, short, 2)
    ->Name("CKelvaneView/event-to-screen/rubber_band/2_points")
    ->Iterations(Steps(30))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RubberBand, long, 60)
    ->Name("CKelvaneView/event-to-screen/rubber_band/60_points")
    ->Iterations(Steps(30))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return kbench::RunAppBenchmarks(argc, argv); }
