// Geometry the mouse tools run on every move: rasterising segments and circles, generating the
// paraxials of a curve, placing the live paraxial and finding where a drawn line crosses the curve;
// and the whole-list copy every annotation edit makes. KELVANE_BENCH_TINY=1: small sizes.

#include "bench/bench_support.h"
#include "volume/annotation_list.h"
#include "volume/curve_geometry.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

bool Tiny() { return kbench::BenchTiny(); }
int Size() { return Tiny() ? 32 : 512; }

// A dental arch of eight segments across a frame of Size() x Size().
void BuildArch(MCCurve& c)
{
    const int n = Size();
    const MCPoint pts[] = {{n / 8, n * 3 / 4}, {n / 6, n / 2},     {n / 4, n / 3},
                           {n * 3 / 8, n / 4}, {n / 2, n * 2 / 9}, {n * 5 / 8, n / 4},
                           {n * 3 / 4, n / 3}, {n * 5 / 6, n / 2}, {n * 7 / 8, n * 3 / 4}};
    c.Start(pts[0], pts[1]);
    for (size_t i = 2; i < std::size(pts); ++i)
        c.AddPoint(pts[i]);
}

void BM_RasteriseSegment(benchmark::State& state)
{
    const int n = Size();
    for (auto _ : state) {
        MCLine line({0, n / 3}, {n - 1, n * 2 / 3});
        benchmark::DoNotOptimize(line.GetPath());
    }
}
BENCHMARK(BM_RasteriseSegment)->Unit(benchmark::kMicrosecond);

void BM_MakeCircle(benchmark::State& state)
{
    const int n = Size();
    for (auto _ : state) {
        auto circle = MCLine::MakeCircle({n / 2, n / 2}, n / 3, n - 1, n - 1);
        benchmark::DoNotOptimize(circle->GetPath());
    }
}
BENCHMARK(BM_MakeCircle)->Unit(benchmark::kMicrosecond);

void BM_GenerateParaxialsOfAnArch(benchmark::State& state)
{
    MCCurve c;
    BuildArch(c);
    const int n = Size();
    for (auto _ : state) {
        for (int i = 0; i < c.GetSegmentCount(); ++i)
            c.GenerateParaxials(c.GetSegment(i), n, n, 4, n / 10);
        benchmark::DoNotOptimize(c.m_Paraxials.GetCount());
    }
}
BENCHMARK(BM_GenerateParaxialsOfAnArch)->Unit(benchmark::kMicrosecond);

void BM_MoveLiveParaxial(benchmark::State& state)
{
    MCCurve c;
    BuildArch(c);
    const int n = Size();
    MCPoint pixel;
    int k = 0;
    for (auto _ : state) {
        c.MoveLiveParaxial(pixel, {(k++ * 7) % n, n / 2}, n, n, n / 10);
        benchmark::DoNotOptimize(pixel);
    }
}
BENCHMARK(BM_MoveLiveParaxial)->Unit(benchmark::kMicrosecond);

void BM_AngularLiveParaxial(benchmark::State& state)
{
    MCCurve c;
    BuildArch(c);
    const int n = Size();
    for (auto _ : state) {
        c.SetAngularLiveParaxial({n / 2, n - 1}, {n / 2 + n / 20, 0}, n, n);
        benchmark::DoNotOptimize(c.m_pAngularLiveParaxial.get());
    }
}
BENCHMARK(BM_AngularLiveParaxial)->Unit(benchmark::kMicrosecond);

// One edit of a list of 20 arrows: a whole new snapshot.
void BM_AnnotationSnapshot(benchmark::State& state)
{
    MCAnnotationList list;
    list.SetImageSize(512, 512);
    for (int i = 0; i < 20; ++i)
        list.AddArrow({10, 10 + i * 20}, {200, 10 + i * 20});
    int k = 0;
    for (auto _ : state) {
        list.MoveSelected(k & 7, 0);
        ++k;
        if (list.GetSnapshotCount() > 1000) {
            state.PauseTiming();
            list.FreeAll();
            for (int i = 0; i < 20; ++i)
                list.AddArrow({10, 10 + i * 20}, {200, 10 + i * 20});
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_AnnotationSnapshot)->Unit(benchmark::kMicrosecond);

}  // namespace

KBENCH_MAIN();
