// Candidate DICOM file names from which a study tree is built: a folder scan (names relative to
// the scanned folder, '/' between levels, only names that look like DICOM files) or explicit
// additions (absolute paths, no name test).
#pragma once

#include <QString>

#include <memory>
#include <vector>

class CFileNames : public std::vector<std::unique_ptr<QString>> {
public:
    CFileNames() = default;
    virtual ~CFileNames() = default;
    CFileNames(const CFileNames&) = delete;
    CFileNames& operator=(const CFileNames&) = delete;

    // Empties the list, then collects the names under the folder (absolute, with or without a
    // trailing '/'). False without scanning when the folder does not exist; otherwise true when
    // at least one name was collected.
    bool ScanFolder(const QString& folder, bool includeSubFolders);
    // The recursive step: a folder's own files in enumeration order, then its sub-folders sorted
    // by UTF-16 code units. The process's current directory is never changed.
    void CollectFolder(const QString& folder, const QString& prefix, const QString& pattern,
                       bool includeSubFolders);
    // Appends a copy unless an equal entry (exact, case-sensitive) exists; true in both cases.
    bool AddUnique(const QString& name);
    QString GetAt(qsizetype index) const;
    void RemoveAll();

    // The name test applied to a scanned name relative to the scanned folder.
    static bool IsDicomFileName(const QString& relativeName);
};

// The process's current directory with '/' appended, always; "/" when it cannot be read.
QString GetCurrentFolder();
