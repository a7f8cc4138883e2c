// Saving a rendered 512x512 frame as JPEG 2000 (the export's slowest format) at the dialog's
// default quality and losslessly, and as JPEG and PNG for comparison.

#include "bench/bench_support.h"
#include "print/image_export.h"

#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <random>

namespace {

int side()
{
    // Six resolution levels need at least 32 pixels each way.
    return kbench::BenchTiny() ? 32 : 512;
}

// A CT-like frame through its window: a bright disc with texture on black, as gray RGB32.
const QImage& Frame()
{
    static const QImage image = [] {
        const int n = side();
        QImage out(n, n, QImage::Format_RGB32);
        std::mt19937 rng(5);
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                const double dx = x - n / 2.0, dy = y - n / 2.0;
                const double r = std::sqrt(dx * dx + dy * dy) / (n / 2.0);
                const int v =
                    r < 0.9 ? int(90 + 60 * std::sin(x * 0.07) * std::cos(y * 0.05)) + int(rng() % 24) : 0;
                out.setPixel(x, y, qRgb(v, v, v));
            }
        }
        return out;
    }();
    return image;
}

void Save(benchmark::State& state, const char* name, int quality)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QLatin1Char('/') + QLatin1String(name);
    const QImage& frame = Frame();
    for (auto _ : state) {
        if (!SaveImageFile(path, frame, quality))
            state.SkipWithError("save failed");
    }
    state.SetItemsProcessed(state.iterations() * frame.width() * frame.height());
}

void BM_SaveJpeg2000_J2k_Q95(benchmark::State& state) { Save(state, "x.j2k", 95); }
void BM_SaveJpeg2000_Jp2_Q100(benchmark::State& state) { Save(state, "x.jp2", 100); }
void BM_SaveJpeg2000_J2k_Q50(benchmark::State& state) { Save(state, "x.j2k", 50); }
void BM_SaveJpeg_Q95(benchmark::State& state) { Save(state, "x.jpg", 95); }
void BM_SavePng(benchmark::State& state) { Save(state, "x.png", 95); }

BENCHMARK(BM_SaveJpeg2000_J2k_Q95)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveJpeg2000_Jp2_Q100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveJpeg2000_J2k_Q50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveJpeg_Q95)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SavePng)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return kbench::RunWithApp(argc, argv); }
