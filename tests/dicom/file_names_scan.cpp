// Folder scan: the name test, DICOMDIR skips at every depth, visiting order, sub-folders, links,
// AddUnique, and the current directory left alone.

#include "dicom/file_names.h"
#include "dicom/support/load_helpers.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Copies the entries in index order, so one EXPECT_EQ checks both the names and their order. GetAt
// takes a qsizetype, hence the cast.
std::vector<QString> Names(const CFileNames& list)
{
    std::vector<QString> out;
    for (size_t i = 0; i < list.size(); ++i)
        out.push_back(list.GetAt(qsizetype(i)));
    return out;
}

// Writes a one-byte file. Names such as "S/IM2" are passed in without creating their folder first.
void Touch(const kt::TempFolder& tmp, const QString& name) { tmp.write(name, {0}); }

}  // namespace

TEST(FileNamesScan, NameTest)
{
    // Accepted: no extension, a numeric extension (even "-5" or " 7x"), a bare trailing dot, or a
    // listed extension in either case. For a name under folders, only the last part is tested, so
    // dots in "A.B" or "John.Doe" do not matter.
    for (const char* name : {"IM000001",
                             "scan.1",
                             "img.0004",
                             "study.dcm",
                             "STUDY.DCM",
                             "x.nema2",
                             "slice.ct",
                             "slice.MR",
                             "name.",
                             "a.dic",
                             "b.IMG",
                             "c.ima",
                             "d.acr",
                             "e.dat",
                             "f.sl",
                             "g.ani",
                             "h.nema",
                             "i.-5",
                             "j. 7x",
                             "sub/IM1",
                             "A.B/IM1",
                             "SE.X/IM1",
                             "John.Doe/IM000001",
                             "a.b/c.d/x.dcm"}) {
        EXPECT_TRUE(CFileNames::IsDicomFileName(QString::fromUtf8(name))) << name;
    }
    // Rejected: an extension that reads as zero ("000", "00") although "img.0004" passes, a listed
    // extension with more after it ("dcm2"), and a plain text file even inside a dotted folder.
    for (const char* name : {"notes.txt", "x.000", "x.00", "A.1/notes.txt", "x.dcm2", "x.jpeg"})
        EXPECT_FALSE(CFileNames::IsDicomFileName(QString::fromUtf8(name))) << name;
}

TEST(FileNamesScan, SkipsDicomdirFilesAndFoldersAtEveryDepth)
{
    kt::TempFolder tmp;
    // DICOMDIR is matched in any case and with any extension, as a file or as a folder, at the
    // root or below. A matching folder drops all it holds ("S/DicomDir/IM3", "DICOMDIR.OLD/IM4").
    // "notes.txt" fails only the name test.
    for (const char* name : {"IM1", "dicomdir", "DICOMDIR.old", "S/IM2", "S/DICOMDIR", "S/DicomDir.OLD",
                             "S/DicomDir/IM3", "DICOMDIR.OLD/IM4", "notes.txt"})
        Touch(tmp, QString::fromUtf8(name));
    CFileNames list;
    // The second argument turns on the descent into sub-folders. The names come back relative to
    // the scanned root.
    ASSERT_TRUE(list.ScanFolder(tmp.root(), true));
    EXPECT_EQ(Names(list), (std::vector<QString>{"IM1", "S/IM2"}));
}

TEST(FileNamesScan, OwnFilesFirstThenSubFoldersInOrdinalOrder)
{
    kt::TempFolder tmp;
    for (const char* name : {"b.dcm", "S/a.dcm", "b/x.dcm", "B/y.dcm", "L1/L2/L3/deep.dcm"})
        Touch(tmp, QString::fromUtf8(name));
    CFileNames list;
    // With the trailing separator removed, the names still have no leading slash, so the scan adds
    // the separator itself.
    ASSERT_TRUE(list.ScanFolder(tmp.root().chopped(1), true));  // without the trailing separator
    // The root's own files come first, then each sub-folder in ordinal order, "B" < "L1" < "S" <
    // "b", so upper case comes before lower case. A deep file comes with its top folder.
    EXPECT_EQ(Names(list),
              (std::vector<QString>{"b.dcm", "B/y.dcm", "L1/L2/L3/deep.dcm", "S/a.dcm", "b/x.dcm"}));
    // Without descent, only the root's own file is left: the scan replaces the five earlier
    // entries instead of appending to them.
    ASSERT_TRUE(list.ScanFolder(tmp.root(), false));
    EXPECT_EQ(Names(list), (std::vector<QString>{"b.dcm"}));
}

TEST(FileNamesScan, MissingOrEmptyFolders)
{
    kt::TempFolder tmp;
    CFileNames list;
    // This entry shows that a failed scan still clears the list.
    list.AddUnique(QStringLiteral("left over"));
    EXPECT_FALSE(list.ScanFolder(tmp.path("absent"), true));
    EXPECT_EQ(list.size(), 0u);
    QDir().mkpath(tmp.path("empty"));
    Touch(tmp, QStringLiteral("empty/readme.txt"));
    // A folder holding no matching name fails like a missing one. GetAt(0) on the empty list then
    // gives an empty string.
    EXPECT_FALSE(list.ScanFolder(tmp.path("empty"), true));
    EXPECT_EQ(list.GetAt(0), QString());
}

TEST(FileNamesScan, FolderLinksAreNotFollowedAndTheCurrentDirectoryStays)
{
    kt::TempFolder tmp;
    Touch(tmp, QStringLiteral("top/IM1"));
    Touch(tmp, QStringLiteral("top/sub/IM2"));
    // A folder link from inside "top" back to "top" would loop forever if the scan followed it.
    ASSERT_EQ(symlink(QFile::encodeName(tmp.path("top")).constData(),
                      QFile::encodeName(tmp.path("top/sub/loop")).constData()),
              0);
    // A link to a file is different: it is expected in the list as "sub/IM3".
    ASSERT_EQ(symlink(QFile::encodeName(tmp.path("top/IM1")).constData(),
                      QFile::encodeName(tmp.path("top/sub/IM3")).constData()),
              0);
    // A named pipe would block whoever opens it; it is no file to read.
    ASSERT_EQ(mkfifo(QFile::encodeName(tmp.path("top/sub/PIPE")).constData(), 0600), 0);
    // A folder with every permission removed must not make the whole scan fail.
    QDir().mkpath(tmp.path("top/closed"));
    Touch(tmp, QStringLiteral("top/closed/IM4"));
    QFile::setPermissions(tmp.path("top/closed"), QFileDevice::Permissions());

    const QString before = GetCurrentFolder();
    CFileNames list;
    ASSERT_TRUE(list.ScanFolder(tmp.path("top"), true));
    // Owner permissions come back right after the scan, so the temporary folder can be removed
    // again.
    QFile::setPermissions(tmp.path("top/closed"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The scan must leave the process's current directory where it was.
    EXPECT_EQ(GetCurrentFolder(), before);
    std::vector<QString> names = Names(list);
    // The root's own file leads, as in the ordering test.
    EXPECT_EQ(names.front(), QStringLiteral("IM1"));
    EXPECT_NE(std::find(names.begin(), names.end(), QStringLiteral("sub/IM2")), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), QStringLiteral("sub/IM3")), names.end());
    for (const QString& n : names)
        EXPECT_FALSE(n.contains(QStringLiteral("loop")) || n.contains(QStringLiteral("PIPE")))
            << n.toStdString();
}

TEST(FileNamesScan, AddUniqueIsExactAndCaseSensitive)
{
    CFileNames list;
    // AddUnique returns true even for a duplicate, but stores only the first. The comparison is
    // exact, so "/A.DCM" is a separate entry.
    EXPECT_TRUE(list.AddUnique(QStringLiteral("/a.dcm")));
    EXPECT_TRUE(list.AddUnique(QStringLiteral("/A.DCM")));
    EXPECT_TRUE(list.AddUnique(QStringLiteral("/a.dcm")));
    EXPECT_EQ(Names(list), (std::vector<QString>{"/a.dcm", "/A.DCM"}));
    // An index past the end and a negative index both give an empty string.
    EXPECT_EQ(list.GetAt(2), QString());
    EXPECT_EQ(list.GetAt(-1), QString());
    list.RemoveAll();
    EXPECT_TRUE(list.empty());
}

TEST(FileNamesScan, CurrentFolderEndsWithASeparator)
{
    const QString folder = GetCurrentFolder();
    // GetCurrentFolder is QDir::currentPath with one '/' appended.
    EXPECT_TRUE(folder.endsWith(QLatin1Char('/')));
    EXPECT_EQ(folder, QDir::currentPath() + QLatin1Char('/'));
}
