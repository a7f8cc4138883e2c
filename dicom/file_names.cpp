/*
 * Collects the names of files under a folder that look like DICOM images, as paths relative to
 * that folder. ScanFolder empties the list, checks that the folder exists and starts
 * CollectFolder, which lists entries through ListFolder, keeps regular files and links to files
 * whose names pass IsDicomFileName, and then recurses into real subfolders in sorted order. Each
 * folder's own files therefore come before those of its subfolders. Entries named DICOMDIR or
 * DICOMDIR.OLD are skipped both as files and as folders. CFileNames is used as a list of uniquely
 * owned QString pointers, and AddUnique and GetAt work on that list.
 */
#include "dicom/file_names.h"

#include "dicom/dicom_tag.h"
#include "dicom/dictionary.h"
#include "imaging/file_name.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsSkippedDicomdirName(const QString& name)
{
    // The comparison ignores case, so "dicomdir" and "DicomDir.old" are skipped as well.
    return name.compare(QLatin1String("DICOMDIR"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("DICOMDIR.OLD"), Qt::CaseInsensitive) == 0;
}

bool EqualsAsciiNoCase(const char* a, const char* b)
{
    // Only ASCII letters are folded and other bytes must match exactly; when one string ends
    // first, the final test compares a NUL with a character and fails.
    for (; *a && *b; ++a, ++b) {
        char ca = *a, cb = *b;
        if (ca >= 'a' && ca <= 'z')
            ca = char(ca - 'a' + 'A');
        if (cb >= 'a' && cb <= 'z')
            cb = char(cb - 'a' + 'A');
        if (ca != cb)
            return false;
    }
    return *a == *b;
}

// atoi-like: leading blanks and a sign, digits up to the first other character; no digits = 0.
long ReadLeadingInteger(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    // The six characters skipped are the C whitespace set, as atoi skips them.
    while (i < n && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n' || text[i] == u'\r' ||
                     text[i] == u'\v' || text[i] == u'\f'))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    long value = 0;
    for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i].unicode() - u'0');
        // The cap keeps long digit runs from overflowing: "12345678901" stops at 1234567890, which
        // is non-zero either way.
        if (value > 1000000000L)
            break;  // only "is it zero" matters
    }
    return negative ? -value : value;
}

struct DirEntry {
    QString name;
    bool directory = false;  // a real directory, not a link to one
    bool linkToDirectory = false;
};

// Entries of a folder in the order the file system returns them ("." and ".." left out).
bool ListFolder(const QByteArray& nativePath, std::vector<DirEntry>& entries)
{
    DIR* dir = opendir(nativePath.constData());
    if (!dir)
        return false;
    while (dirent* d = readdir(dir)) {
        if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0)
            continue;
        DirEntry e;
        e.name = PathFromNative(d->d_name, qsizetype(std::strlen(d->d_name)));
        unsigned char type = d->d_type;
        // Some file systems report DT_UNKNOWN; the type is then read with lstat, which does not
        // follow a link, so links still reach the link branch below.
        QByteArray full = nativePath;
        if (!full.endsWith('/'))
            full += '/';
        full += d->d_name;
        if (type == DT_UNKNOWN) {
            struct stat st;
            if (lstat(full.constData(), &st) == 0)
                type = S_ISDIR(st.st_mode)   ? DT_DIR
                       : S_ISLNK(st.st_mode) ? DT_LNK
                       : S_ISREG(st.st_mode) ? DT_REG
                                             : DT_FIFO;  // any other kind is left out below
        }
        if (type == DT_DIR) {
            e.directory = true;
        } else if (type == DT_LNK) {
            // A link is listed as the file it points to; a link to a folder is never followed.
            struct stat st;
            // A broken link, whose stat fails, falls through and is listed as a file.
            if (stat(full.constData(), &st) == 0) {
                if (S_ISDIR(st.st_mode))
                    e.linkToDirectory = true;
                else if (!S_ISREG(st.st_mode))
                    continue;
            }
        } else if (type != DT_REG && type != DT_UNKNOWN) {
            // Pipes, sockets and devices are no files to read: opening a pipe would block.
            continue;
        }
        entries.push_back(std::move(e));
    }
    closedir(dir);
    return true;
}

}  // namespace

QString GetCurrentFolder()
{
    std::vector<char> buffer(4096);
    for (;;) {
        if (getcwd(buffer.data(), buffer.size()))
            return PathFromNative(buffer.data(), qsizetype(std::strlen(buffer.data()))) + QLatin1Char('/');
        // getcwd fails with ERANGE when the buffer is too small; doubling from 4096 ends after a 2
        // MiB attempt, and any other error falls back to "/".
        if (errno != ERANGE || buffer.size() > (1u << 20))
            return QStringLiteral("/");
        buffer.resize(buffer.size() * 2);
    }
}

bool CFileNames::IsDicomFileName(const QString& relativeName)
{
    // The extension is that of the file's own name: a file without one in a folder such as SE.X
    // is no "X/IM1" file.
    const QString name = relativeName.mid(relativeName.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A name without a dot is accepted.
    if (dot < 0)
        return true;
    const QString extension = name.mid(dot + 1);
    // A one-character extension is accepted, as in "IM.1" or "SE.X".
    if (extension.size() == 1)
        return true;
    // Any non-zero leading number is accepted: "IM.0012" reads 12 and "IM.-5" reads -5, while
    // "IM.000" reads 0 and goes on to the named extensions.
    if (ReadLeadingInteger(extension) != 0)
        return true;
    static const char* const kKnown[] = {"dcm",   "dic", "img", "ima", "nema",
                                         "nema2", "acr", "ani", "dat", "sl"};
    for (const char* known : kKnown) {
        if (extension.compare(QLatin1String(known), Qt::CaseInsensitive) == 0)
            return true;
    }
    // Remaining extensions are compared with the table's modality codes, after refusing any longer
    // than 62 bytes; a name ending in a dot has an empty extension, which matches the table's
    // empty entry 0 and is accepted.
    const QByteArray ansi = WideToAnsiStatic(extension);
    if (ansi.size() > 62)
        return false;
    for (const auto& entry : CDicomModality::DicomModalityTable) {
        if (EqualsAsciiNoCase(ansi.constData(), entry.modality))
            return true;
    }
    return false;
}

void CFileNames::CollectFolder(const QString& folder, const QString& prefix, const QString& pattern,
                               bool includeSubFolders)
{
    // ".", ".." and an empty name are refused outright rather than listed.
    if (folder.compare(QLatin1String("."), Qt::CaseInsensitive) == 0 ||
        folder.compare(QLatin1String(".."), Qt::CaseInsensitive) == 0 || folder.isEmpty())
        return;
    // The folder is resolved as the process would resolve it, without changing the current directory.
    QString path = folder;
    if (!path.startsWith(QLatin1Char('/')))
        path = GetCurrentFolder() + path;
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');

    std::vector<DirEntry> entries;
    if (!ListFolder(NativePath(path), entries))
        return;
    const QByteArray nativePattern = NativePath(pattern);

    std::vector<QString> subFolders;
    if (includeSubFolders) {
        for (const DirEntry& e : entries) {
            // Subfolders must match the same pattern as files; ScanFolder passes "*", which
            // matches every name.
            if (e.directory && !IsSkippedDicomdirName(e.name) &&
                fnmatch(nativePattern.constData(), NativePath(e.name).constData(), 0) == 0)
                subFolders.push_back(e.name);
        }
    }
    for (const DirEntry& e : entries) {
        // Links to folders are neither followed nor listed as files.
        if (e.directory || e.linkToDirectory || IsSkippedDicomdirName(e.name))
            continue;
        if (fnmatch(nativePattern.constData(), NativePath(e.name).constData(), 0) != 0)
            continue;
        // The prefix carries the folders walked so far with a trailing '/', giving names such as
        // "SE1/IM1".
        QString relative = prefix.isEmpty() ? e.name : prefix + e.name;
        if (IsDicomFileName(relative))
            push_back(std::make_unique<QString>(std::move(relative)));
    }
    // QString's operator< compares UTF-16 code units: the ordinal order.
    std::sort(subFolders.begin(), subFolders.end());
    for (const QString& sub : subFolders)
        CollectFolder(path + sub, prefix + sub + QLatin1Char('/'), pattern, includeSubFolders);
}

bool CFileNames::ScanFolder(const QString& folder, bool includeSubFolders)
{
    RemoveAll();
    struct stat st;
    // stat follows links, so a link to a folder is accepted as the root.
    if (folder.isEmpty() || stat(NativePath(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    CollectFolder(folder, QString(), QStringLiteral("*"), includeSubFolders);
    // An existing folder with no matching file also returns false.
    return !empty();
}

bool CFileNames::AddUnique(const QString& name)
{
    // The search is linear in the list size; a name already present counts as success without
    // being added again.
    for (const auto& entry : *this) {
        if (*entry == name)
            return true;
    }
    try {
        push_back(std::make_unique<QString>(name));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

QString CFileNames::GetAt(qsizetype index) const
{
    // An index out of range gives an empty string instead of reaching past the list.
    if (index < 0 || size_t(index) >= size())
        return QString();
    return *(*this)[size_t(index)];
}

void CFileNames::RemoveAll() { clear(); }
