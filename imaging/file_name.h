#pragma once
// Splitting file paths. Paths use '/' as their only separator; a backslash is an ordinary character
// of a file name.

#include <QString>

class MCFileName {
public:
    explicit MCFileName(const QString& path) : m_strPath(path) {}
    virtual ~MCFileName() = default;

    // The name with its extension ("b.dcm" for "/a/b.dcm").
    QString GetFileName();
    // The folder ending in '/' ("/a/" for "/a/b.dcm"); empty for a path without a folder.
    QString GetFolder();

private:
    void Split();
    QString m_strPath;
    QString m_szDrive;  // always empty: there are no drive letters
    QString m_szDir;
    QString m_szFname;
    QString m_szExt;
};

// The text after the last '/', or the whole path when that is empty or there is no '/'.
QString GetFileNameFromPath(const QString& path);
