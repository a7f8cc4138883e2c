// A series as the series loader takes it: 400 files of 512 x 512 16-bit slices (native, JPEG
// lossless, RLE), every file loaded with all frames decoded, on one thread and with one file per
// worker on every core; each file and its frames stay alive until the whole series is done. Also
// on-demand access to frame 200 of one 400-frame file (native, JPEG lossless), and the first touch
// of fresh frame memory. Peak resident memory is reported per benchmark (run one benchmark per
// process with --benchmark_filter to read it for that benchmark alone).
#include "bench/bench_run.h"
#include "bench/synthetic_series.h"
#include "dicom/dicom_file.h"
#include "imaging/image_buffer.h"
#include "tests/common/codec_writers.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <algorithm>
#include <atomic>
#include <map>
#include <malloc.h>
#include <memory>
#include <sys/resource.h>
#include <thread>
#include <vector>

#if __has_include("imaging/image_block.h")
#include "imaging/image_block.h"
#define KELVANE_HAS_FRAME_ARENA 1
#endif

namespace {

enum Kind { kNative = 0, kJpegLossless = 1, kRle = 2 };
const char* const kSyntax[] = {"1.2.840.10008.1.2.1", "1.2.840.10008.1.2.4.70", "1.2.840.10008.1.2.5"};

int Side() { return kbench::BenchTiny() ? 32 : 512; }
int Count() { return kbench::BenchTiny() ? 8 : 400; }

std::vector<uint8_t> Fragment(Kind kind, int index)
{
    const int side = Side();
    const std::vector<uint16_t> v = kbench::SyntheticSamples(index, side, side);
    return kind == kJpegLossless ? kcommon::EncodeJpegLossless16(v.data(), side, side)
                                 : kcommon::EncodeRle16(v.data(), v.size());
}

// Eight distinct compressed slices are enough: decoding costs the same whatever the slice.
const std::vector<std::vector<uint8_t>>& Fragments(Kind kind)
{
    static std::map<Kind, std::vector<std::vector<uint8_t>>> made;
    auto& f = made[kind];
    if (f.empty())
        for (int i = 0; i < 8; ++i)
            f.push_back(Fragment(kind, i));
    return f;
}

const kbench::SyntheticSeries& Series(Kind kind)
{
    static std::map<Kind, std::unique_ptr<kbench::SyntheticSeries>> series;
    auto& s = series[kind];
    if (!s)
        s = std::make_unique<kbench::SyntheticSeries>(Count(), [kind](int i) {
            kbench::SlicePixels pixels;
            pixels.transferSyntax = kSyntax[kind];
            std::vector<std::vector<uint8_t>> one;
            if (kind != kNative) {
                one.push_back(Fragments(kind)[size_t(i) % 8]);
                pixels.fragments = &one;
            }
            return kbench::SyntheticSlice(i, Side(), Side(), 1, pixels);
        });
    return *s;
}

// One 400-frame file.
const kbench::SyntheticSeries& MultiFrame(Kind kind)
{
    static std::map<Kind, std::unique_ptr<kbench::SyntheticSeries>> series;
    auto& s = series[kind];
    if (!s)
        s = std::make_unique<kbench::SyntheticSeries>(1, [kind](int) {
            kbench::SlicePixels pixels;
            pixels.transferSyntax = kSyntax[kind];
            pixels.frames = Count();
            std::vector<std::vector<uint8_t>> all;
            if (kind != kNative) {
                for (int f = 0; f < Count(); ++f)
                    all.push_back(Fragments(kind)[size_t(f) % 8]);
                pixels.fragments = &all;
            }
            return kbench::SyntheticSlice(0, Side(), Side(), 1, pixels);
        });
    return *s;
}

// Bytes the allocator has handed out and not had back.
double HeapInUseMiB()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

double PeakResidentMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Loads every file of the series with all frames decoded, `workers` files at a time.
int64_t DecodeSeries(const std::vector<QString>& paths, int workers,
                     std::vector<std::unique_ptr<CDicomFile>>& files, bool touch)
{
    files.clear();
    files.resize(paths.size());
    std::atomic<size_t> next{0};
    std::atomic<int64_t> decoded{0};
    auto work = [&] {
        for (size_t i; (i = next.fetch_add(1)) < paths.size();) {
            auto file = std::make_unique<CDicomFile>();
            if (file->Load(paths[i], true)) {
                if (const MCImage* image = file->GetFrame(0)) {
                    if (touch) {
                        // Reads one byte a page, as a first reslice would.
                        const unsigned char* bits = image->GetBits();
                        uint64_t sum = 0;
                        for (uint64_t at = 0; at < image->GetDataSizeBytes() - 64; at += 4096)
                            sum += bits[at];
                        benchmark::DoNotOptimize(sum);
                    }
                    decoded.fetch_add(1);
                }
            }
            files[i] = std::move(file);
        }
    };
    if (workers <= 1) {
        work();
    } else {
        std::vector<std::thread> threads;
        for (int t = 0; t < workers; ++t)
            threads.emplace_back(work);
        for (std::thread& t : threads)
            t.join();
    }
    return decoded.load();
}

std::vector<QString> PathsOf(const kbench::SyntheticSeries& series)
{
    std::vector<QString> paths;
    for (const std::string& f : series.files())
        paths.push_back(QString::fromStdString(f));
    return paths;
}

int Workers(int64_t arg)
{
    return arg == 0 ? int(std::max(1u, std::thread::hardware_concurrency())) : int(arg);
}

void DecodeAll(benchmark::State& state)
{
    const Kind kind = Kind(state.range(0));
    const int workers = Workers(state.range(1));
    const std::vector<QString> paths = PathsOf(Series(kind));
    int64_t decoded = 0;
    for (auto _ : state) {
        std::vector<std::unique_ptr<CDicomFile>> files;
        decoded += DecodeSeries(paths, workers, files, false);
        state.PauseTiming();
        files.clear();
        state.ResumeTiming();
    }
    if (decoded != int64_t(paths.size()) * int64_t(state.iterations()))
        state.SkipWithError("a file failed to load or decode");
    state.counters["workers"] = workers;
    state.counters["peak_MiB"] = PeakResidentMiB();
}
BENCHMARK(DecodeAll)
    ->ArgNames({"kind", "workers"})
    ->ArgsProduct({{kNative, kJpegLossless, kRle}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Decoding a series and reading one byte of every page of its frames: the cost of fresh frame
// memory (arg 1: frame blocks from the huge-page arena where the build has one; arg 0: without).
void FirstTouch(benchmark::State& state)
{
#ifdef KELVANE_HAS_FRAME_ARENA
    const bool previous = SetFrameArenaEnabled(state.range(0) != 0);
#else
    if (state.range(0) != 0) {
        state.SkipWithError("this build has no frame arena");
        return;
    }
#endif
    const std::vector<QString> paths = PathsOf(Series(kNative));
    const int workers = Workers(state.range(1));
    int64_t decoded = 0;
    for (auto _ : state) {
        std::vector<std::unique_ptr<CDicomFile>> files;
        decoded += DecodeSeries(paths, workers, files, true);
        state.PauseTiming();
        files.clear();
        state.ResumeTiming();
    }
#ifdef KELVANE_HAS_FRAME_ARENA
    SetFrameArenaEnabled(previous);
#endif
    if (decoded != int64_t(paths.size()) * int64_t(state.iterations()))
        state.SkipWithError("a file failed to load or decode");
    state.counters["peak_MiB"] = PeakResidentMiB();
}
BENCHMARK(FirstTouch)
    ->ArgNames({"arena", "workers"})
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Frame 200 of one lazily loaded 400-frame file, decoded and freed again: the cost must not grow
// with the file.
void OnDemandFrame(benchmark::State& state)
{
    const Kind kind = Kind(state.range(0));
    const QString path = QString::fromStdString(MultiFrame(kind).files().front());
    CDicomFile file;
    const double heapBefore = HeapInUseMiB();
    if (!file.LoadLazy(path)) {
        state.SkipWithError("the file did not load");
        return;
    }
    // What the lazily loaded file keeps between requests.
    state.counters["held_MiB"] = HeapInUseMiB() - heapBefore;
    const int index = std::min(200, Count() - 1);
    for (auto _ : state) {
        if (!file.GetFrame(index)) {
            state.SkipWithError("the frame did not decode");
            return;
        }
        file.FreeFrame(index);
    }
    state.counters["peak_MiB"] = PeakResidentMiB();
}
BENCHMARK(OnDemandFrame)->ArgName("kind")->Arg(kNative)->Arg(kJpegLossless)->Unit(benchmark::kMicrosecond);

}  // namespace

KBENCH_MAIN();
