// Loading a 400-file series of 512 x 512 16-bit slices with every frame decoded (what the series
// loader does), and decoding one such frame on its own (what on-demand decoding does per frame).
#include "bench/bench_run.h"
#include "bench/synthetic_series.h"
#include "dicom/dicom_file.h"
#include "imaging/image_buffer.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

kbench::SyntheticSeries& Series()
{
    static kbench::SyntheticSeries series(400, 512, 512);
    return series;
}

// Every file stays loaded until the series is done, as in the series loader: the decoded images
// are new memory the process has to fault in (on a virtual machine that cost can dominate).
void LoadAndDecodeSeries(benchmark::State& state)
{
    std::vector<QString> paths;
    for (const std::string& f : Series().files())
        paths.push_back(QString::fromStdString(f));
    int64_t frames = 0;
    for (auto _ : state) {
        std::vector<std::unique_ptr<CDicomFile>> files;
        for (const QString& path : paths) {
            auto file = std::make_unique<CDicomFile>();
            if (file->Load(path, true) && file->GetFrame(0))
                ++frames;
            files.push_back(std::move(file));
        }
        state.PauseTiming();
        files.clear();
        state.ResumeTiming();
    }
    if (frames != int64_t(paths.size()) * int64_t(state.iterations()))
        state.SkipWithError("a file failed to load or decode");
    state.counters["files"] = double(paths.size());
}

// The range rule over one 512 x 512 frame (no padding value, no clamping): the part of decoding
// that is not copying.
void FrameRange(benchmark::State& state)
{
    const int side = kbench::BenchTiny() ? 32 : 512;
    CDicomFile file;
    std::vector<uint16_t> samples(size_t(side) * size_t(side));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = uint16_t((i * 37) & 0x0FFF);
    int32_t lo = 0, hi = 0;
    for (auto _ : state) {
        file.ComputeFrameRange(samples.data(), uint32_t(samples.size()), lo, hi);
        benchmark::DoNotOptimize(lo);
        benchmark::DoNotOptimize(hi);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(samples.size()) * 2);
}

// A file whose frame array is made by hand, so that one frame can be decoded again and again from
// the pixel data kept in memory.
class OneFrameFile : public CDicomFile {
public:
    bool Prepare(const QString& path)
    {
        if (!Load(path, false))
            return false;
        m_Frames.resize(1);
        m_FrameTrials.resize(1);  // entry for entry with the frames
        m_bFrameArray = true;
        return true;
    }
};

void DecodeOneFrame(benchmark::State& state)
{
    OneFrameFile file;
    if (!file.Prepare(QString::fromStdString(Series().files().front()))) {
        state.SkipWithError("cannot load the slice");
        return;
    }
    for (auto _ : state) {
        if (!file.DecodeFrame(0)) {
            state.SkipWithError("decoding failed");
            break;
        }
        file.FreeFrame(0);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * file.m_nRows * file.m_nColumns * 2);
}

// The pass every 12-bit frame takes after decoding: cutting to the stored bits and, for signed
// samples, extending from the top one; in place, and fused with the copy out of the frame bytes.
void KeepStoredBits(benchmark::State& state)
{
    CDicomHeader header;
    header.m_nPixelRepresentation = int8_t(state.range(0));
    header.m_nBitsStored = 12;
    header.m_nHighBit = 11;
    const bool copy = state.range(1) != 0;
    std::vector<uint16_t> samples(512 * 512);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = uint16_t((i * 37) & 0x0FFF);
    const std::vector<uint16_t> words = samples;
    for (auto _ : state) {
        if (copy)
            header.KeepStoredBits(reinterpret_cast<const uint8_t*>(words.data()), samples.data(),
                                  samples.size(), SampleWords::StoredAtHighBit);
        else
            header.KeepStoredBits(samples.data(), samples.size(), SampleWords::StoredAtHighBit);
        benchmark::DoNotOptimize(samples.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(samples.size()) * 2);
}

}  // namespace

BENCHMARK(LoadAndDecodeSeries)->Name("LoadAndDecode/series")->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeOneFrame)->Name("DecodeFrame/native16")->Unit(benchmark::kMicrosecond);
BENCHMARK(FrameRange)->Name("ComputeFrameRange/512")->Unit(benchmark::kMicrosecond);
BENCHMARK(KeepStoredBits)
    ->Name("KeepStoredBits/512")
    ->ArgNames({"signed", "copy"})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMicrosecond);

KBENCH_MAIN();
