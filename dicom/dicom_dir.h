// The patient -> study -> series -> image tree of a set of DICOM files, built from the files
// themselves (study_tree_builder.cpp) or from the records of a DICOMDIR (dicomdir_reader.cpp),
// and written out as a DICOMDIR (dicomdir_writer.cpp).
//
// Paths: the root folder ends with '/' whenever it is not empty; an image's file name is relative
// to it with '/' between levels (an absolute path for a tree built from absolute paths). The full
// path of an image is the root folder followed directly by its file name.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class CDicomHeader;
class CDicomTag;
class CFileNames;
class CDicomDir;
class CDicomDirPatient;
class CDicomDirStudy;
class CDicomDirSeries;
class CDicomDirImage;

class CDicomDirContent {
public:
    virtual ~CDicomDirContent() = default;
};

class CDicomDirImage : public CDicomDirContent {
public:
    // With a record header the image keeps a deep copy of it and takes its memory estimate.
    CDicomDirImage(CDicomDirSeries* series, const CDicomHeader* recordHeader);
    ~CDicomDirImage() override;
    CDicomDirImage(const CDicomDirImage&) = delete;
    CDicomDirImage& operator=(const CDicomDirImage&) = delete;

    QString GetFileName() const { return m_strFileName; }

    std::unique_ptr<CDicomHeader> m_pRecordHeader;  // owned copy of the IMAGE record, or null
    CDicomDirSeries* m_pParent = nullptr;
    QString m_strFileName;           // relative to the root folder
    QString m_strImageType;          // (0008,0008)
    uint64_t m_nInstanceNumber = 0;  // (0020,0013) taken as unsigned 32-bit
    int64_t m_nMemoryEstimate = 0;   // bytes; 0 when no estimate exists
};

class CDicomDirSeries : public CDicomDirContent {
public:
    CDicomDirSeries(CDicomDirStudy* study, CDicomHeader* recordHeader);
    ~CDicomDirSeries() override;
    CDicomDirSeries(const CDicomDirSeries&) = delete;
    CDicomDirSeries& operator=(const CDicomDirSeries&) = delete;

    void RemoveAll();
    void CopyFrom(const CDicomDirSeries& source);
    QString GetRootFolder() const;
    QString GetImageFileName(qsizetype index) const;
    QString GetImageType(qsizetype index) const;
    void SetImageType(qsizetype index, const QString& text);
    QString GetFrameOfReferenceUID() const { return m_strFrameOfReferenceUID; }
    void SetFrameOfReferenceUID(const QString& text) { m_strFrameOfReferenceUID = text; }
    QString GetPatientName() const;
    QString GetStudyDescription() const;
    // Fills the memory need when it is 0, reading at most one image header successfully.
    void ComputeMemoryNeed();

    // Building from files: true when the image was added to this series.
    bool AddImage(const CDicomHeader& header, uint64_t instanceNumber, const CDicomHeader* seriesTemplate);
    // Building from a DICOMDIR: an image node from the record header, appended, no re-ordering.
    void AddRecordImage(const QString& relativeFileName, uint64_t instanceNumber,
                        const CDicomHeader* recordHeader);

    CDicomHeader* m_pRecordHeader = nullptr;  // not owned: the SERIES record in the tree's list
    CDicomDirStudy* m_pParent = nullptr;
    QString m_strSeriesInstanceUID;    // (0020,000E)
    QString m_strSeriesNumber;         // (0020,0011) as text
    QString m_strFrameOfReferenceUID;  // (0020,0052)
    QString m_strSeriesDescription;    // (0008,103E)
    QString m_strModality;             // (0008,0060)
    int32_t m_nRows = 0;
    int32_t m_nColumns = 0;
    int32_t m_nBitsAllocated = 0;
    int32_t m_nBitsStored = 0;
    int32_t m_nHighBit = 0;
    uint64_t m_nMemoryNeed = 0;  // bytes; 0 = not worked out yet
    std::vector<std::unique_ptr<CDicomTag>> m_TemplateTags;
    std::vector<std::unique_ptr<CDicomDirImage>> m_Images;
};

class CDicomDirStudy : public CDicomDirContent {
public:
    CDicomDirStudy(CDicomDirPatient* patient, CDicomHeader* recordHeader);
    ~CDicomDirStudy() override;
    CDicomDirStudy(const CDicomDirStudy&) = delete;
    CDicomDirStudy& operator=(const CDicomDirStudy&) = delete;

    void RemoveAll();
    void CopyFrom(const CDicomDirStudy& source);
    QString GetRootFolder() const;
    bool AddImage(const CDicomHeader& header, const CDicomHeader* seriesTemplate);
    // Appends a series and restores the Series Number order.
    void AddSeries(CDicomDirSeries* series);
    // The one exchange pass that moves a newly appended series into Series Number order.
    void SortSeries();

    CDicomHeader* m_pRecordHeader = nullptr;  // not owned: the STUDY record
    CDicomDirPatient* m_pParent = nullptr;
    std::vector<std::unique_ptr<CDicomDirSeries>> m_Series;
    QString m_strStudyDate;         // (0008,0020)
    QString m_strStudyID;           // (0020,0010)
    QString m_strStudyInstanceUID;  // (0020,000D)
    QString m_strStudyDescription;  // (0008,1030)
};

class CDicomDirPatient : public CDicomDirContent {
public:
    CDicomDirPatient(CDicomDir* tree, CDicomHeader* recordHeader);
    ~CDicomDirPatient() override;
    CDicomDirPatient(const CDicomDirPatient&) = delete;
    CDicomDirPatient& operator=(const CDicomDirPatient&) = delete;

    void RemoveAll();
    void CopyFrom(const CDicomDirPatient& source);
    QString GetRootFolder() const;
    QString GetPatientName() const { return m_strPatientName; }
    bool AddImage(const CDicomHeader& header, const CDicomHeader* seriesTemplate);

    CDicomHeader* m_pRecordHeader = nullptr;  // not owned: the PATIENT record
    CDicomDir* m_pParent = nullptr;
    std::vector<std::unique_ptr<CDicomDirStudy>> m_Studies;
    QString m_strPatientName;  // (0010,0010)
    QString m_strPatientID;    // (0010,0020)
};

// The folder a DICOMDIR built from `folder` lives in, with '/': the folder itself, or with
// oneLevelUp its parent (the folder without its last level), unless it has none (the file-system
// root), when it stays the folder. Empty for an empty folder.
QString DicomdirRootFolder(const QString& folder, bool oneLevelUp);

class CDicomDir {
public:
    CDicomDir();
    virtual ~CDicomDir();
    CDicomDir(const CDicomDir&) = delete;
    CDicomDir& operator=(const CDicomDir&) = delete;

    void RemoveAll();
    void CopyFrom(const CDicomDir& source);
    QString GetRootFolder() const { return m_strRootFolder; }

    bool SelectSeries(uint64_t patient, uint64_t study, uint64_t series);
    CDicomDirSeries* GetSelectedSeries() const;

    // Building from files.
    void AddFiles(const CFileNames& names, const QString& seriesTemplatePath);
    void BuildFromFolder(const QString& folder, bool includeSubFolders, const QString& seriesTemplatePath,
                         bool oneLevelUp);

    // DICOMDIR reading and writing.
    void LoadFromDicomdir(const QString& folder, const CDicomHeader& dicomdir);
    void NestRecords();
    bool WriteDicomdir();

    QString m_strRootFolder;
    std::vector<std::unique_ptr<CDicomDirPatient>> m_Patients;
    std::vector<std::unique_ptr<CDicomHeader>> m_RecordHeaders;
    uint64_t m_nSelectedPatient = 0;
    uint64_t m_nSelectedStudy = 0;
    uint64_t m_nSelectedSeries = 0;
};
