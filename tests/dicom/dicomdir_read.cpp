// DICOMDIR records into the study tree: by their offsets (files of other writers, records in any
// order) or by their order, and the rules for record types and Referenced File IDs.
#include "dicom/dicom_dir.h"
#include "dicom/dicom_header.h"
#include "dicom/dicom_tag.h"
#include "dicom/support/data_sets.h"
#include "dicom/support/dicom_bytes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <memory>
#include <span>
#include <string>

namespace {

using kt::TreeText;

const QString kSet = QStringLiteral(KELVANE_FIXTURE_DIR "/dicomdir/set");

QString readText(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

std::unique_ptr<CDicomTag> text(uint16_t g, uint16_t e, std::string_view value)
{
    auto t = std::make_unique<CDicomTag>(g, e);
    if (!value.empty())
        t->SetValue(value.data(), uint32_t(value.size()));
    return t;
}

// An in-memory DICOMDIR: records without file offsets, so they nest by their order.
class RecordList {
public:
    RecordList()
    {
        auto seq = std::make_unique<CDicomTag>(0x0004, 0x1220);
        seq->SetVR(u"SQ");
        m_seq = seq.get();
        m_set.AppendTag(seq.release());
    }

    CDicomTag* record(std::string_view type)
    {
        auto item = std::make_unique<CDicomTag>(0xFFFE, 0xE000);
        CDicomTag* raw = item.get();
        if (!type.empty()) {
            auto t = std::make_unique<CDicomTag>(0x0004, 0x1430);
            TagBytes block = MakeTagBytes(type.size());
            std::memcpy(block.get(), type.data(), type.size());
            t->SetRawValue(uint16_t(type.size()), 0, std::move(block));  // exactly as given
            raw->AddChild(t.release());
        }
        m_seq->AddChild(item.release());
        return raw;
    }

    CDicomTag* patient(std::string_view type, std::string_view name)
    {
        CDicomTag* r = record(type);
        r->AddChild(text(0x0010, 0x0010, name).release());
        return r;
    }

    CDicomTag* study(std::string_view uid)
    {
        CDicomTag* r = record("STUDY ");
        r->AddChild(text(0x0020, 0x000D, uid).release());
        return r;
    }

    CDicomTag* series(std::string_view number)
    {
        CDicomTag* r = record("SERIES");
        r->AddChild(text(0x0020, 0x0011, number).release());
        return r;
    }

    CDicomTag* image(std::string_view fileId, std::string_view type = "IMAGE ")
    {
        CDicomTag* r = record(type);
        auto id = std::make_unique<CDicomTag>(0x0004, 0x1500);
        if (!fileId.empty()) {
            TagBytes block = MakeTagBytes(fileId.size());
            std::memcpy(block.get(), fileId.data(), fileId.size());
            id->SetRawValue(uint16_t(fileId.size()), 0, std::move(block));
        }
        r->AddChild(id.release());
        return r;
    }

    void emptyItem() { m_seq->AddChild(new CDicomTag(0xFFFE, 0xE000)); }

    CDicomHeader& set() { return m_set; }

private:
    CDicomHeader m_set;
    CDicomTag* m_seq = nullptr;
};

}  // namespace

TEST(DicomdirRead, DcmmkdirFileGivesItsTree)
{
    const QString expected = readText(kSet + "/../set.tree");
    ASSERT_FALSE(expected.isEmpty()) << "missing fixture set.tree";
    CDicomHeader h;
    ASSERT_TRUE(h.LoadHeaderInMemory(kSet + "/DICOMDIR"));
    EXPECT_EQ(h.m_nFileKind, kFileKindDicomdir);
    CDicomDir dir;
    dir.LoadFromDicomdir(kSet, h);
    EXPECT_EQ(dir.GetRootFolder(), kSet + "/");
    EXPECT_EQ(TreeText(dir), expected);
    EXPECT_EQ(dir.m_RecordHeaders.size(), 20u);
    // Record-header fields of the nodes.
    ASSERT_FALSE(dir.m_Patients.empty());
    const CDicomDirPatient& p = *dir.m_Patients[0];
    EXPECT_EQ(p.m_pRecordHeader, dir.m_RecordHeaders[0].get());
    const CDicomDirSeries& se = *p.m_Studies[0]->m_Series[0];
    EXPECT_EQ(se.m_strModality, "CT");
    EXPECT_EQ(se.m_Images[0]->m_nInstanceNumber, 0u);
    EXPECT_NE(se.m_Images[0]->m_pRecordHeader, nullptr);
    EXPECT_EQ(p.m_Studies[0]->m_strStudyDescription, "Study 3");
}

// Records stored breadth-first and linked by offsets: nesting by order alone would put every
// study under the last patient.
TEST(DicomdirRead, OffsetsDecideTheNesting)
{
    const QString expected = readText(kSet + "/../set.tree");
    ASSERT_FALSE(expected.isEmpty()) << "missing fixture set.tree";
    CDicomHeader h;
    ASSERT_TRUE(h.LoadHeaderInMemory(kSet + "/DICOMDIR.BFS"));
    CDicomDir dir;
    dir.LoadFromDicomdir(kSet, h);
    EXPECT_EQ(TreeText(dir), expected);
}

TEST(DicomdirRead, RecordTypeForms)
{
    RecordList r;
    r.patient("PATIENT ", "A");
    r.study("1.1");
    r.series("1");
    r.image("IM1", std::string_view("IMAGE\0", 6));
    r.image("IM2", "image");
    r.patient("patient", "B");
    r.patient("PATIENT", "C");
    r.patient("PATIENTX", "D");  // not a patient
    r.record("PRIVATE");
    CDicomDir dir;
    dir.LoadFromDicomdir("/nowhere", r.set());
    EXPECT_EQ(TreeText(dir), "PATIENT A|\n  STUDY 1.1\n    SERIES 1\n      IMAGE IM1\n      IMAGE IM2\n"
                             "PATIENT B|\nPATIENT C|\n");
    EXPECT_EQ(dir.GetRootFolder(), "/nowhere/");
    EXPECT_EQ(dir.m_RecordHeaders.size(), 9u);
}

TEST(DicomdirRead, OrderNestingAndSeriesOrder)
{
    RecordList r;
    r.study("0.9");  // before any patient: no node
    r.patient("PATIENT ", "A");
    r.series("7");    // before any study: no node
    r.image("LOST");  // before any series: no node
    r.study("1.1");
    r.series("3");
    r.image("A3");
    r.emptyItem();  // skipped without shifting anything
    r.series("1");
    r.image("A1");
    r.image("B1");
    r.series("2");
    r.image("A2");
    r.patient("PATIENT ", "B");
    r.series("9");  // joins the last study of the earlier patient
    r.record("");   // an item without elements
    CDicomDir dir;
    dir.LoadFromDicomdir("/r", r.set());
    EXPECT_EQ(TreeText(dir), "PATIENT A|\n  STUDY 1.1\n    SERIES 1\n      IMAGE A1\n      IMAGE B1\n"
                             "    SERIES 2\n      IMAGE A2\n    SERIES 3\n      IMAGE A3\n    SERIES 9\n"
                             "PATIENT B|\n");
    EXPECT_EQ(dir.m_RecordHeaders.size(), 14u);  // every item with elements, typed or not
}

TEST(DicomdirRead, ReferencedFileIds)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString root = tmp.path();
    ASSERT_TRUE(QDir(root).mkpath("images"));
    QFile cdFile(root + "/images/im0002;1");
    ASSERT_TRUE(cdFile.open(QIODevice::WriteOnly));
    cdFile.close();

    RecordList r;
    r.patient("PATIENT", "A");
    r.study("1");
    r.series("1");
    r.image("IMAGES\\IM0001 ");                         // blank pad dropped
    r.image(std::string_view("IMAGES\\IM0003\0", 14));  // NUL pad
    r.image("IMAGES\\IM0002");                          // on disk as images/im0002;1
    r.image("\\ETC\\PASSWD");                           // absolute: refused
    r.image("..\\OUTSIDE");                             // refused
    r.image("IMAGES\\..\\..\\OUTSIDE");                 // refused
    r.image("IMAGES/../../OUTSIDE");                    // refused, whatever the separator
    r.image("");                                        // no value: no image
    r.image("CAF\xC9");                                 // ANSI code page
    CDicomDir dir;
    dir.LoadFromDicomdir(root, r.set());
    EXPECT_EQ(TreeText(dir), QString::fromUtf8("PATIENT A|\n  STUDY 1\n    SERIES 1\n"
                                               "      IMAGE IMAGES/IM0001\n"
                                               "      IMAGE IMAGES/IM0003\n"
                                               "      IMAGE images/im0002;1\n"
                                               "      IMAGE CAF\u00C9\n"));
}

TEST(DicomdirRead, NoRecordSequenceGivesEmptyTree)
{
    CDicomHeader empty;
    CDicomDir dir;
    dir.LoadFromDicomdir("/r/", empty);
    EXPECT_TRUE(dir.m_Patients.empty());
    EXPECT_EQ(dir.GetRootFolder(), "/r/");
    RecordList none;
    dir.LoadFromDicomdir("/r/", none.set());
    EXPECT_TRUE(dir.m_Patients.empty());
    EXPECT_TRUE(dir.m_RecordHeaders.empty());
}

// A file whose offsets point nowhere falls back to the record order.
TEST(DicomdirRead, BrokenOffsetsFallBackToOrder)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString copy = tmp.filePath("DICOMDIR");
    ASSERT_TRUE(QFile::copy(kSet + "/DICOMDIR", copy));
    CDicomHeader h;
    ASSERT_TRUE(h.LoadHeaderInMemory(copy));
    CDicomTag* root = h.FindTag(0x0004, 0x1200);
    ASSERT_NE(root, nullptr);
    const uint32_t bogus = 7;
    root->SetValue(&bogus, 4);
    CDicomDir dir;
    dir.LoadFromDicomdir(kSet, h);
    EXPECT_EQ(TreeText(dir), readText(kSet + "/../set.tree"));  // dcmmkdir writes depth-first
}

// A DICOMDIR that ends inside a directory record keeps every complete record and opens with them;
// the record the file ends in is dropped, wherever in it the cut falls. A file cut before its
// records, and a cut sequence of any other kind, are still refused.
TEST(DicomdirRead, CutInsideARecordKeepsTheCompleteOnes)
{
    const QString expected = readText(kSet + "/../set.cut.tree");
    ASSERT_FALSE(expected.isEmpty()) << "missing fixture set.cut.tree";
    {
        CDicomHeader h;
        ASSERT_TRUE(h.LoadHeaderInMemory(kSet + "/DICOMDIR.CUT"));
        EXPECT_EQ(h.m_nFileKind, kFileKindDicomdir);
        CDicomDir dir;
        dir.LoadFromDicomdir(kSet, h);
        EXPECT_EQ(TreeText(dir), expected);
        EXPECT_EQ(dir.m_RecordHeaders.size(), 19u);
    }

    QFile source(kSet + "/DICOMDIR");
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray whole = source.readAll();
    CDicomHeader intact;
    ASSERT_TRUE(intact.LoadHeaderInMemory(kSet + "/DICOMDIR"));
    const CDicomTag* records = intact.FindTag(0x0004, 0x1220);
    ASSERT_NE(records, nullptr);
    ASSERT_EQ(records->GetChildCount(), 20u);
    // Where the last record's item header starts (its offset is where its elements start).
    const qsizetype lastItem = qsizetype(records->GetChild(19)->m_nFileOffset) - 8;
    const qsizetype firstItem = qsizetype(records->GetChild(0)->m_nFileOffset) - 8;
    struct Cut {
        const char* what;
        qsizetype keep;  // bytes of the file kept
        int records;     // -1: refused
    };
    const Cut cuts[] = {
        {"in the last record's item header", lastItem + 4, 19},
        {"right after its item header", lastItem + 8, 19},
        {"between records", lastItem, 19},
        {"one byte short", whole.size() - 1, 19},
        {"inside the first record", firstItem + 20, 0},
        {"before the records", firstItem - 30, -1},
    };
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.what);
        const QString path = tmp.filePath("DICOMDIR");
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(whole.left(c.keep));
        out.close();
        CDicomHeader h;
        const bool loaded = h.LoadHeaderInMemory(path);
        EXPECT_EQ(loaded, c.records >= 0);
        if (!loaded)
            continue;
        CDicomDir dir;
        dir.LoadFromDicomdir(kSet, h);
        EXPECT_EQ(dir.m_RecordHeaders.size(), size_t(c.records));
        if (c.records == 19) {
            EXPECT_EQ(TreeText(dir), expected);
        }
    }

    // The same cut in any other sequence fails the load as before.
    for (const uint16_t element : {uint16_t(0x1220), uint16_t(0x1221)}) {
        kt::DicomBytes b(true, true);
        b.preamble();
        b.element(0x0002, 0x0010, "UI", std::string("1.2.840.10008.1.2.1\0", 20));
        b.element(0x0004, 0x1130, "CS", "SET ");
        b.elementU32(0x0004, 0x1200, "UL", {0});
        b.elementU32(0x0004, 0x1202, "UL", {0});
        b.elementU16(0x0004, 0x1212, "US", {0});
        b.elementU16(0x0004, 0x1214, "US", {0});
        b.sequence(0x0004, element, 60).item(52).element(0x0004, 0x1430, "CS", "PATIENT ");
        CDicomHeader h;
        EXPECT_EQ(h.LoadHeaderInMemory(std::span<const uint8_t>(b.bytes())), element == 0x1220) << element;
    }
}
