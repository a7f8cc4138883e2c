// The view's 3D pane on Mesa's llvmpipe (run under xvfb-run with QT_QPA_PLATFORM=xcb and
// LIBGL_ALWAYS_SOFTWARE=1), over a dental phantom of 512 x 512 x 400 samples built in memory with the
// layout of the phantom series (head, jaw arch with teeth, vertebra): the first picture of a window
// made as the view makes it on a resize (the new window made over the new rectangle, then the old one
// destroyed), the first picture of a window over a volume no window shows yet (compilation, upload,
// extraction, drawing), one drawn step of a rotation of the iso-surface, and one MIP picture of a
// 512 x 512 pane after its limit moved.

#include "bench/bench_support.h"
#include "volume/render3d/wnd3d.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

struct Size {
    uint32_t w, h, d;
    int pane;
};
Size size() { return kbench::BenchTiny() ? Size{48, 48, 24, 96} : Size{512, 512, 400, 572}; }

// The phantom's tissues as fractions of its largest stored value.
constexpr float kTop = 3709.0f;
constexpr float kSoft = 1040 / kTop, kCancellous = 1400 / kTop, kCortical = 2200 / kTop,
                kDentin = 2500 / kTop, kEnamel = 3600 / kTop;

const std::vector<float>& phantom()
{
    static const std::vector<float> v = [] {
        const Size s = size();
        const float fov = 153.6f, height = 120.0f;
        const float ps = fov / float(s.w);
        // Distance to the arch (a parabola from x = -46 to 46 mm, front at y = -45, ends at y = 12)
        // and the length along it, once per column of the axial plane.
        std::vector<float> dist(size_t(s.w) * s.h, 1e9f), along(size_t(s.w) * s.h, 0.0f);
        const int points = 241;
        const float k = 57.0f / (46.0f * 46.0f);
        std::vector<float> cx(points), cy(points), arc(points, 0.0f);
        for (int i = 0; i < points; ++i) {
            cx[i] = -46.0f + 92.0f * float(i) / float(points - 1);
            cy[i] = -45.0f + k * cx[i] * cx[i];
            if (i > 0)
                arc[i] = arc[i - 1] + std::hypot(cx[i] - cx[i - 1], cy[i] - cy[i - 1]);
        }
        for (uint32_t y = 0; y < s.h; ++y)
            for (uint32_t x = 0; x < s.w; ++x) {
                const float px = (float(x) - (s.w - 1) / 2.0f) * ps, py = (float(y) - (s.h - 1) / 2.0f) * ps;
                float& d = dist[size_t(y) * s.w + x];
                for (int i = 0; i < points; ++i) {
                    const float e = std::hypot(px - cx[i], py - cy[i]);
                    if (e < d) {
                        d = e;
                        along[size_t(y) * s.w + x] = arc[i];
                    }
                }
            }
        const float pitch = arc[points - 1] / 14.0f;
        std::vector<float> out(size_t(s.w) * s.h * s.d);
        uint32_t noise = 12345;
        for (uint32_t z = 0; z < s.d; ++z) {
            const float fz = (float(z) + 0.5f) / float(s.d), dz = std::fabs(fz - 0.5f);
            for (uint32_t y = 0; y < s.h; ++y)
                for (uint32_t x = 0; x < s.w; ++x) {
                    const size_t i = size_t(y) * s.w + x;
                    const float px = (float(x) - (s.w - 1) / 2.0f) * ps,
                                py = (float(y) - (s.h - 1) / 2.0f) * ps;
                    float val = 0.0f;
                    if ((px / 72) * (px / 72) + ((py - 6) / 78) * ((py - 6) / 78) <= 1.0f)
                        val = kSoft;
                    if (fz > 0.05f && fz < 0.95f) {
                        const float width = 7.5f - 4.0f * dz;
                        if (dist[i] <= width)
                            val = dist[i] > width - 1.6f ? kCortical : kCancellous;
                    }
                    if (dz < 0.22f) {
                        const float phase = std::fmod(along[i] / pitch, 1.0f) - 0.5f;
                        const bool crown = dz < 0.06f;
                        const float half = crown ? 0.42f : 0.30f * (1.0f - dz / 0.22f) + 0.08f;
                        const float radius = crown ? 4.2f : 3.2f * (1.0f - dz / 0.22f) + 0.8f;
                        const float shape =
                            (phase / half) * (phase / half) + (dist[i] / radius) * (dist[i] / radius);
                        if (shape <= 1.0f)
                            val = crown && shape > 0.55f ? kEnamel : kDentin;
                    }
                    const float spine = std::hypot(px, py - 52.0f);
                    if (fz > 0.3f && spine <= 13.0f)
                        val = spine <= 10.5f ? kCancellous : kCortical;
                    noise = noise * 1664525u + 1013904223u;
                    val += (float(noise >> 8) / float(1u << 24) - 0.5f) * 0.012f;
                    out[size_t(z) * s.w * s.h + i] = std::clamp(val, 0.0f, 1.0f);
                }
        }
        (void)height;
        return out;
    }();
    return v;
}

MCVolumeSamples samples()
{
    const Size s = size();
    // One volume for the whole run, named as the document names its own, so windows over it share.
    static const uint64_t identity = MCNewVolumeIdentity();
    // 153.6 mm across, 120 mm high.
    return {phantom().data(), s.w, s.h, s.d, 1.0f, 1.0f, 120.0f / 153.6f, identity};
}

void fail(const char* what)
{
    std::fprintf(stderr, "%s (needs an X display with OpenGL 3.3 core: run under xvfb-run)\n", what);
    std::exit(1);
}

// Runs the event loop until the window has drawn after `renders` pictures and nothing is pending.
void drawn(MCWnd3D& w, int renders)
{
    QElapsedTimer t;
    t.start();
    while ((w.renderCount() <= renders || w.needsRender()) && t.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    if (w.renderCount() <= renders)
        fail("the 3D window did not draw");
}

struct Host {
    QWidget parent;
    Host()
    {
        const int pane = size().pane;
        parent.resize(pane + 40, pane + 40);
        parent.show();
    }
};

void BM_ResizeFirstPicture(benchmark::State& state)
{
    Host host;
    const int pane = size().pane;
    auto window = std::make_unique<MCWnd3D>();
    if (!window->Create(&host.parent, QRect(0, 0, pane, pane), true, samples()))
        fail("the 3D window could not be created");
    drawn(*window, 0);
    const int uploads = MCWnd3D::volumeUploads();
    int extractions = 0, step = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        // As the view does on a resize: the old window out of sight, a fresh one over the new
        // rectangle, then the old one destroyed.
        window->hide();
        auto fresh = std::make_unique<MCWnd3D>();
        const int grow = (++step % 2) * 20;
        if (!fresh->Create(&host.parent, QRect(0, 0, pane + grow, pane + grow), true, samples()))
            fail("the 3D window could not be created");
        window->Destroy();
        window = std::move(fresh);
        drawn(*window, 0);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        extractions += window->isoBuildCount();
    }
    state.counters["uploads"] = MCWnd3D::volumeUploads() - uploads;
    state.counters["extractions"] = extractions;
    state.SetLabel(window->glRenderer().toStdString());
    // A resize that uploads or extracts again times a fresh volume, not a resize.
    if (MCWnd3D::volumeUploads() != uploads || extractions != 0)
        state.SkipWithError("the resized window did not share its volume's texture and surface");
}

void BM_FirstPictureOfAFreshVolume(benchmark::State& state)
{
    Host host;
    const int pane = size().pane;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        MCWnd3D window;
        if (!window.Create(&host.parent, QRect(0, 0, pane, pane), true, samples()))
            fail("the 3D window could not be created");
        drawn(window, 0);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        state.counters["vertices"] = double(window.isoVertexCount());
    }
    state.counters["MB"] = double(samples().count() * sizeof(float)) / 1e6;
}

void BM_RotationStep(benchmark::State& state)
{
    Host host;
    const int pane = size().pane;
    MCWnd3D window;
    if (!window.Create(&host.parent, QRect(0, 0, pane, pane), true, samples()))
        fail("the 3D window could not be created");
    drawn(window, 0);
    const QPoint centre(pane / 2, pane / 2);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(centre), QPointF(window.mapToGlobal(centre)),
                      Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&window, &press);
    int x = centre.x();
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const QPoint p(++x, centre.y());
        QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(window.mapToGlobal(p)), Qt::NoButton,
                         Qt::LeftButton, {});
        QCoreApplication::sendEvent(&window, &move);
        drawn(window, window.renderCount());
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    state.counters["vertices"] = double(window.isoVertexCount());
}

void BM_MipStep(benchmark::State& state)
{
    Host host;
    const int pane = kbench::BenchTiny() ? size().pane : 512;
    MCWnd3D window;
    if (!window.Create(&host.parent, QRect(0, 0, pane, pane), true, samples()))
        fail("the 3D window could not be created");
    window.SetTechnique(MCWnd3D::Technique::RenderMIP);
    drawn(window, 0);
    int step = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        window.SetThreshold(float(++step % 2) * 0.01f);
        drawn(window, window.renderCount());
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    state.counters["pane"] = pane;
}

BENCHMARK(BM_ResizeFirstPicture)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_FirstPictureOfAFreshVolume)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_RotationStep)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_MipStep)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

int main(int argc, char** argv)
{
    MCWnd3D::ConfigureApplication();
    QApplication app(argc, argv);
    phantom();
    return kbench::RunBenchmarks(argc, argv);
}
