#pragma once
// What the benchmarks over a series share: an offscreen Qt application made once, a study tree
// holding one series of a synthetic series' files, and a series held in memory.
#include "bench/bench_run.h"
#include "bench/synthetic_series.h"
#include "dicom/dicom_dir.h"
#include "imaging/image_buffer.h"
#include "volume/dicom_series.h"
#include "volume/series_frame.h"

#include <QApplication>
#include <QString>

#include <cstdlib>
#include <memory>
#include <string>

namespace kbench {

inline QApplication& App()
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Never destroyed: Qt's own statics made after it (the input devices a synthetic event makes)
    // are torn down before a function-local application would be, and its destructor then touches
    // them. The process ends right after the benchmarks.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// One patient, study and series whose images are the files of `files`, relative to its folder.
inline void FillSeriesTree(CDicomDir& tree, const SyntheticSeries& files)
{
    tree.RemoveAll();
    tree.m_strRootFolder = QString::fromStdString(files.folder()) + QLatin1Char('/');
    auto patient = std::make_unique<CDicomDirPatient>(&tree, nullptr);
    auto study = std::make_unique<CDicomDirStudy>(patient.get(), nullptr);
    auto series = std::make_unique<CDicomDirSeries>(study.get(), nullptr);
    for (const std::string& f : files.files())
        series->AddRecordImage(QString::fromStdString(f.substr(files.folder().size() + 1)), 0, nullptr);
    study->m_Series.push_back(std::move(series));
    patient->m_Studies.push_back(std::move(study));
    tree.m_Patients.push_back(std::move(patient));
}

// Frame `f` of a synthetic stack: side x side 16-bit pixels, each telling its place and frame.
inline std::unique_ptr<MCImage> PatternFrame(int side, int f)
{
    std::unique_ptr<MCImage> img(MCImage::Create(uint32_t(side), uint32_t(side), 16));
    uint16_t* p = reinterpret_cast<uint16_t*>(img->GetBits());
    for (int i = 0; i < side * side; ++i)
        p[i] = uint16_t((i * 7 + f * 13) & 0xFFF);
    MCImage::RecalcMinMax(img->GetData());
    return img;
}

// `depth` such frames in memory, as loaded; the middle frame is current.
inline void FillMemorySeries(MCDicomSeries& s, int side, int depth)
{
    for (int f = 0; f < depth; ++f) {
        s.m_Frames.push_back(std::make_unique<MCSeriesFrame>(PatternFrame(side, f)));
        s.m_FrameOrder.push_back({f, 1});
    }
    s.m_bLoaded = 1;
    s.m_nCurrentFrame = uint32_t(depth / 2);
}

// The main of a benchmark that needs the offscreen application (fonts, image writers, widgets).
inline int RunWithApp(int argc, char** argv)
{
    App();
    return RunBenchmarks(argc, argv);
}

}  // namespace kbench
