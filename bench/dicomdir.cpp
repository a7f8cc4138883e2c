// DICOMDIR for a 400-file series of 512 x 512 16-bit slices: writing it (one header-only load per
// record, offsets, the file) and reading it back into the tree; and a full data set written out.
#include "bench/bench_run.h"
#include "bench/synthetic_series.h"
#include "dicom/dicom_dir.h"
#include "dicom/dicom_header.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <cstdio>

namespace {

// The series is a function-local static, so it is constructed once on first use and shared by
// every benchmark in this file, whichever of them runs first.
kbench::SyntheticSeries& Series()
{
    static kbench::SyntheticSeries series(400, 512, 512);
    return series;
}

// The trailing slash lets file names be appended directly, as ReadDicomdir does with Root() +
// "DICOMDIR".
QString Root() { return QString::fromStdString(Series().folder()) + "/"; }

void WriteDicomdir(benchmark::State& state)
{
    CDicomDir tree;
    // The tree is built before the timed loop, so each iteration times only writing the same tree
    // again.
    tree.BuildFromFolder(Root(), false, QString(), false);
    for (auto _ : state) {
        if (!tree.WriteDicomdir())
            state.SkipWithError("write failed");
    }
    state.counters["files"] = double(Series().files().size());
}

void ReadDicomdir(benchmark::State& state)
{
    CDicomDir built;
    built.BuildFromFolder(Root(), false, QString(), false);
    // The loop reads the DICOMDIR from disk, so one must be written first; if that fails the
    // benchmark stops before anything is timed.
    if (!built.WriteDicomdir()) {
        state.SkipWithError("write failed");
        return;
    }
    size_t images = 0;
    for (auto _ : state) {
        CDicomHeader h;
        // Header load and tree build both sit inside the loop, so every iteration pays for parsing
        // the file and for a fresh tree.
        h.LoadHeaderInMemory(Root() + "DICOMDIR");
        CDicomDir tree;
        tree.LoadFromDicomdir(Root(), h);
        // Only the image count of the first series of the first study of the first patient is
        // kept; an empty patient list gives 0.
        images = tree.m_Patients.empty() ? 0 : tree.m_Patients[0]->m_Studies[0]->m_Series[0]->m_Images.size();
    }
    // Checked once, after timing: for the 400-file series, 400 images must come back.
    if (images != Series().files().size())
        state.SkipWithError("not every image was read back");
}

void WriteFullDataSet(benchmark::State& state)
{
    CDicomHeader h;
    if (!h.LoadFull(QString::fromStdString(Series().files().front()))) {
        state.SkipWithError("load failed");
        return;
    }
    // Writing to /dev/null keeps disk cost out, and the rewind makes each iteration start at the
    // same position.
    FILE* sink = std::fopen("/dev/null", "wb");
    for (auto _ : state) {
        std::rewind(sink);
        bool ok = true;
        // Elements are written in order, and the loop stops at the first failed write.
        for (size_t i = 0; i < h.GetSize() && ok; ++i)
            ok = h.WriteTag(sink, h.GetAt(i));
        if (!ok)
            state.SkipWithError("write failed");
    }
    std::fclose(sink);
}

}  // namespace

BENCHMARK(WriteDicomdir)->Name("WriteDicomdir/series")->Unit(benchmark::kMillisecond);
BENCHMARK(ReadDicomdir)->Name("LoadFromDicomdir/series")->Unit(benchmark::kMillisecond);
BENCHMARK(WriteFullDataSet)->Name("WriteTag/slice")->Unit(benchmark::kMicrosecond);

KBENCH_MAIN();
