// File sets as discs and sticks hold them: names that are not valid UTF-8, extension-less files in
// dotted folders, DICOMDIRs written over images that lack record keys (checked with dciodvfy), and
// a DICOMDIR without the offset of its first record.
#include "dicom/dicom_dir.h"
#include "dicom/dicom_file.h"
#include "dicom/dicom_header.h"
#include "dicom/dicom_tag.h"
#include "dicom/file_names.h"
#include "dicom/support/data_sets.h"
#include "imaging/file_name.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using kt::TreeText;

const QString kSets = QStringLiteral(KELVANE_FIXTURE_DIR "/file_sets");

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The relative names of names.list, as bytes.
std::vector<QByteArray> ListedNames()
{
    std::vector<QByteArray> out;
    std::istringstream in(ReadAll(std::string(KELVANE_FIXTURE_DIR) + "/file_sets/names.list"));
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            out.push_back(QByteArray::fromHex(QByteArray::fromStdString(line)));
    return out;
}

// Copies a folder tree by bytes (QDir would lose a name that is not valid UTF-8).
bool CopyTree(const QByteArray& from, const QByteArray& to)
{
    if (mkdir(to.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    DIR* dir = opendir(from.constData());
    if (!dir)
        return false;
    bool ok = true;
    while (dirent* d = readdir(dir)) {
        const std::string name = d->d_name;
        if (name == "." || name == "..")
            continue;
        const QByteArray src = from + '/' + d->d_name, dst = to + '/' + d->d_name;
        struct stat st;
        if (stat(src.constData(), &st) != 0) {
            ok = false;
        } else if (S_ISDIR(st.st_mode)) {
            ok = CopyTree(src, dst) && ok;
        } else {
            std::ofstream(dst.toStdString(), std::ios::binary) << ReadAll(src.toStdString());
        }
    }
    closedir(dir);
    return ok;
}

// Removes a folder tree by bytes (QTemporaryDir cannot remove a name that is not valid UTF-8).
void RemoveTree(const QByteArray& path)
{
    if (DIR* dir = opendir(path.constData())) {
        while (dirent* d = readdir(dir)) {
            if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0)
                continue;
            const QByteArray child = path + '/' + d->d_name;
            struct stat st;
            if (lstat(child.constData(), &st) == 0 && S_ISDIR(st.st_mode))
                RemoveTree(child);
            else
                ::unlink(child.constData());
        }
        closedir(dir);
    }
    ::rmdir(path.constData());
}

struct ToolRun {
    int exitCode = -1;
    QString text;  // standard output and error
};

ToolRun RunTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    ToolRun r;
    if (!p.waitForFinished(60000))
        return r;
    r.exitCode = p.exitCode();
    r.text = QString::fromLocal8Bit(p.readAll());
    return r;
}

std::string BytesOf(const CDicomTag* t)
{
    if (!t || !t->GetBytes())
        return {};
    return std::string(reinterpret_cast<const char*>(t->GetBytes()), t->GetLength());
}

const CDicomTag* Child(const CDicomTag* record, uint16_t g, uint16_t e)
{
    for (const auto& c : record->m_Children)
        if (c->GetGroup() == g && c->GetElement() == e)
            return c.get();
    return nullptr;
}

std::vector<const CDicomTag*> Records(const CDicomHeader& h)
{
    std::vector<const CDicomTag*> out;
    if (const CDicomTag* seq = h.FindTag(0x0004, 0x1220))
        for (const auto& item : seq->m_Children)
            out.push_back(item.get());
    return out;
}

// A copy of a fixture folder in a temporary folder, its tree built from the files.
struct Copied {
    explicit Copied(const QString& part)
    {
        root = tmp.path() + "/";
        ok = tmp.isValid() && CopyTree(NativePath(kSets + "/" + part), NativePath(tmp.path() + "/set"));
        root = tmp.path() + "/set/";
    }
    ~Copied() { RemoveTree(NativePath(tmp.path() + "/set")); }
    QTemporaryDir tmp;
    QString root;
    bool ok = false;
};

}  // namespace

TEST(NativePaths, InvalidBytesSurviveTheRoundTrip)
{
    const QByteArray cases[] = {
        QByteArray("plain/IM1"),
        QByteArray("CAF\xC9"),                       // Latin-1
        QByteArray("CAF\xC3\x89"),                   // UTF-8
        QByteArray("\xED\xA0\x80x"),                 // an encoded surrogate is not UTF-8
        QByteArray("\xC0\xAF/\xF4\x90\x80\x80"),     // overlong, above U+10FFFF
        QByteArray("\xF0\x9F\x98\x80\x80\xE2\x82"),  // a valid 4-byte sequence, then stray bytes
    };
    for (const QByteArray& bytes : cases)
        EXPECT_EQ(NativePath(PathFromNative(bytes)), bytes) << bytes.toHex().toStdString();
    EXPECT_EQ(PathFromNative(QByteArray("CAF\xC3\x89")), QString::fromUtf8("CAF\u00C9"));
    // Text that never came from a name still encodes as UTF-8.
    EXPECT_EQ(NativePath(QString::fromUtf8("Gr\u00F6\u00DFe")), QByteArray("Gr\xC3\xB6\xC3\x9F"
                                                                           "e"));
}

// A Latin-1 byte in a file name: listed, filed, loaded and written into the DICOMDIR as it is, and
// the DICOMDIR's name opens the same file again. Dotted folders keep their extension-less files.
TEST(FileSets, NamesAreBytesFromListingToOpening)
{
    const std::vector<QByteArray> listed = ListedNames();
    ASSERT_EQ(listed.size(), 4u) << "missing fixture file_sets/names.list";
    Copied set("names");
    ASSERT_TRUE(set.ok);

    CFileNames names;
    ASSERT_TRUE(names.ScanFolder(set.root, true));
    std::set<QByteArray> scanned;
    for (size_t i = 0; i < names.size(); ++i)
        scanned.insert(NativePath(names.GetAt(qsizetype(i))));
    EXPECT_EQ(scanned, std::set<QByteArray>(listed.begin(), listed.end()));

    CDicomDir tree;
    tree.BuildFromFolder(set.root, true, QString(), false);
    ASSERT_EQ(tree.m_Patients.size(), 1u);
    const CDicomDirSeries& series = *tree.m_Patients[0]->m_Studies.at(0)->m_Series.at(0);
    ASSERT_EQ(series.m_Images.size(), 4u) << TreeText(tree).toStdString();
    for (const auto& image : series.m_Images) {
        CDicomFile file;
        EXPECT_TRUE(file.Load(set.root + image->GetFileName(), true))
            << NativePath(image->GetFileName()).toHex().toStdString();
    }

    ASSERT_TRUE(tree.WriteDicomdir());
    CDicomHeader h;
    ASSERT_TRUE(h.LoadHeaderInMemory(set.root + "DICOMDIR"));
    std::set<std::string> ids;
    for (const CDicomTag* r : Records(h))
        if (const CDicomTag* id = Child(r, 0x0004, 0x1500))
            ids.insert(BytesOf(id));
    EXPECT_EQ(ids.count("LATIN\\CAF\xC9"), 1u) << [&] {
        std::string all;
        for (const std::string& id : ids)
            all += QByteArray::fromStdString(id).toHex().toStdString() + " ";
        return all;
    }();
    EXPECT_EQ(ids.count("UTF8\\CAF\xC3\x89"), 1u);
    EXPECT_EQ(ids.count("SE.X\\IM1"), 1u);
    EXPECT_EQ(ids.count("John.Doe\\IM2"), 1u);

    CDicomDir back;
    back.LoadFromDicomdir(set.root, h);
    EXPECT_EQ(TreeText(back), TreeText(tree));
    ASSERT_EQ(back.m_Patients.size(), 1u);
    for (const auto& image : back.m_Patients[0]->m_Studies.at(0)->m_Series.at(0)->m_Images) {
        CDicomHeader header;
        EXPECT_TRUE(header.LoadHeader(set.root + image->GetFileName()))
            << NativePath(image->GetFileName()).toHex().toStdString();
    }
}

// A DICOMDIR written on Windows holds a name in the ANSI code page; on a disc mounted with UTF-8
// names the file is found under its UTF-8 name.
TEST(FileSets, AnsiFileIdFindsItsUtf8Name)
{
    Copied set("names");
    ASSERT_TRUE(set.ok);
    CDicomDir tree;
    tree.BuildFromFolder(set.root, true, QString(), false);
    ASSERT_TRUE(tree.WriteDicomdir());
    CDicomHeader h;
    ASSERT_TRUE(h.LoadHeaderInMemory(set.root + "DICOMDIR"));
    // LATIN/CAF<C9> now exists only under its UTF-8 name.
    const QString utf8 = QString::fromUtf8("CAF\u00C9");
    ASSERT_EQ(std::remove(NativePath(set.root + PathFromNative(QByteArray("LATIN/CAF\xC9"))).constData()), 0);
    ASSERT_EQ(std::rename(NativePath(set.root + "UTF8/" + utf8).constData(),
                          NativePath(set.root + "LATIN/" + utf8).constData()),
              0);
    CDicomDir back;
    back.LoadFromDicomdir(set.root, h);
    ASSERT_EQ(back.m_Patients.size(), 1u);
    bool found = false;
    for (const auto& image : back.m_Patients[0]->m_Studies.at(0)->m_Series.at(0)->m_Images) {
        if (image->GetFileName() != "LATIN/" + utf8)
            continue;
        found = true;
        CDicomHeader header;
        EXPECT_TRUE(header.LoadHeader(set.root + image->GetFileName()));
    }
    EXPECT_TRUE(found) << TreeText(back).toStdString();
}

// Images without any Type 2 key of the records: the keys are written empty, and dciodvfy finds
// no error in a DICOMDIR over 8.3 upper-case names.
TEST(FileSets, DicomdirOverSparseImagesPassesDciodvfy)
{
    Copied set("sparse");
    ASSERT_TRUE(set.ok);
    CDicomDir tree;
    tree.BuildFromFolder(set.root, true, QString(), false);
    ASSERT_EQ(tree.m_Patients.size(), 1u);
    ASSERT_TRUE(tree.WriteDicomdir());

    CDicomHeader h;
    ASSERT_TRUE(h.LoadHeaderInMemory(set.root + "DICOMDIR"));
    const std::vector<const CDicomTag*> records = Records(h);
    ASSERT_EQ(records.size(), 8u);
    const struct {
        size_t record;
        uint16_t group, element;
    } emptyKeys[] = {{0, 0x0010, 0x0010}, {1, 0x0008, 0x0050}, {1, 0x0008, 0x1030}};
    for (const auto& k : emptyKeys) {
        const CDicomTag* e = Child(records[k.record], k.group, k.element);
        ASSERT_NE(e, nullptr) << k.record << " " << std::hex << k.group << "," << k.element;
        EXPECT_EQ(e->GetLength(), 0u);
    }
    EXPECT_EQ(BytesOf(Child(records[3], 0x0004, 0x1500)), "PAT1\\ST1\\SE1\\IM1");

    const ToolRun vfy = RunTool("dciodvfy", {set.root + "DICOMDIR"});
    EXPECT_FALSE(vfy.text.contains("Error")) << vfy.text.toStdString();
}

// Lower-case and long names are written as they are; dciodvfy reports them (for the record, not
// as a failure of ours), and the rest of the file stays clean.
TEST(FileSets, DicomdirOverLongNamesKeepsTheNames)
{
    Copied set("long_names");
    ASSERT_TRUE(set.ok);
    CDicomDir tree;
    tree.BuildFromFolder(set.root, true, QString(), false);
    ASSERT_TRUE(tree.WriteDicomdir());
    CDicomHeader h;
    ASSERT_TRUE(h.LoadHeaderInMemory(set.root + "DICOMDIR"));
    EXPECT_EQ(BytesOf(Child(Records(h).at(3), 0x0004, 0x1500)), "patient one\\series_1\\image-0001.dcm ");
    const ToolRun vfy = RunTool("dciodvfy", {set.root + "DICOMDIR"});
    for (const QString& line : vfy.text.split('\n')) {
        if (line.contains("Error")) {
            EXPECT_TRUE(line.contains("Referenced File ID") || line.contains("invalid data values"))
                << line.toStdString();
        }
    }
    RecordProperty("dciodvfy", vfy.text.toStdString());
}

// A DICOMDIR without (0004,1200) is still a DICOMDIR and is read by the order of its records.
TEST(FileSets, DicomdirWithoutFirstRecordOffset)
{
    const QString expected = [] {
        QFile f(kSets + "/no_offset.tree");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }();
    ASSERT_FALSE(expected.isEmpty()) << "missing fixture file_sets/no_offset.tree";
    CDicomHeader h;
    ASSERT_TRUE(h.LoadHeaderInMemory(kSets + "/no_offset/DICOMDIR"));
    EXPECT_EQ(h.FindTag(0x0004, 0x1200), nullptr);
    EXPECT_EQ(h.m_nFileKind, kFileKindDicomdir);
    CDicomDir dir;
    dir.LoadFromDicomdir(kSets + "/no_offset", h);
    EXPECT_EQ(TreeText(dir), expected);
}
