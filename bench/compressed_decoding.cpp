// Decoding one 512x512 16-bit frame (12 significant bits, CT-like) compressed as JPEG lossless
// (SV1), RLE and JPEG 2000 lossless. The streams are made here once. KELVANE_BENCH_TINY=1: 64x64.

#include "bench/bench_run.h"
#include "bench/synthetic_series.h"
#include "dicom/codecs/jpeg2000_decoder.h"
#include "dicom/codecs/jpeg_decoder.h"
#include "dicom/codecs/rle_decoder.h"
#include "tests/common/codec_writers.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// 64 in tiny mode, else 512.
int Side() { return kbench::BenchTiny() ? 64 : 512; }

// A round body in air with soft tissue, bone and noise, as a CT slice looks.
std::vector<uint16_t> Slice(int side)
{
    // Row-major, side*side samples, all clamped to 0..4095 so only 12 bits are used.
    std::vector<uint16_t> v(size_t(side) * size_t(side));
    uint32_t seed = 12345;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // Offsets are fractions of the side, so the shapes scale with it: r < 0.4 is the body,
            // 0.3 < r < 0.34 the bone ring.
            const double dx = (x - side / 2.0) / side, dy = (y - side / 2.0) / side;
            const double r = std::sqrt(dx * dx + dy * dy);
            // Inside the body the base is 1040 plus up to ±30 of sine across x; outside it is 24.
            double value = r < 0.4 ? 1040 + 30 * std::sin(x * 0.05) : 24;
            if (r > 0.3 && r < 0.34)
                value = 2200;
            // A fixed-seed linear congruential step, so the slice and every stream built from it
            // are the same on every run.
            seed = seed * 1664525u + 1013904223u;
            // Noise of -20..+20: (seed >> 16) % 41 gives 0..40. Near the centre a pixel lands
            // within about 990..1090; outside the body 24 becomes 4..44.
            value += double((seed >> 16) % 41) - 20;
            v[size_t(y) * size_t(side) + size_t(x)] =
                uint16_t(std::lround(std::fmax(0, std::fmin(4095, value))));
        }
    return v;
}

// Members are initialised in declaration order, so side must come before pixels and pixels before
// the three encodings that read them.
struct Streams {
    int side = Side();
    std::vector<uint16_t> pixels = Slice(side);
    Bytes jpeg = kcommon::EncodeJpegLossless16(pixels.data(), side, side);
    Bytes rle = kcommon::EncodeRle16(pixels.data(), pixels.size());
    Bytes j2k =
        kcommon::EncodeJ2k(unsigned(side), unsigned(side), 16, false,
                           {{1, 1, std::vector<int>(pixels.begin(), pixels.end())}}, side < 64 ? 3 : 0);
};

const Streams& Data()
{
    // Built on the first call only, so encoding is never timed and all three benchmarks decode
    // streams of the same slice.
    static const Streams streams;
    return streams;
}

bool SameAsSource(const Bytes& frame)
{
    // frame.size() is twice the pixel count, which is the source's byte size, so the whole frame
    // is compared with the source in native byte order.
    return std::memcmp(frame.data(), Data().pixels.data(), frame.size()) == 0;
}

void BM_JpegLossless16(benchmark::State& state)
{
    const Streams& s = Data();
    // Two bytes per 16-bit sample.
    Bytes frame(s.pixels.size() * 2);
    for (auto _ : state) {
        int lines = 0;
        DecodeJpegMemory(s.jpeg.data(), s.jpeg.size(), 16, frame.data(), frame.size(), false, &lines);
        benchmark::DoNotOptimize(frame.data());
    }
    // Checked once after timing, so only the last decode's output is compared; a mismatch marks
    // the run as an error, which makes the program exit 1.
    if (!SameAsSource(frame))
        state.SkipWithError("decoded frame differs from the source");
    // The stream size lets the codecs' compression be compared next to their timings.
    state.counters["stream_bytes"] = double(s.jpeg.size());
}
BENCHMARK(BM_JpegLossless16)->Unit(benchmark::kMillisecond);

void BM_Rle16(benchmark::State& state)
{
    const Streams& s = Data();
    Bytes frame(s.pixels.size() * 2);
    RleFrameLayout layout;
    // RLE is given the sample count and bits, not rows and columns.
    layout.pixels = s.pixels.size();
    layout.bitsAllocated = 16;
    for (auto _ : state) {
        DecodeRleFragment(s.rle, layout, frame.data(), frame.size());
        benchmark::DoNotOptimize(frame.data());
    }
    if (!SameAsSource(frame))
        state.SkipWithError("decoded frame differs from the source");
    state.counters["stream_bytes"] = double(s.rle.size());
}
BENCHMARK(BM_Rle16)->Unit(benchmark::kMillisecond);

void BM_Jpeg2000Lossless16(benchmark::State& state)
{
    const Streams& s = Data();
    Bytes frame(s.pixels.size() * 2);
    Jpeg2000Layout layout;
    layout.rows = layout.columns = s.side;
    layout.bitsAllocated = 16;
    for (auto _ : state) {
        DecodeJpeg2000Codestream(s.j2k, layout, frame.data(), frame.size());
        benchmark::DoNotOptimize(frame.data());
    }
    if (!SameAsSource(frame))
        state.SkipWithError("decoded frame differs from the source");
    state.counters["stream_bytes"] = double(s.j2k.size());
}
BENCHMARK(BM_Jpeg2000Lossless16)->Unit(benchmark::kMillisecond);

}  // namespace

KBENCH_MAIN();
