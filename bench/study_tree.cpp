// Filing a 400-file series of 512 x 512 16-bit slices into a study tree (header-only loads), from
// an explicit list of absolute paths and from a folder scan.
#include "bench/bench_run.h"
#include "bench/synthetic_series.h"
#include "dicom/dicom_dir.h"
#include "dicom/file_names.h"

#include <benchmark/benchmark.h>

#include <QString>

namespace {

// Built once on first call and shared by both benchmarks, so the slice files are written before
// any timing starts and are reused by every run.
kbench::SyntheticSeries& Series()
{
    static kbench::SyntheticSeries series(400, 512, 512);
    return series;
}

void AddFilesAbsolute(benchmark::State& state)
{
    // The path list is made outside the timed loop, so only the filing into the tree is measured.
    CFileNames names;
    for (const std::string& f : Series().files())
        names.AddUnique(QString::fromStdString(f));
    size_t images = 0;
    for (auto _ : state) {
        // A fresh tree for each iteration, so every pass files all the files from empty.
        CDicomDir tree;
        tree.AddFiles(names, QString());
        // Counts the images of the first series only; with 400 files the check below passes only
        // when all of them landed in that one series.
        images = tree.m_Patients.empty() ? 0 : tree.m_Patients[0]->m_Studies[0]->m_Series[0]->m_Images.size();
    }
    // Only the last iteration's count is checked.
    if (images != Series().files().size())
        state.SkipWithError("not every file was filed");
    state.counters["files"] = double(images);
}

void BuildFromFolder(benchmark::State& state)
{
    const QString folder = QString::fromStdString(Series().folder());
    size_t images = 0;
    for (auto _ : state) {
        CDicomDir tree;
        tree.BuildFromFolder(folder, true, QString(), false);
        images = tree.m_Patients.empty() ? 0 : tree.m_Patients[0]->m_Studies[0]->m_Series[0]->m_Images.size();
    }
    if (images != Series().files().size())
        state.SkipWithError("not every file was filed");
    state.counters["files"] = double(images);
}

}  // namespace

BENCHMARK(AddFilesAbsolute)->Name("AddFiles/series")->Unit(benchmark::kMillisecond);
BENCHMARK(BuildFromFolder)->Name("BuildFromFolder/series")->Unit(benchmark::kMillisecond);

KBENCH_MAIN();
