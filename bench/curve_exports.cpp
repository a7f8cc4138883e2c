// The document's finished pictures of the current curve on a 512 x 512 x 400 16-bit series held in
// memory: the panoramic picture (about 1000 x 400 with its numbered lines and strips) and the 20
// paraxial pictures (100 x 400 each), at export and at print size; the bare reslices beside them
// show what the drawing adds. KELVANE_BENCH_TINY=1: a 64 x 64 x 16 series.

#include "bench/bench_support.h"
#include "imaging/bitmap.h"
#include "imaging/image_buffer.h"
#include "print/document_exports.h"
#include "views/kelvane_doc.h"
#include "volume/curve_geometry.h"
#include "volume/dicom_series.h"
#include "volume/line_geometry.h"
#include "volume/series_frame.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

bool Tiny() { return kbench::BenchTiny(); }
int Side() { return Tiny() ? 64 : 512; }
int Depth() { return Tiny() ? 16 : 400; }

// A document whose series is made in memory, with one U-shaped curve and about 20 paraxials.
CKelvaneDoc& Doc()
{
    static CKelvaneDoc* doc = [] {
        kbench::App();
        auto* d = new CKelvaneDoc;
        MCDicomSeries& s = d->m_Series;
        const int n = Side();
        kbench::FillMemorySeries(s, n, Depth());
        // Path lengths 400 + 212 + 400 on the full size: a panoramic picture about 1000 wide.
        const auto at = [n](int x, int y) { return MCPoint{x * n / 512, y * n / 512}; };
        MCCurve curve;
        curve.Start(at(56, 60), at(150, 460));
        curve.AddPoint(at(362, 460));
        curve.AddPoint(at(456, 60));
        const int step = Tiny() ? 6 : 51;
        for (int k = 0; k < curve.GetSegmentCount(); ++k)
            curve.GenerateParaxials(curve.GetSegment(k), n, n, step, Tiny() ? 6 : 50);
        s.m_Curves.AddCopy(&curve);
        return d;
    }();
    return *doc;
}

void Report(benchmark::State& state)
{
    CKelvaneDoc& doc = Doc();
    state.counters["paraxials"] = doc.GetParaxialCount();
}

void BM_ResliceCurveOnly(benchmark::State& state)
{
    CKelvaneDoc& doc = Doc();
    MCCurve* curve = doc.m_Series.m_Curves.GetCurrent();
    for (auto _ : state) {
        auto image = doc.m_Series.ResliceCurve(curve);
        benchmark::DoNotOptimize(image.get());
        state.counters["width"] = image ? double(image->GetWidth()) : 0;
    }
}
BENCHMARK(BM_ResliceCurveOnly)->Unit(benchmark::kMillisecond);

void BM_RenderPanoramicBitmap(benchmark::State& state)
{
    CKelvaneDoc& doc = Doc();
    const bool print = state.range(0) != 0;
    for (auto _ : state) {
        auto bitmap = doc.RenderPanoramicBitmap(print);
        if (!bitmap)
            state.SkipWithError("no picture");
        benchmark::DoNotOptimize(bitmap.get());
    }
    Report(state);
}
BENCHMARK(BM_RenderPanoramicBitmap)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ResliceParaxialsOnly(benchmark::State& state)
{
    CKelvaneDoc& doc = Doc();
    MCCurve* curve = doc.m_Series.m_Curves.GetCurrent();
    for (auto _ : state) {
        for (int i = 0; i < curve->m_Paraxials.GetCount(); ++i) {
            auto image = doc.m_Series.ResliceLine(curve->m_Paraxials.GetAt(i), 0, 0);
            benchmark::DoNotOptimize(image.get());
        }
    }
    Report(state);
}
BENCHMARK(BM_ResliceParaxialsOnly)->Unit(benchmark::kMillisecond);

void BM_RenderParaxialBitmaps(benchmark::State& state)
{
    CKelvaneDoc& doc = Doc();
    const bool print = state.range(0) != 0;
    for (auto _ : state) {
        std::vector<std::unique_ptr<MCBitmap>> bitmaps;
        doc.RenderParaxialBitmaps(bitmaps, print);
        if (bitmaps.empty())
            state.SkipWithError("no pictures");
        benchmark::DoNotOptimize(bitmaps.data());
    }
    Report(state);
}
BENCHMARK(BM_RenderParaxialBitmaps)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The 24-bit picture an export writes, from the finished panoramic bitmap.
void BM_PanoramicExportPicture(benchmark::State& state)
{
    auto bitmap = Doc().RenderPanoramicBitmap(false);
    for (auto _ : state) {
        std::unique_ptr<MCImage> image(MCBitmap::ToImage(bitmap->GetDib()));
        QImage picture = CreateGdiplusBitmap(image.get(), false);
        benchmark::DoNotOptimize(picture.constBits());
    }
}
BENCHMARK(BM_PanoramicExportPicture)->Unit(benchmark::kMillisecond);

}  // namespace

KBENCH_MAIN();
