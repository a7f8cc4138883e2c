// The 3D window on Mesa's llvmpipe (run under xvfb-run with QT_QPA_PLATFORM=xcb): one MIP picture of a
// 512 x 512 pane over a 512 x 512 x 300 volume, rendered and read back, and the window's creation
// (shader compilation and the volume's upload to its 3D texture).

#include "bench/bench_support.h"
#include "volume/render3d/wnd3d.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

// Volume dimensions plus the side of the square pane; tiny mode shrinks them to 32 x 32 x 16 with
// a 64-pixel pane.
struct Size {
    uint32_t w, h, d;
    int pane;
};
Size size() { return kbench::BenchTiny() ? Size{32, 32, 16, 64} : Size{512, 512, 300, 512}; }

const std::vector<float>& volume()
{
    // Built once, on first call, with a fixed seed so every run sees the same samples; x varies
    // fastest, then y, then z.
    static const std::vector<float> v = [] {
        const Size s = size();
        std::vector<float> out(static_cast<std::size_t>(s.w) * s.h * s.d);
        std::mt19937 rng(9);
        std::uniform_real_distribution<float> u(0.0f, 0.3f);
        for (uint32_t z = 0; z < s.d; ++z)
            for (uint32_t y = 0; y < s.h; ++y)
                for (uint32_t x = 0; x < s.w; ++x) {
                    const float fx = (x + 0.5f) / s.w - 0.5f, fy = (y + 0.5f) / s.h - 0.5f;
                    out[(static_cast<std::size_t>(z) * s.h + y) * s.w + x] =
                        fx * fx + fy * fy < 0.16f ? 0.3f + u(rng) : u(rng) * 0.1f;
                }
        return out;
    }();
    return v;
}

MCVolumeSamples samples()
{
    const Size s = size();
    return {volume().data(), s.w, s.h, s.d, 1.0f, 1.0f, 0.6f};
}

void fail(const char* what)
{
    // Exits the whole process instead of skipping, so a missing display stops every benchmark.
    std::fprintf(stderr, "%s (needs an X display with OpenGL 3.3 core: run under xvfb-run)\n", what);
    std::exit(1);
}

void BM_MipRender(benchmark::State& state)
{
    const Size s = size();
    QWidget parent;
    MCWnd3D wnd;
    // Created once, outside the loop, so each iteration times only the render and save that
    // SaveImage performs.
    if (!wnd.Create(&parent, QRect(0, 0, s.pane, s.pane), false, samples()))
        fail("the 3D window could not be created");
    wnd.SetTechnique(MCWnd3D::Technique::RenderMIP);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mip.bmp"));
    for (auto _ : state)
        if (!wnd.SaveImage(path))
            fail("the picture could not be saved");
    state.SetLabel(wnd.glRenderer().toStdString());
}

void BM_CreateAndUpload(benchmark::State& state)
{
    const Size s = size();
    QWidget parent;
    for (auto _ : state) {
        // Constructed and destroyed each iteration, so shader compilation and the volume upload
        // are timed every time.
        MCWnd3D wnd;
        if (!wnd.Create(&parent, QRect(0, 0, s.pane, s.pane), false, samples()))
            fail("the 3D window could not be created");
    }
    state.counters["MB"] = static_cast<double>(samples().count() * sizeof(float)) / 1e6;
}

BENCHMARK(BM_MipRender)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CreateAndUpload)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    MCWnd3D::ConfigureApplication();
    QApplication app(argc, argv);
    // Builds the volume before any benchmark runs, so its construction is not timed in the first
    // iteration.
    volume();
    return kbench::RunBenchmarks(argc, argv);
}
