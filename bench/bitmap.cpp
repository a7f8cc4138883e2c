// Rendering a 16-bit CT-sized frame through its window into 24- and 32-bit bitmaps, and doubling it.

#include "bench/bench_support.h"
#include "imaging/bitmap.h"
#include "imaging/image_buffer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

uint32_t side() { return kbench::BenchTiny() ? 16 : 512; }

std::unique_ptr<MCImage> frame()
{
    const uint32_t n = side();
    std::vector<uint16_t> px(size_t(n) * n);
    std::mt19937 rng(3);
    for (uint32_t y = 0; y < n; ++y) {
        for (uint32_t x = 0; x < n; ++x) {
            const double dx = x - n / 2.0, dy = y - n / 2.0;
            const bool inside = dx * dx + dy * dy < n * n / 4.0;
            px[size_t(y) * n + x] =
                uint16_t(int16_t(inside ? 40 + int(rng() % 1500) : -1000 + int(rng() % 20)));
        }
    }
    auto img = std::make_unique<MCImage>(px.data(), n, n, 16, true, 40, 400);
    img->SetColorMap(-1);
    return img;
}

// The frame as shown on screen: gray levels to a 24-bit picture (an 8-bit DIB converted to 24).
void BM_Render24(benchmark::State& state)
{
    auto img = frame();
    for (auto _ : state) {
        MCBitmap b(img.get(), false);
        b.ConvertTo24();
        benchmark::DoNotOptimize(b.GetBits());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * side() * side());
}

void BM_Render32(benchmark::State& state)
{
    auto img = frame();
    for (auto _ : state) {
        MCBitmap b(img.get(), false, true);
        benchmark::DoNotOptimize(b.GetBits());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * side() * side());
}

// The window alone, into the 8-bit DIB the rendering makes first.
void BM_Render8(benchmark::State& state)
{
    auto img = frame();
    for (auto _ : state) {
        MCBitmap b(img.get(), true);
        benchmark::DoNotOptimize(b.GetBits());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * side() * side());
}

// Doubling a 24-bit picture bilinearly, as printing does with the frame and the reslices.
void BM_Double24(benchmark::State& state)
{
    auto img = frame();
    MCBitmap source(img.get(), false);
    source.ConvertTo24();
    for (auto _ : state) {
        unsigned char* big = MCBitmap::ResizeBilinear(source.GetDib(), int(side() * 2), int(side() * 2));
        benchmark::DoNotOptimize(big);
        std::free(big);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * side() * side() * 4);
}

}  // namespace

BENCHMARK(BM_Double24)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Render8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Render24)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Render32)->Unit(benchmark::kMicrosecond);

KBENCH_MAIN();
