// One step of the series preview on 512 x 512 16-bit CT files: reading the next file's header and
// first frame and rendering the picture, then painting the image area with its corner texts.

#include "bench/bench_support.h"
#include "app/periphery/study_preview.h"
#include "bench/synthetic_series.h"
#include "dicom/dicom_dir.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QString>

#include <cstdlib>
#include <memory>

namespace {

struct Fixture {
    kbench::SyntheticSeries files{8, 512, 512};
    CDicomDir dir;
    CDicomDirSeries* series = nullptr;
    std::unique_ptr<MCDlgStudyPreview> dialog;

    Fixture()
    {
        dir.m_strRootFolder = QString::fromStdString(files.folder()) + QLatin1Char('/');
        auto* p = dir.m_Patients.emplace_back(std::make_unique<CDicomDirPatient>(&dir, nullptr)).get();
        auto* st = p->m_Studies.emplace_back(std::make_unique<CDicomDirStudy>(p, nullptr)).get();
        series = st->m_Series.emplace_back(std::make_unique<CDicomDirSeries>(st, nullptr)).get();
        for (size_t i = 0; i < files.files().size(); ++i) {
            const QString path = QString::fromStdString(files.files()[i]);
            series->AddRecordImage(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1), i + 1, nullptr);
        }
        dialog = std::make_unique<MCDlgStudyPreview>(series);
        dialog->initialize();
    }
};

void BM_PreviewReadFile(benchmark::State& state)
{
    Fixture f;
    const int n = f.dialog->ImageCount();
    int k = 0;
    for (auto _ : state) {
        f.dialog->m_nFileNumber = 1 + (k++ % n);
        f.dialog->ReadFile();
        benchmark::DoNotOptimize(f.dialog->PreviewPicture().constBits());
    }
}
BENCHMARK(BM_PreviewReadFile)->Unit(benchmark::kMillisecond);

void BM_PreviewRenderArea(benchmark::State& state)
{
    Fixture f;
    // The image area of the dialog at the usual dialog font.
    const QSize area = f.dialog->m_Image ? f.dialog->m_Image->size() : QSize(468, 385);
    for (auto _ : state) {
        QImage img = f.dialog->RenderArea(area);
        benchmark::DoNotOptimize(img.constBits());
    }
    state.counters["width"] = area.width();
    state.counters["height"] = area.height();
}
BENCHMARK(BM_PreviewRenderArea)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return kbench::RunWithApp(argc, argv); }
