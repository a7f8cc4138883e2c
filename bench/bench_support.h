#pragma once
// What the benchmarks over a series share: an offscreen Qt application made once, and a study tree
// holding one series of a synthetic series' files.
#include "bench/synthetic_series.h"
#include "dicom/dicom_dir.h"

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

}  // namespace kbench
