// The document over a 400-file series of 512 x 512 16-bit slices without a view: opening it from
// the study tree (the series load plus the title, order and extents), and building the normalised
// float volume the 3D window reads.
#include "bench/synthetic_series.h"
#include "dicom/dicom_dir.h"
#include "framework/hooks.h"
#include "views/kelvane_doc.h"

#include <QApplication>
#include <QString>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

QApplication& App()
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication app(argc, argv);
    return app;
}

kbench::SyntheticSeries& Series()
{
    static kbench::SyntheticSeries series(400, 512, 512);
    return series;
}

void FillTree(CDicomDir& tree)
{
    tree.RemoveAll();
    tree.m_strRootFolder = QString::fromStdString(Series().folder()) + QLatin1Char('/');
    auto patient = std::make_unique<CDicomDirPatient>(&tree, nullptr);
    auto study = std::make_unique<CDicomDirStudy>(patient.get(), nullptr);
    auto series = std::make_unique<CDicomDirSeries>(study.get(), nullptr);
    for (const std::string& f : Series().files())
        series->AddRecordImage(QString::fromStdString(f.substr(Series().folder().size() + 1)), 0, nullptr);
    study->m_Series.push_back(std::move(series));
    patient->m_Studies.push_back(std::move(study));
    tree.m_Patients.push_back(std::move(patient));
}

void Prepare(CKelvaneDoc& doc)
{
    App();
    fw::hooks().messageBox = [](const QString&, fw::Icon, int) { return 1; };
    doc.m_Series.SetAvailableMemoryProvider([] { return 1.0e12; });
}

void OpenSeries(benchmark::State& state)
{
    CKelvaneDoc doc;
    Prepare(doc);
    CDicomDir tree;
    FillTree(tree);
    for (auto _ : state) {
        doc.OpenSeries(tree, 0, 0, 0);
        if (doc.GetFrameCount() != int(Series().files().size()))
            state.SkipWithError("the series did not open");
    }
    state.counters["files"] = double(Series().files().size());
}

void BuildVolume(benchmark::State& state)
{
    CKelvaneDoc doc;
    Prepare(doc);
    CDicomDir tree;
    FillTree(tree);
    doc.OpenSeries(tree, 0, 0, 0);
    for (auto _ : state) {
        if (!doc.BuildNormalizedVolume())
            state.SkipWithError("no volume");
        benchmark::DoNotOptimize(doc.GetNormalizedVolume());
    }
    state.counters["frames"] = double(doc.GetFrameCount());
}

}  // namespace

BENCHMARK(OpenSeries)->Name("CKelvaneDoc::OpenSeries/series")->Unit(benchmark::kMillisecond);
BENCHMARK(BuildVolume)->Name("CKelvaneDoc::BuildNormalizedVolume/series")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
