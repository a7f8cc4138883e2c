// Window mapping and resampling of one 16-bit CT-sized frame.

#include "bench/bench_support.h"
#include "imaging/image_buffer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

// Gives 16 in tiny runs and 512 otherwise; the frame, the resize target and the item counts follow
// it.
uint32_t side() { return kbench::BenchTiny() ? 16 : 512; }

// A signed CT-like frame: air around a disc of soft tissue with some bone.
std::unique_ptr<MCImage> frame()
{
    const uint32_t n = side();
    std::vector<uint16_t> px(size_t(n) * n);
    std::mt19937 rng(1);
    for (uint32_t y = 0; y < n; ++y) {
        for (uint32_t x = 0; x < n; ++x) {
            const double dx = x - n / 2.0, dy = y - n / 2.0;
            // r is the squared distance divided by the squared radius n/2, so r < 1 is inside the
            // disc. r < 0.2 keeps within about 0.45 of the radius.
            const double r = (dx * dx + dy * dy) / (n * n / 4.0);
            // Inside the disc values run from 40 to 99, outside from -1000 to -981.
            int v = r < 1.0 ? 40 + int(rng() % 60) : -1000 + int(rng() % 20);
            // Near the centre, one 8 × 8 block in five along each diagonal band becomes 1200 to
            // 1599.
            if (r < 0.2 && (x / 8 + y / 8) % 5 == 0)
                v = 1200 + int(rng() % 400);
            // The int16_t cast keeps the signed values as their 16-bit patterns.
            px[size_t(y) * n + x] = uint16_t(int16_t(v));
        }
    }
    return std::make_unique<MCImage>(px.data(), n, n, 16, true, 40, 400);
}

void BM_WindowTo8(benchmark::State& state)
{
    auto img = frame();
    for (auto _ : state) {
        // The converted data is allocated and freed each iteration, so allocation is timed too.
        MCImageData* d = MCImage::Convert16To8(img->GetData());
        benchmark::DoNotOptimize(d);
        MCImage::FreeData(d);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * side() * side());
}

void BM_Resize(benchmark::State& state)
{
    auto img = frame();
    const int mode = int(state.range(0));
    // The target is 1.5 times the side, which upsamples 512 to 768.
    const int target = int(side() * 3 / 2);
    for (auto _ : state) {
        MCImageData* d = nullptr;
        // Modes 0, 1 and 2 match the three Args registered below; any other value also falls
        // through to bicubic.
        switch (mode) {
        case 0: d = MCImage::ResizeNearest(img->GetData(), target, target); break;
        case 1: d = MCImage::ResizeBilinear(img->GetData(), target, target); break;
        default: d = MCImage::ResizeBicubic(img->GetData(), target, target); break;
        }
        benchmark::DoNotOptimize(d);
        MCImage::FreeData(d);
    }
    // Counts output pixels: 768 × 768 = 589,824 per iteration at full size.
    state.SetItemsProcessed(int64_t(state.iterations()) * target * target);
}

}  // namespace

BENCHMARK(BM_WindowTo8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Resize)->Arg(0)->Arg(1)->Arg(2)->ArgName("mode")->Unit(benchmark::kMicrosecond);

KBENCH_MAIN();
