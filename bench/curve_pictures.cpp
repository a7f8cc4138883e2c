// The pieces of a rubber-segment move that need no reslicing: the panoramic (1000 x 400) and
// paraxial (100 x 400) pictures made from 16-bit images through their window, with and without the
// upside-down mirror; and reading a line file of a dozen curves. KELVANE_BENCH_TINY=1: small sizes.

#include "bench/bench_support.h"
#include "imaging/image_buffer.h"
#include "volume/curve_bitmap.h"
#include "volume/line_file.h"

#include <QBuffer>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

bool Tiny() { return kbench::BenchTiny(); }

// Sample i is (i * 37) % 4096, so values stay within 12 bits; for example i = 111 gives 4107 %
// 4096 = 11.
std::unique_ptr<MCImage> Ramp16(uint32_t width, uint32_t height)
{
    std::vector<uint16_t> px(size_t(width) * height);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = uint16_t((i * 37) % 4096);
    auto image = std::make_unique<MCImage>(px.data(), width, height, 16, false, 0, 0);
    MCImageData* d = image->GetData();
    // The window and range are set on the image data directly, so every picture is drawn through
    // centre 1000, width 3000 over 0..4095.
    d->setWindowCenter(1000);
    d->setWindowWidth(3000);
    d->setMinimum(0);
    d->setMaximum(4095);
    return image;
}

void BM_PanoramicPicture(benchmark::State& state)
{
    // Tiny mode keeps the panoramic 5:2 shape at 50 x 20.
    auto image = Tiny() ? Ramp16(50, 20) : Ramp16(1000, 400);
    // Registered with Arg 0 and Arg 1, so each size is timed without and with the mirror.
    const bool upsideDown = state.range(0) != 0;
    for (auto _ : state) {
        // Passed true here and false for the paraxial picture below.
        auto picture = CreateCurveBitmap(image.get(), true, upsideDown);
        benchmark::DoNotOptimize(picture->constBits());
    }
}
BENCHMARK(BM_PanoramicPicture)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ParaxialPicture(benchmark::State& state)
{
    auto image = Tiny() ? Ramp16(10, 20) : Ramp16(100, 400);
    for (auto _ : state) {
        auto picture = CreateCurveBitmap(image.get(), false, false);
        benchmark::DoNotOptimize(picture->constBits());
    }
}
BENCHMARK(BM_ParaxialPicture)->Unit(benchmark::kMicrosecond);

void BM_ReadLineFile(benchmark::State& state)
{
    const int n = Tiny() ? 32 : 512;
    MCCurveArray curves;
    // Twelve curves of four points each, so three segments per curve, each given paraxials with a
    // step of 4 and a length of 50.
    for (int k = 0; k < 12; ++k) {
        MCCurve c;
        c.Start({n / 8, n * 3 / 4}, {n / 4, n / 3});
        c.AddPoint({n / 2, n / 4});
        c.AddPoint({n * 3 / 4, n / 3});
        c.AddPoint({n * 7 / 8, n * 3 / 4});
        for (int s = 0; s < c.GetSegmentCount(); ++s)
            c.GenerateParaxials(c.GetSegment(s), n, n, 4, 50);
        curves.AddCopy(&c);
    }
    // Written once outside the timed loop; only reading is measured.
    QByteArray bytes = WriteLineFileBytes(curves, n, n);
    for (auto _ : state) {
        // A new buffer each iteration, so every read starts at the beginning of the bytes.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        // A fresh array each time, so curves from earlier reads do not pile up.
        MCCurveArray loaded;
        benchmark::DoNotOptimize(ReadLineFile(buffer, loaded));
    }
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_ReadLineFile)->Unit(benchmark::kMillisecond);

}  // namespace

KBENCH_MAIN();
