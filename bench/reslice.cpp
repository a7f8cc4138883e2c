// Reslicing a 512 x 512 x 400 16-bit stack held in memory: the panoramic image of a dental arch
// (about 1000 x 400), one paraxial line, and one drag step of the orthogonal reslices (quick: both
// reslices at their sampled size on two threads; full: with the bilinear stretch).
// KELVANE_BENCH_TINY=1: a 32 x 32 x 8 stack. KELVANE_BENCH_ARENA=1: the frames come from the
// huge-page frame arena (off by default in the program), which spares the steep lines most of their
// page walks.

#include "bench/bench_support.h"
#include "imaging/image_block.h"
#include "volume/cross_lines.h"
#include "volume/curve_geometry.h"
#include "volume/line_geometry.h"
#include "volume/reslice_core.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

bool Tiny() { return kbench::BenchTiny(); }
int Side() { return Tiny() ? 32 : 512; }
int Depth() { return Tiny() ? 8 : 400; }

struct BenchStack {
    std::vector<std::unique_ptr<MCImage>> images;
    std::vector<const MCImageData*> frames;
    BenchStack()
    {
        if (std::getenv("KELVANE_BENCH_ARENA"))
            SetFrameArenaEnabled(true);
        const int n = Side();
        for (int f = 0; f < Depth(); ++f) {
            // Blocks as the frame decoder makes them.
            auto img =
                std::make_unique<MCImage>(MCImage::CreateFrameData(uint32_t(n), uint32_t(n), 16, false));
            uint16_t* p = reinterpret_cast<uint16_t*>(img->GetBits());
            for (int i = 0; i < n * n; ++i)
                p[i] = uint16_t((i * 7 + f * 13) & 0xFFF);
            frames.push_back(img->GetData());
            images.push_back(std::move(img));
        }
    }
    ResliceStack View(double ratio) const { return {frames, ratio, 1040, 4000}; }
};

const BenchStack& Stack()
{
    static const BenchStack s;
    return s;
}

// A dental arch across the frame, about 1000 path pixels on a 512 frame.
void BuildArch(MCCurve& c)
{
    const int n = Side();
    const MCPoint pts[] = {{n / 10, n * 7 / 8}, {n / 8, n / 2},     {n / 5, n / 5},
                           {n * 3 / 8, n / 12}, {n / 2, n / 14},    {n * 5 / 8, n / 12},
                           {n * 4 / 5, n / 5},  {n * 7 / 8, n / 2}, {n * 9 / 10, n * 7 / 8}};
    c.Start(pts[0], pts[1]);
    for (size_t i = 2; i < std::size(pts); ++i)
        c.AddPoint(pts[i]);
}

void BM_PanoramicCurve(benchmark::State& state)
{
    const BenchStack& s = Stack();
    MCCurve curve;
    BuildArch(curve);
    std::vector<MCLine*> segments;
    for (int i = 0; i < curve.GetSegmentCount(); ++i)
        segments.push_back(curve.GetSegment(i));
    const ResliceStack view = s.View(1.0);
    uint32_t width = 0, height = 0;
    for (auto _ : state) {
        ResliceStatus st;
        auto image = JoinCurveSegments(
            segments,
            [&](MCLine& l) {
                ResliceStatus ls;
                return ResliceAlongLine(view, l, 0, 0, true, ls);
            },
            st);
        width = image ? image->GetWidth() : 0;
        height = image ? image->GetHeight() : 0;
        benchmark::DoNotOptimize(image.get());
    }
    state.SetLabel(std::to_string(width) + "x" + std::to_string(height));
}
BENCHMARK(BM_PanoramicCurve)->Unit(benchmark::kMillisecond);

void BM_ParaxialLine(benchmark::State& state)
{
    const BenchStack& s = Stack();
    const int n = Side();
    MCLine line({n / 4, n / 4}, {n / 4 + n * 2 / 7, n / 4 + n / 5});  // a diagonal of about 150 pixels
    const ResliceStack view = s.View(1.0);
    for (auto _ : state) {
        ResliceStatus st;
        auto image = ResliceAlongLine(view, line, 0, 0, true, st);
        benchmark::DoNotOptimize(image.get());
    }
    state.SetLabel(std::to_string(line.m_nResliceWidth) + "x" + std::to_string(line.m_nResliceHeight));
}
BENCHMARK(BM_ParaxialLine)->Unit(benchmark::kMicrosecond);

// One drag step: the layout, then both reslices on two threads (the series' two kept workers, or
// with spawn two threads started for the step). quick = no bilinear stretch.
void OrthoStep(benchmark::State& state, bool quick, double ratio, bool spawn = false)
{
    static ResliceWorkers workers;
    const BenchStack& s = Stack();
    const int n = Side();
    const double angles[3] = {30, 0, 0};
    const ResliceStack view = s.View(ratio);
    int step = 0;
    for (auto _ : state) {
        const OrthoLayout o = PlanOrthoMpr(n, n, uint32_t(Depth()), uint32_t(Depth() / 2), ratio,
                                           n / 2 + step % 7, n / 2, angles);
        ++step;
        MCLine lines[2] = {MCLine(o.lines[0].a.start, o.lines[0].a.end),
                           MCLine(o.lines[0].b.start, o.lines[0].b.end)};
        std::unique_ptr<MCImage> images[2];
        const auto body = [&](int i) {
            ResliceStatus st;
            images[i] = ResliceAlongLine(view, lines[i], 0, 0, !quick, st);
        };
        if (spawn)
            RunOnTwoThreads(body);
        else
            workers.Run(body);
        benchmark::DoNotOptimize(images[0].get());
        benchmark::DoNotOptimize(images[1].get());
    }
}
void BM_OrthoQuickStep(benchmark::State& state) { OrthoStep(state, true, 1.6); }
void BM_OrthoFullStep(benchmark::State& state) { OrthoStep(state, false, 1.6); }
BENCHMARK(BM_OrthoQuickStep)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OrthoFullStep)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_OrthoQuickStepSpawn(benchmark::State& state) { OrthoStep(state, true, 1.6, true); }
BENCHMARK(BM_OrthoQuickStepSpawn)->Unit(benchmark::kMillisecond)->UseRealTime();

// One orthogonal reslice alone on the calling thread, for comparison with the two-thread step:
// line A (30 degrees, flat) or line B (120 degrees, steep: a new row, so a new cache line and often
// a new page, at nearly every point).
void BM_OrthoQuickOneLine(benchmark::State& state)
{
    const BenchStack& s = Stack();
    const int n = Side();
    const CrossLinePair p = ComputeCrossLines(n, n, n / 2, n / 2, 30);
    MCLine line(state.range(0) == 0 ? p.a.start : p.b.start, state.range(0) == 0 ? p.a.end : p.b.end);
    const ResliceStack view = s.View(1.6);
    for (auto _ : state) {
        ResliceStatus st;
        auto image = ResliceAlongLine(view, line, 0, 0, false, st);
        benchmark::DoNotOptimize(image.get());
    }
}
BENCHMARK(BM_OrthoQuickOneLine)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

KBENCH_MAIN();
