// Writing a DICOMDIR for a folder of images: layout, records, values, file replacement, and the
// oracles (dcmdump, pydicom, dciodvfy) reading what we wrote.
#include "dicom/dicom_dir.h"
#include "dicom/dicom_header.h"
#include "dicom/dicom_tag.h"
#include "dicom/support/dicom_bytes.h"
#include "dicom/support/data_sets.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using kt::TreeText;

// Fixture image folder; tests copy all of it, or one patient or study folder under it, into a
// temporary root.
const QString kFiles = QStringLiteral(KELVANE_FIXTURE_DIR "/dicomdir/files");

// Recursively copies every file under from to the same relative path under to; false if from is
// not a folder, if any mkpath or copy fails (QFile::copy will not overwrite an existing file), or
// if no file was copied at all.
bool copyTree(const QString& from, const QString& to)
{
    if (!QFileInfo(from).isDir())
        return false;
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    bool any = false;
    while (it.hasNext()) {
        const QString src = it.next();
        const QString rel = QDir(from).relativeFilePath(src);
        if (!QDir(to).mkpath(QFileInfo(rel).path()) || !QFile::copy(src, to + "/" + rel))
            return false;
        any = true;
    }
    return any;
}

struct ProcessResult {
    int exitCode = -1;
    QString out;
    QString err;
};

// Waits up to 60 seconds; if the program does not start or finish in time, exitCode stays -1 and
// both outputs stay empty. The output is decoded with the local 8-bit encoding.
ProcessResult run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    ProcessResult r;
    if (!p.waitForFinished(60000))
        return r;
    r.exitCode = p.exitCode();
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

// The value's raw bytes, padding included, so callers compare against exact padded strings; an
// absent tag and a tag with no bytes both give "".
std::string bytesOf(const CDicomTag* t)
{
    if (!t || !t->GetBytes())
        return {};
    return std::string(reinterpret_cast<const char*>(t->GetBytes()), t->GetLength());
}

// Searches only the record item's direct children and returns the first match, or nullptr.
const CDicomTag* recordElement(const CDicomTag* record, uint16_t g, uint16_t e)
{
    for (const auto& c : record->m_Children)
        if (c->GetGroup() == g && c->GetElement() == e)
            return c.get();
    return nullptr;
}

// A folder copied from the fixture set (or a part of it), its tree built from the files.
class WrittenSet {
public:
    // ok is false when the temporary folder is unusable or nothing was copied, and only then is
    // the tree left unbuilt; root always ends with '/'.
    explicit WrittenSet(const QString& part = {})
    {
        ok = tmp.isValid() && copyTree(kFiles + part, tmp.path());
        root = tmp.path() + "/";
        if (ok)
            tree.BuildFromFolder(root, true, QString(), false);
    }

    QString path() const { return root + "DICOMDIR"; }

    bool readBack(CDicomHeader& h) { return h.LoadHeaderInMemory(path()); }

    // The items of (0004,1220) in file order, or an empty list if the sequence is absent; the
    // pointers are owned by h and are valid only while it lives.
    std::vector<const CDicomTag*> records(CDicomHeader& h)
    {
        std::vector<const CDicomTag*> out;
        if (const CDicomTag* seq = h.FindTag(0x0004, 0x1220))
            for (const auto& item : seq->m_Children)
                out.push_back(item.get());
        return out;
    }

    QTemporaryDir tmp;
    QString root;
    CDicomDir tree;
    bool ok = false;
};

// Joins each record's (0004,1430) value with a '|' after it, pads kept, e.g. "PATIENT |STUDY |"; a
// record without a type adds just "|".
QString types(const std::vector<const CDicomTag*>& records)
{
    QString out;
    for (const CDicomTag* r : records)
        out += QString::fromLatin1(bytesOf(recordElement(r, 0x0004, 0x1430))) + "|";
    return out;
}

}  // namespace

TEST(DicomdirWrite, LayoutAndFileMeta)
{
    WrittenSet set;
    ASSERT_TRUE(set.ok) << "missing fixture " << kFiles.toStdString();
    ASSERT_TRUE(set.tree.WriteDicomdir());
    const std::vector<uint8_t> bytes = kt::readFileBytes(set.path().toStdString());
    ASSERT_GT(bytes.size(), 140u);
    // A 128-byte zero preamble, then "DICM" at 128 to 131.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 128), std::vector<uint8_t>(128, 0));
    EXPECT_EQ(std::string(bytes.begin() + 128, bytes.begin() + 132), "DICM");
    // (0002,0000) UL 4 <n>: n is the byte count of the group-0002 elements after it.
    EXPECT_EQ(kt::hexOf(std::vector<uint8_t>(bytes.begin() + 132, bytes.begin() + 140)),
              "02 00 00 00 55 4c 04 00");
    // Read in host byte order, which matches the file's little-endian value on a little-endian
    // machine.
    uint32_t groupLength = 0;
    std::memcpy(&groupLength, bytes.data() + 140, 4);
    // Walks the explicit-VR group-0002 elements after the group length: OB has two reserved bytes
    // and a 4-byte length (12-byte header), the others a 2-byte length (8-byte header), so a
    // 20-byte UI moves pos by 28. The walk stops at the first element of another group.
    size_t pos = 144;
    while (pos + 8 <= bytes.size() && bytes[pos] == 0x02 && bytes[pos + 1] == 0x00) {
        const std::string vr(bytes.begin() + pos + 4, bytes.begin() + pos + 6);
        uint32_t length = 0;
        if (vr == "OB") {
            std::memcpy(&length, bytes.data() + pos + 8, 4);
            pos += 12 + length;
        } else {
            length = uint32_t(bytes[pos + 6]) | uint32_t(bytes[pos + 7]) << 8;
            pos += 8 + length;
        }
    }
    // The bytes walked from 144 must equal the stored group length.
    EXPECT_EQ(groupLength, pos - 144);

    CDicomHeader h;
    ASSERT_TRUE(set.readBack(h));
    EXPECT_EQ(bytesOf(h.FindTag(0x0002, 0x0001)), std::string("\x00\x01", 2));
    EXPECT_EQ(bytesOf(h.FindTag(0x0002, 0x0002)), std::string("1.2.840.10008.1.3.10"));
    // UIDs of odd length are padded with one NUL to even, so this 19-character one is 20 bytes.
    EXPECT_EQ(bytesOf(h.FindTag(0x0002, 0x0010)), std::string("1.2.840.10008.1.2.1\0", 20));
    EXPECT_EQ(bytesOf(h.FindTag(0x0002, 0x0012)), std::string("1.2.276.0.7230010.3.0.3.5.4\0", 28));
    EXPECT_EQ(bytesOf(h.FindTag(0x0004, 0x1130)), "PRELVINOX ");
    EXPECT_EQ(bytesOf(h.FindTag(0x0004, 0x1212)), std::string("\0\0", 2));
    const std::string uid = bytesOf(h.FindTag(0x0002, 0x0003));
    // Only the prefix is fixed, as the rest differs per write; the length must be even.
    EXPECT_EQ(uid.rfind("1.2.276.0.7230010.3.1.4.", 0), 0u) << uid;
    EXPECT_EQ(uid.size() % 2, 0u);
    EXPECT_EQ(h.FindTag(0x0002, 0x0013), nullptr);
    EXPECT_EQ(h.FindTag(0x0002, 0x0016), nullptr);
    EXPECT_EQ(h.m_nFileKind, kFileKindDicomdir);
    // Group length elements may appear in group 0002 only.
    for (const auto& t : h.GetTags())
        EXPECT_TRUE(t->GetElement() != 0x0000 || t->GetGroup() == 0x0002) << t->GetGroup();
}

TEST(DicomdirWrite, RecordsInTreeOrderWithOffsetsAtItemTags)
{
    WrittenSet set("/PAT1/ST1");  // one patient, one study, series 2 and 1 of three images each
    ASSERT_TRUE(set.ok);
    ASSERT_TRUE(set.tree.WriteDicomdir());
    CDicomHeader h;
    ASSERT_TRUE(set.readBack(h));
    const auto recs = set.records(h);
    EXPECT_EQ(types(recs), "PATIENT |STUDY |SERIES|IMAGE |IMAGE |IMAGE |SERIES|IMAGE |IMAGE |IMAGE |");
    // Series 1's record comes first even though the comment lists series 2 first; each series
    // record is followed by its images.
    ASSERT_EQ(recs.size(), 10u);  // 1 + 1 + (1 + 3) * 2
    EXPECT_EQ(bytesOf(recordElement(recs[2], 0x0020, 0x0011)), "1 ");
    EXPECT_EQ(bytesOf(recordElement(recs[6], 0x0020, 0x0011)), "2 ");
    // File IDs are backslash-separated paths relative to the root, padded with a space to even
    // length: SE1\IM1 is 7 characters, 8 with the pad.
    EXPECT_EQ(bytesOf(recordElement(recs[3], 0x0004, 0x1500)), std::string("SE1\\IM1 "));

    const std::vector<uint8_t> bytes = kt::readFileBytes(set.path().toStdString());
    // A UL offset value, or 0 when the element is missing or is not 4 bytes long.
    auto value = [](const CDicomTag* t) {
        uint32_t v = 0;
        if (t && t->GetLength() == 4)
            std::memcpy(&v, t->GetBytes(), 4);
        return v;
    };
    // FE FF 00 E0 is the item tag (FFFE,E000) in little-endian order.
    auto isItemTag = [&](uint32_t at) {
        return at + 4 <= bytes.size() &&
               kt::hexOf(std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + at + 4)) == "fe ff 00 e0";
    };
    std::vector<uint32_t> at;
    for (const CDicomTag* r : recs) {
        // m_nFileOffset is where the item's elements begin, so minus 8 (item tag and length) is
        // where the item starts, which is what the offsets must point to.
        at.push_back(uint32_t(r->m_nFileOffset - 8));
        EXPECT_TRUE(isItemTag(at.back()));
        // (0004,1410) holds FFFF in every record.
        EXPECT_EQ(bytesOf(recordElement(r, 0x0004, 0x1410)), "\xFF\xFF");
    }
    // The root's first and last record offsets both point at the patient item.
    EXPECT_EQ(value(h.FindTag(0x0004, 0x1200)), at[0]);
    EXPECT_EQ(value(h.FindTag(0x0004, 0x1202)), at[0]);  // the only patient is also the last
    // (0004,1400) points to the next record on the same level and (0004,1420) to the first on the
    // level below; 0 means none. Series 1 (recs[2]) goes next to series 2 at at[6] and down to its
    // first image at at[3]; the last image has neither.
    EXPECT_EQ(value(recordElement(recs[0], 0x0004, 0x1400)), 0u);
    EXPECT_EQ(value(recordElement(recs[0], 0x0004, 0x1420)), at[1]);
    EXPECT_EQ(value(recordElement(recs[1], 0x0004, 0x1420)), at[2]);
    EXPECT_EQ(value(recordElement(recs[2], 0x0004, 0x1400)), at[6]);
    EXPECT_EQ(value(recordElement(recs[2], 0x0004, 0x1420)), at[3]);
    EXPECT_EQ(value(recordElement(recs[3], 0x0004, 0x1400)), at[4]);
    EXPECT_EQ(value(recordElement(recs[5], 0x0004, 0x1400)), 0u);
    EXPECT_EQ(value(recordElement(recs[5], 0x0004, 0x1420)), 0u);
    EXPECT_EQ(value(recordElement(recs[6], 0x0004, 0x1400)), 0u);
}

TEST(DicomdirWrite, RecordValuesCopiedFromImages)
{
    WrittenSet set("/PAT2");
    ASSERT_TRUE(set.ok);
    ASSERT_TRUE(set.tree.WriteDicomdir());
    CDicomHeader h;
    ASSERT_TRUE(set.readBack(h));
    const auto recs = set.records(h);
    // PAT2 gives seven records: one patient, one study, one series and four images.
    ASSERT_EQ(recs.size(), 7u);
    // Lists each record's element tags in stored order as hex group and element, for comparing the
    // whole set at once.
    auto keys = [](const CDicomTag* r) {
        QString out;
        for (const auto& c : r->m_Children)
            out += QString::asprintf("%04X%04X ", c->GetGroup(), c->GetElement());
        return out.trimmed();
    };
    EXPECT_EQ(keys(recs[0]),
              "00041400 00041410 00041420 00041430 00080005 00100010 00100020 00100030 00100040");
    EXPECT_EQ(keys(recs[1]), "00041400 00041410 00041420 00041430 00080005 00080020 00080030 00080050 "
                             "00080090 00081030 0020000D 00200010");
    // The fixture has no Institution Address nor Performing Physician: those are left out.
    EXPECT_EQ(keys(recs[2]), "00041400 00041410 00041420 00041430 00080005 00080060 00080070 00080080 "
                             "0008103E 0020000E 00200011");
    // Image records add the file ID and the referenced SOP class, instance and transfer syntax
    // UIDs, (0004,1500) to (0004,1512), to the values taken from the image.
    EXPECT_EQ(keys(recs[3]), "00041400 00041410 00041420 00041430 00041500 00041510 00041511 00041512 "
                             "00080005 00080008 00080023 00080033 00180015 00200013");
    EXPECT_EQ(bytesOf(recordElement(recs[0], 0x0010, 0x0010)), "ROE^JANE");
    // A 1-character CS value is padded with a space to 2 bytes.
    EXPECT_EQ(bytesOf(recordElement(recs[0], 0x0010, 0x0040)), "M ");
    EXPECT_EQ(bytesOf(recordElement(recs[3], 0x0004, 0x1500)), std::string("ST3\\SE5\\IM1 "));
    EXPECT_EQ(bytesOf(recordElement(recs[3], 0x0004, 0x1510)),
              std::string("1.2.840.10008.5.1.4.1.1.2\0", 26));
    // A 36-character UID is already even, so it gets no NUL.
    EXPECT_EQ(bytesOf(recordElement(recs[3], 0x0004, 0x1511)), "1.2.826.0.1.3680043.10.1049.40.3.5.1");
    EXPECT_EQ(bytesOf(recordElement(recs[3], 0x0004, 0x1512)), std::string("1.2.840.10008.1.2.1\0", 20));
    EXPECT_EQ(bytesOf(recordElement(recs[3], 0x0008, 0x0008)), "ORIGINAL\\PRIMARY\\AXIAL");
}

TEST(DicomdirWrite, FileIdPadding)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    ASSERT_TRUE(QDir(tmp.path()).mkpath("CT"));
    ASSERT_TRUE(QFile::copy(kFiles + "/PAT2/ST3/SE5/IM1", tmp.path() + "/CT/IM1"));
    ASSERT_TRUE(QFile::copy(kFiles + "/PAT2/ST3/SE5/IM2", tmp.path() + "/CT/IM12"));
    CDicomDir tree;
    tree.BuildFromFolder(tmp.path() + "/", true, QString(), false);
    ASSERT_TRUE(tree.WriteDicomdir());
    CDicomHeader h;
    ASSERT_TRUE(h.LoadHeaderInMemory(tmp.path() + "/DICOMDIR"));
    const CDicomTag* seq = h.FindTag(0x0004, 0x1220);
    ASSERT_NE(seq, nullptr);
    // Patient, study, series and the two images.
    ASSERT_EQ(seq->m_Children.size(), 5u);
    EXPECT_EQ(bytesOf(recordElement(seq->m_Children[3].get(), 0x0004, 0x1500)), "CT\\IM1");
    // CT\IM1 is 6 bytes and stays bare, while CT\IM12 is 7 and gets one space.
    EXPECT_EQ(bytesOf(recordElement(seq->m_Children[4].get(), 0x0004, 0x1500)), std::string("CT\\IM12 "));
}

// Files made in the test from a fixture image: group 0002 and SOP elements removed, written as a
// bare implicit VR data set.
TEST(DicomdirWrite, UidFallbacks)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // Leading group-0002 elements are dropped one by one until another group comes first,
    // optionally with SOP Class and Instance UID, and each remaining tag is written implicit VR
    // with no preamble. A failed ASSERT here returns from the lambda only.
    auto makeBare = [&](const QString& name, bool keepSop) {
        CDicomHeader h;
        ASSERT_TRUE(h.LoadFull(kFiles + "/PAT2/ST3/SE5/IM1"));
        while (h.GetSize() && h.GetAt(0)->GetGroup() == 0x0002)
            h.RemoveTagAt(0);
        if (!keepSop) {
            h.RemoveTag(0x0008, 0x0016);
            h.RemoveTag(0x0008, 0x0018);
        }
        h.m_bPart10 = false;
        h.m_bExplicitVR = false;
        std::FILE* f = std::fopen((tmp.path() + "/" + name).toLocal8Bit().constData(), "wb");
        ASSERT_NE(f, nullptr);
        for (size_t i = 0; i < h.GetSize(); ++i)
            ASSERT_TRUE(h.WriteTag(f, h.GetAt(i)));
        std::fclose(f);
    };
    makeBare("SOP", true);
    makeBare("NOSOP", false);
    CDicomDir tree;
    tree.BuildFromFolder(tmp.path() + "/", false, QString(), false);
    ASSERT_EQ(tree.m_Patients.size(), 1u);
    ASSERT_TRUE(tree.WriteDicomdir());
    CDicomHeader h;
    ASSERT_TRUE(h.LoadHeaderInMemory(tmp.path() + "/DICOMDIR"));
    const CDicomTag* seq = h.FindTag(0x0004, 0x1220);
    ASSERT_NE(seq, nullptr);
    int checked = 0;
    for (const auto& r : seq->m_Children) {
        const std::string id = bytesOf(recordElement(r.get(), 0x0004, 0x1500));
        // Patient, study and series records have no file ID and are skipped.
        if (id.empty())
            continue;
        const std::string ts = bytesOf(recordElement(r.get(), 0x0004, 0x1512));
        EXPECT_EQ(ts, std::string("1.2.840.10008.1.2\0", 18)) << id;  // the syntax it was read with
        // Without SOP elements, class and instance UID get the same value.
        if (id.rfind("NOSOP", 0) == 0) {
            EXPECT_EQ(bytesOf(recordElement(r.get(), 0x0004, 0x1510)),
                      std::string("1.840.99999.99.99.9\0", 20));
            EXPECT_EQ(bytesOf(recordElement(r.get(), 0x0004, 0x1511)),
                      std::string("1.840.99999.99.99.9\0", 20));
        } else {
            EXPECT_EQ(bytesOf(recordElement(r.get(), 0x0004, 0x1510)),
                      std::string("1.2.840.10008.5.1.4.1.1.2\0", 26));
        }
        ++checked;
    }
    // Both bare files must have an image record.
    EXPECT_EQ(checked, 2);
}

TEST(DicomdirWrite, UnreadableImagesLeaveNoRecords)
{
    WrittenSet set("/PAT1");
    ASSERT_TRUE(set.ok);
    // After the tree was built: the first image of series 1 goes, and every image of study 2.
    ASSERT_TRUE(QFile::remove(set.root + "ST1/SE1/IM1"));
    ASSERT_TRUE(QFile::remove(set.root + "ST2/SE1/IM1"));
    ASSERT_TRUE(set.tree.WriteDicomdir());
    CDicomHeader h;
    ASSERT_TRUE(set.readBack(h));
    const auto recs = set.records(h);
    // Nine records: series 1 keeps IM2 and IM3, series 2 keeps three images, and study 2 leaves no
    // record.
    EXPECT_EQ(types(recs), "PATIENT |STUDY |SERIES|IMAGE |IMAGE |SERIES|IMAGE |IMAGE |IMAGE |");
    ASSERT_EQ(recs.size(), 9u);
    EXPECT_EQ(bytesOf(recordElement(recs[3], 0x0004, 0x1500)), std::string("ST1\\SE1\\IM2 "));

    // Nothing readable at all: an empty record sequence, and true.
    for (const char* f : {"ST1/SE1/IM2", "ST1/SE1/IM3", "ST1/SE2/IM1", "ST1/SE2/IM2", "ST1/SE2/IM3"})
        ASSERT_TRUE(QFile::remove(set.root + f));
    ASSERT_TRUE(set.tree.WriteDicomdir());
    CDicomHeader empty;
    ASSERT_TRUE(set.readBack(empty));
    ASSERT_NE(empty.FindTag(0x0004, 0x1220), nullptr);
    EXPECT_TRUE(set.records(empty).empty());
}

TEST(DicomdirWrite, ReplacesReadOnlyOldFileAndKeepsItOnFailure)
{
    WrittenSet set("/PAT2");
    ASSERT_TRUE(set.ok);
    {
        QFile old(set.path());
        // A 3-byte old file, made owner read-only, must still be replaced.
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    ASSERT_TRUE(QFile::setPermissions(set.path(), QFileDevice::ReadOwner));
    ASSERT_TRUE(set.tree.WriteDicomdir());
    EXPECT_GT(QFileInfo(set.path()).size(), 1000);
    // The new file is writable by its owner again.
    EXPECT_TRUE(QFileInfo(set.path()).permissions() & QFileDevice::WriteOwner);

    // A DICOMDIR that cannot be replaced (here a folder of that name) is reported and left as it
    // is, with no temporary file left behind.
    WrittenSet blocked("/PAT2");
    ASSERT_TRUE(blocked.ok);
    ASSERT_TRUE(QDir(blocked.root).mkdir("DICOMDIR"));
    EXPECT_FALSE(blocked.tree.WriteDicomdir());
    EXPECT_TRUE(QFileInfo(blocked.path()).isDir());
    // The filter finds any file whose name starts with "DICOMDIR." in the root.
    EXPECT_TRUE(QDir(blocked.root).entryList({"DICOMDIR.*"}, QDir::Files).isEmpty());

    // A root folder given without its final separator still gets the file inside it.
    QTemporaryDir bare;
    ASSERT_TRUE(bare.isValid());
    CDicomDir unslashed;
    unslashed.m_strRootFolder = bare.path();
    // No tree was built here, so this writes a DICOMDIR with no patients.
    ASSERT_TRUE(unslashed.WriteDicomdir());
    EXPECT_TRUE(QFileInfo(bare.path() + "/DICOMDIR").isFile());
    EXPECT_FALSE(QFileInfo(bare.path() + "DICOMDIR").exists());
    // A file written beside the temporary folder would outlive it, so it is removed in case it
    // exists.
    QFile::remove(bare.path() + "DICOMDIR");

    CDicomDir nowhere;
    nowhere.m_strRootFolder = blocked.root + "missing/";
    // A root folder that does not exist fails, as does an empty root.
    EXPECT_FALSE(nowhere.WriteDicomdir());
    CDicomDir noRoot;
    EXPECT_FALSE(noRoot.WriteDicomdir());
}

TEST(DicomdirWrite, ReadsBackIntoTheSameTree)
{
    WrittenSet set;
    ASSERT_TRUE(set.ok);
    ASSERT_TRUE(set.tree.WriteDicomdir());
    CDicomHeader h;
    ASSERT_TRUE(set.readBack(h));
    CDicomDir back;
    back.LoadFromDicomdir(set.root, h);
    // The tree read back through the record offsets matches the one built from the folder.
    EXPECT_EQ(TreeText(back), TreeText(set.tree));
    EXPECT_EQ(back.m_Patients.size(), 2u);
    EXPECT_EQ(back.GetRootFolder(), set.root);

    // The same tree also when nesting by order alone (the records are depth-first).
    CDicomDir byOrder;
    byOrder.m_strRootFolder = set.root;
    for (const auto& r : back.m_RecordHeaders)
        byOrder.m_RecordHeaders.push_back(std::make_unique<CDicomHeader>(r.get()));
    byOrder.NestRecords();
    EXPECT_EQ(TreeText(byOrder), TreeText(set.tree));
}

TEST(DicomdirWrite, OraclesReadTheFile)
{
    WrittenSet set;
    ASSERT_TRUE(set.ok);
    ASSERT_TRUE(set.tree.WriteDicomdir());

    // dcmdump must exit 0 and print nothing on stderr.
    const ProcessResult dump = run("dcmdump", {"-q", "+E", set.path()});
    EXPECT_EQ(dump.exitCode, 0) << dump.err.toStdString();
    EXPECT_TRUE(dump.err.isEmpty()) << dump.err.toStdString();

    // pydicom links the records by their offsets and fails on any that points elsewhere.
    const ProcessResult py =
        run("/usr/bin/python3", {"-c",
                                 "import sys, pydicom\n"
                                 "ds = pydicom.dcmread(sys.argv[1])\n"
                                 "print(len(ds.DirectoryRecordSequence), len(ds.patient_records))\n",
                                 set.path()});
    EXPECT_EQ(py.exitCode, 0) << py.err.toStdString();
    // 20 records and 2 patient records as linked through the offsets.
    EXPECT_EQ(py.out.trimmed(), "20 2") << py.err.toStdString();

    const ProcessResult vfy = run("dciodvfy", {set.path()});
    const QString all = vfy.out + vfy.err;
    // The verifiers' output must not contain "Error", on either stream.
    EXPECT_FALSE(all.contains("Error")) << all.toStdString();

    const ProcessResult ent = run("dcentvfy", {set.path()});
    EXPECT_FALSE((ent.out + ent.err).contains("Error")) << (ent.out + ent.err).toStdString();
}
