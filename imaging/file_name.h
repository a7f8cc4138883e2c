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

// A Linux file name is bytes and need not be valid UTF-8. A path taken from the file system turns
// into text here and back into the same bytes in NativePath: valid UTF-8 decodes as usual, and
// every byte that is not part of a valid sequence becomes the lone surrogate U+DC00 + byte, which
// no valid name decodes to. Use these two at the borders (listing a folder, opening a file), never
// QFile::encodeName / decodeName, which replace invalid bytes for good.
QString PathFromNative(const char* bytes, qsizetype length);
QString PathFromNative(const QByteArray& bytes);
QByteArray NativePath(const QString& path);
