#pragma once
// The dialogs of the open commands: the series selection over a study tree (181), the choice of a
// disc drive (34425) and the folder of a new DICOMDIR (183).

#include "framework/dialog.h"

#include <QString>
#include <QStringList>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <vector>

class CDicomDir;
class CDicomDirContent;

namespace opening {

inline constexpr int kOpenSeriesTemplate = 181;
inline constexpr int kOpenSeriesPreview = 1000;
inline constexpr int kOpenSeriesTree = 1001;
inline constexpr int kCreateDicomdirTemplate = 183;
inline constexpr int kCreateFolder = 1008;
inline constexpr int kCreateBrowse = 1009;
inline constexpr int kCreateAtFolder = 1010;
inline constexpr int kCreateOneLevelUp = 1011;
inline constexpr int kCreateSubFolders = 1012;
inline constexpr int kCreateOpen = 1013;
inline constexpr int kCreateHelp = 1014;
inline constexpr unsigned kCreateHelpContext = 0x200B7;
inline constexpr int kCdRomTemplate = 34425;
inline constexpr int kCdRomCombo = 33052;

// Opens series `series` of study `study` of patient `patient` of the tree (indices into the
// tree's vectors). The tree is the caller's: the callee copies what it keeps.
using OpenSeriesFn = std::function<void(CDicomDir& tree, int patient, int study, int series)>;

// One mounted volume as the system reports it.
struct VolumeRecord {
    QString rootPath;    // without a trailing '/' (except "/")
    QString device;      // "/dev/sr0"
    QString fileSystem;  // "iso9660"
    QString name;        // the volume label, may be empty
    bool ready = false;
    qint64 bytesTotal = 0;
};
using VolumeProvider = std::function<std::vector<VolumeRecord>()>;
// Registers templates 181, 183 and 34425 once; returns id.
int RegisterOpenTemplates(int id);

// The mounted volumes of the system (QStorageInfo).
std::vector<VolumeRecord> SystemVolumes();
// The discs among the volumes, in their order: iso9660 or udf, or a /dev/sr* device; ready, with a
// total size.
std::vector<VolumeRecord> FilterDiscs(const std::vector<VolumeRecord>& volumes);
// A root path with '/' appended unless it ends with one.
QString VolumeRoot(const VolumeRecord& v);

}  // namespace opening

// Record of one tree item: which node it stands for.
struct DicomDirItemData {
    int level = 0;  // 0 root, 1 patient, 2 study, 3 series, 4 image
    int patient = 0;
    int study = 0;
    int series = 0;
    int image = 0;
    CDicomDirContent* node = nullptr;  // null for the root
};

// The study tree as items with numbered labels; each item holds the index of its record
// (Qt::UserRole).
class MCTreeDicomDir : public QTreeWidget {
public:
    explicit MCTreeDicomDir(QWidget* parent = nullptr);
    ~MCTreeDicomDir() override;

    void SetDicomDir(CDicomDir* tree);
    void Fill();
    void ClearItemData();
    // The record of an item (null for none).
    const DicomDirItemData* ItemData(QTreeWidgetItem* item) const;

    std::vector<std::unique_ptr<DicomDirItemData>> m_ItemData;
    CDicomDir* m_pDicomDir = nullptr;  // not owned
    bool m_bShowSeries = true;
    bool m_bShowImages = true;

private:
    QTreeWidgetItem* Insert(QTreeWidgetItem* parent, const QString& text, DicomDirItemData data);
};

// The five 16x16 level pictures: root, patient, study, series, image.
QIcon DicomDirLevelIcon(int level);

class MCDlgOpenSeries : public fw::Dialog {
public:
    // The tree is borrowed. openSeries runs after OK has ended the dialog on a series item.
    MCDlgOpenSeries(CDicomDir* tree, opening::OpenSeriesFn openSeries, QWidget* parent = nullptr);

    bool OnInitDialog() override;
    void OnOK() override;
    void OnPreview();
    void OnSelChanged();

    CDicomDir* m_pDicomDir = nullptr;
    MCTreeDicomDir* m_Tree = nullptr;
    opening::OpenSeriesFn m_OpenSeries;
};

class MCDlgOpenCDRom : public fw::Dialog {
public:
    explicit MCDlgOpenCDRom(opening::VolumeProvider provider = {}, QWidget* parent = nullptr);

    // Collects the discs; the command calls it before deciding whether to show the dialog.
    void FindDrives();
    QString GetDriveRoot(int index) const;
    int DriveCount() const { return int(m_Drives.size()); }
    bool OnInitDialog() override;
    void OnOK() override;

    int m_nSelected = -1;
    std::vector<opening::VolumeRecord> m_Drives;

protected:
    void DoDataExchange(fw::DataExchange& dx) override;

private:
    opening::VolumeProvider m_Provider;
};

class MCDlgCreateDICOMDIR : public fw::Dialog {
public:
    // startFolder: the folder shown at first (the application's current folder, with '/').
    explicit MCDlgCreateDICOMDIR(const QString& startFolder, QWidget* parent = nullptr);

    bool OnInitDialog() override;
    void OnOK() override;
    void OnBrowse();

    QString m_strFolder;
    int m_nDestination = 1;  // 0 at the folder, 1 one level up
    int m_nOpenAfter = 0;
    int m_nSubFolders = 1;

protected:
    void DoDataExchange(fw::DataExchange& dx) override;

private:
    QString m_strStart;
};
