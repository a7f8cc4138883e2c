// The panoramic image of a long curve (60 points zigzagging across a 512 x 512 x 400 16-bit stack,
// about 25,000 columns) made whole, and made again from kept segment reslices after its last point
// moved (a rubber-band move: the moving segment resliced, the image joined, its picture drawn again
// from the first changed column). KELVANE_BENCH_TINY=1: a 32 x 32 x 4 stack.
#include "bench/bench_support.h"
#include "imaging/image_buffer.h"
#include "volume/curve_bitmap.h"
#include "volume/curve_geometry.h"
#include "volume/curve_reslice_cache.h"
#include "volume/line_geometry.h"
#include "volume/reslice_core.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// frames holds pointers into the images that images owns, so both vectors must live and grow
// together.
struct Scene {
    int side = kbench::BenchTiny() ? 32 : 512;
    int depth = kbench::BenchTiny() ? 4 : 400;
    std::vector<std::unique_ptr<MCImage>> images;
    std::vector<const MCImageData*> frames;
    MCCurve curve;

    Scene()
    {
        for (int f = 0; f < depth; ++f) {
            std::unique_ptr<MCImage> img = kbench::PatternFrame(side, f);
            frames.push_back(img->GetData());
            images.push_back(std::move(img));
        }
        const int points = 60;
        // Sixty points give 59 segments.
        curve.Start(Point(0, points), Point(1, points));
        for (int i = 2; i < points; ++i)
            curve.AddPoint(Point(i, points));
    }
    MCPoint Point(int i, int points) const
    {
        // x alternates between 8% and 92% of the side, y climbs from 12% to 88%. With side 512:
        // point 0 is (40, 61), point 59 is (471, 450).
        return {i % 2 == 0 ? side * 8 / 100 : side * 92 / 100, side * (12 + 76 * i / (points - 1)) / 100};
    }
    ResliceStack Stack() const { return {frames, 1.0, 1000, 3000}; }
    std::function<std::unique_ptr<MCImage>(MCLine&)> Slicer() const
    {
        // Captures this; the scene is a function-local static, so the pointer stays valid for
        // every call.
        return [this](MCLine& line) {
            ResliceStatus s;
            return ResliceAlongLine(Stack(), line, 0, 0, true, s);
        };
    }
};

Scene& TheScene()
{
    // Built on first use and shared by both benchmarks.
    static Scene scene;
    return scene;
}

// Each iteration reslices all 59 segments, joins them and draws the whole picture, with no cache.
void WholeCurve(benchmark::State& state)
{
    Scene& s = TheScene();
    std::vector<MCLine*> segments;
    for (int i = 0; i < s.curve.GetSegmentCount(); ++i)
        segments.push_back(s.curve.GetSegment(i));
    for (auto _ : state) {
        ResliceStatus st;
        std::unique_ptr<MCImage> image = JoinCurveSegments(segments, s.Slicer(), st);
        std::unique_ptr<QImage> picture = CreateCurveBitmap(image.get(), false, false);
        benchmark::DoNotOptimize(picture.get());
        state.counters["columns"] = double(image ? image->GetWidth() : 0);
    }
}

// The cache and picture are primed once before timing, so each timed iteration shows the cost
// after a move of the last point only.
void RubberMove(benchmark::State& state)
{
    Scene& s = TheScene();
    MCCurveResliceCache cache;
    MCCurvePicture pictures;
    ResliceStatus st;
    std::unique_ptr<MCImage> image = cache.Reslice(s.Stack(), s.curve, s.Slicer(), st);
    std::unique_ptr<QImage> picture = pictures.Make(image.get(), false, false, cache.UnchangedColumns());
    MCLine* last = s.curve.GetSegment(s.curve.GetSegmentCount() - 1);
    const MCPoint start = last->GetStart(), end = last->GetEnd();
    int i = 0;
    for (auto _ : state) {
        // The end moves left by 1 to 9 steps of max(1, side / 64): with side 512 that is 8 to 72
        // pixels, with side 32 one to nine pixels; cycling keeps the curve near its shape.
        last->SetPoints(start, {end.x - (i++ % 9 + 1) * std::max(1, s.side / 64), end.y});
        // The old picture is dropped before the image it was made from is replaced.
        picture.reset();
        image = cache.Reslice(s.Stack(), s.curve, s.Slicer(), st);
        picture = pictures.Make(image.get(), false, false, cache.UnchangedColumns());
        benchmark::DoNotOptimize(picture.get());
    }
    // The original end is put back so any later run of either benchmark starts from the same
    // curve.
    last->SetPoints(start, end);
    // The count of segments the cache resliced in its last call, showing how much a move redid.
    state.counters["resliced"] = cache.ReslicedSegments();
}

}  // namespace

BENCHMARK(WholeCurve)->Name("ResliceCurve/60_points/whole")->Unit(benchmark::kMillisecond);
BENCHMARK(RubberMove)->Name("ResliceCurve/60_points/rubber_move")->Unit(benchmark::kMillisecond);

KBENCH_MAIN();
