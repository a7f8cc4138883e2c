// Length upkeep after a change, DICOMDIR record offsets, and an oracle read of a written file.
#include "dicom/dicom_header.h"
#include "dicom/dicom_tag.h"
#include "dicom/support/dicom_bytes.h"
#include "dicom/support/data_sets.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using kt::AddChild;
using kt::Container;
using kt::Tag;

// Copies 4 bytes at the offset into an integer in host byte order, which matches the file's
// little-endian lengths only on a little-endian host.
uint32_t u32At(const std::vector<uint8_t>& b, uint64_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// Gives the 4-byte value of an element, and 0 for a null element, one without bytes, or one whose
// length is not 4, so a missing offset element reads as 0.
uint32_t valueOf(const CDicomTag* t)
{
    uint32_t v = 0;
    if (t && t->GetBytes() && t->GetLength() == 4)
        std::memcpy(&v, t->GetBytes(), 4);
    return v;
}

// Preamble, "DICM" and every top-level element.
bool writePart10(CDicomHeader& h, const std::string& path)
{
    // Writes a 128-byte zero preamble, "DICM", then each top-level element in order, stopping at
    // the first failure; fclose is checked as well, since buffered bytes are only written out
    // then.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    static const uint8_t zeros[128] = {};
    bool ok = std::fwrite(zeros, 1, 128, f) == 128 && std::fwrite("DICM", 1, 4, f) == 4;
    for (size_t i = 0; ok && i < h.GetSize(); ++i)
        ok = h.WriteTag(f, h.GetAt(i));
    return std::fclose(f) == 0 && ok;
}

// Appends a directory record item: zero next-record offset (0004,1400), a US (0004,1410) holding
// FF FF, zero lower-level offset (0004,1420), and the record type (0004,1430).
CDicomTag* record(CDicomTag* seq, const char* type)
{
    CDicomTag* it = AddChild(seq, Container(0xFFFE, 0xE000, "", 0));
    AddChild(it, Tag(0x0004, 0x1400, "UL", std::string_view("\0\0\0\0", 4)));
    AddChild(it, Tag(0x0004, 0x1410, "US", std::string_view("\xFF\xFF", 2)));
    AddChild(it, Tag(0x0004, 0x1420, "UL", std::string_view("\0\0\0\0", 4)));
    AddChild(it, Tag(0x0004, 0x1430, "CS", type));
    return it;
}

// First direct child of the item in group 0004 with the given element number, or null.
CDicomTag* child(CDicomTag* item, uint16_t element)
{
    for (const auto& c : item->m_Children)
        if (c->GetGroup() == 0x0004 && c->GetElement() == element)
            return c.get();
    return nullptr;
}

}  // namespace

TEST(WriterLengths, UpdateLengthsUpwardAfterAChange)
{
    CDicomHeader h;
    auto outer = Container(0x0008, 0x1115, "SQ", 0);
    CDicomTag* item = AddChild(outer.get(), Container(0xFFFE, 0xE000, "", 0));
    AddChild(item, Tag(0x0008, 0x0000, "UL", std::string_view("\0\0\0\0", 4)));
    AddChild(item, Tag(0x0008, 0x1150, "UI", "1.2"));
    CDicomTag* inner = AddChild(item, Container(0x0008, 0x114A, "SQ", 0));
    CDicomTag* innerItem = AddChild(inner, Container(0xFFFE, 0xE000, "", 0));
    CDicomTag* text = AddChild(innerItem, Tag(0x0010, 0x0010, "PN", "AB"));
    // Group length upkeep is switched off for this header.
    h.m_bGroupLengths = false;
    // AppendTag takes the raw pointer from release(), so the header holds the tree from here on
    // and top is that same element.
    h.AppendTag(outer.release());
    CDicomTag* top = h.GetAt(0);

    text->SetValue("ABCDEF", 6);  // grows by 4
    h.UpdateLengthsUpward(text);
    EXPECT_EQ(text->GetLength(), 6u);  // a plain element keeps its own length
    // The PN element is now 8 + 6 = 14, so the inner item's length is 14.
    EXPECT_EQ(innerItem->m_Data.m_nLongLength, 8u + 6u);
    // The inner sequence holds one item: 8 header + 14 = 22.
    EXPECT_EQ(inner->m_Data.m_nLongLength, 8u + 14u);
    // Item: (0008,0000) 12 + (0008,1150) 12 + (0008,114A) 12 + 22.
    EXPECT_EQ(item->m_Data.m_nLongLength, 12u + 12u + 12u + 22u);
    // The top sequence holds one item: 8 + 58 = 66.
    EXPECT_EQ(top->m_Data.m_nLongLength, 8u + 58u);

    // An element of undefined length keeps it; a plain OB keeps its long length.
    auto ob = Tag(0x0009, 0x1000, "OB", "abcd");
    h.UpdateLengthsUpward(ob.get());
    EXPECT_EQ(ob->m_Data.m_nLongLength, 4u);
    // A null element must be accepted.
    h.UpdateLengthsUpward(nullptr);
}

TEST(WriterLengths, DicomdirOffsetsPointAtItemTags)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CDicomHeader h;
    h.m_bPart10 = true;
    h.m_bGroupLengths = false;
    h.AppendTag(Tag(0x0002, 0x0001, "OB", std::string_view("\x00\x01", 2)).release());
    h.AppendTag(Tag(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.1").release());
    h.AppendTag(Tag(0x0004, 0x1130, "CS", "SET").release());
    h.AppendTag(Tag(0x0004, 0x1200, "UL", std::string_view("\0\0\0\0", 4)).release());
    h.AppendTag(Tag(0x0004, 0x1202, "UL", std::string_view("\0\0\0\0", 4)).release());
    h.AppendTag(Tag(0x0004, 0x1212, "US", std::string_view("\0\0", 2)).release());
    auto seq = Container(0x0004, 0x1220, "SQ", 0);
    // Record order: two patients; the first has studies at 1 and 7, the study at 1 has series at 2
    // and 5, and the series at 2 has images at 3 and 4; the second patient at 10 has one study,
    // series and image.
    const char* types[] = {"PATIENT", "STUDY",  "SERIES", "IMAGE",   "IMAGE", "SERIES", "IMAGE",
                           "STUDY",   "SERIES", "IMAGE",  "PATIENT", "STUDY", "SERIES", "IMAGE"};
    std::vector<CDicomTag*> recs;
    for (const char* t : types)
        recs.push_back(record(seq.get(), t));
    // The sequence length can be set from the items before the offsets are filled in, because each
    // offset is a fixed 4-byte UL and filling it does not change any length.
    seq->m_Data.m_nLongLength = h.GetSequenceItemsLength(seq.get());
    h.AppendTag(seq.release());
    h.ComputeDicomdirOffsets();

    const std::string path = dir.filePath("DICOMDIR").toStdString();
    ASSERT_TRUE(writePart10(h, path));
    // Offsets count from the start of the file, preamble and "DICM" included, as the walk below
    // relies on.
    const std::vector<uint8_t> bytes = kt::readFileBytes(path);

    // Each record's item tag, found by walking the written file from the first record.
    std::vector<uint32_t> at(recs.size());
    // (0004,1200) holds the offset of the first record; from there each item is a 4-byte tag and a
    // 4-byte length, so the next one starts at pos + 8 + length.
    const uint32_t first = valueOf(h.FindTag(0x0004, 0x1200));
    ASSERT_LT(first + 8, bytes.size());
    uint32_t pos = first;
    for (size_t i = 0; i < recs.size(); ++i) {
        ASSERT_EQ(kt::hexOf(std::vector<uint8_t>(bytes.begin() + pos, bytes.begin() + pos + 4)),
                  "fe ff 00 e0");
        at[i] = pos;
        pos += 8 + u32At(bytes, pos + 4);
    }
    // The record sequence is the last element and has defined length, so the walk must end exactly
    // at the end of the file with no delimiter left over.
    EXPECT_EQ(pos, bytes.size());

    auto next = [&](size_t i) { return valueOf(child(recs[i], 0x1400)); };
    auto lower = [&](size_t i) { return valueOf(child(recs[i], 0x1420)); };
    EXPECT_EQ(next(0), at[10]);  // patient -> next patient
    EXPECT_EQ(lower(0), at[1]);  // patient -> its first study
    EXPECT_EQ(next(1), at[7]);   // study -> next study of the same patient
    // Record 7 is the second study; the next record of its level is not found before the patient
    // at 10, so its next offset is 0.
    EXPECT_EQ(next(7), 0u);      // a patient record ends the study chain
    EXPECT_EQ(lower(2), at[3]);
    EXPECT_EQ(next(2), at[5]);
    // Record 5 is the last series of study 1: record 7 after it is a study, so the series chain
    // ends.
    EXPECT_EQ(next(5), 0u);  // a study record ends the series chain
    EXPECT_EQ(next(3), at[4]);
    // Record 4 is the last image of series 2: record 5 after it is a series.
    EXPECT_EQ(next(4), 0u);
    EXPECT_EQ(lower(3), 0u);  // images have no lower level
    EXPECT_EQ(next(10), 0u);  // the last patient
    // (0004,1202) points at the last top-level record, the patient at index 10.
    EXPECT_EQ(valueOf(h.FindTag(0x0004, 0x1202)), at[10]);
    EXPECT_EQ(first, at[0]);
    // Filling in an offset must leave each next-offset element at a 4-byte short length.
    for (CDicomTag* r : recs)
        EXPECT_EQ(child(r, 0x1400)->m_Data.m_nShortLength, 4u);
}

TEST(WriterLengths, OffsetsLeftAloneForIncompleteRecords)
{
    CDicomHeader h;
    h.m_bPart10 = true;
    h.AppendTag(Tag(0x0004, 0x1200, "UL", std::string_view("\0\0\0\0", 4)).release());
    h.AppendTag(Tag(0x0004, 0x1202, "UL", std::string_view("\0\0\0\0", 4)).release());
    auto seq = Container(0x0004, 0x1220, "SQ", 0);
    CDicomTag* a = record(seq.get(), "PATIENT");
    // The second record is a study that carries only its type and none of the offset elements.
    CDicomTag* b = AddChild(seq.get(), Container(0xFFFE, 0xE000, "", 0));
    AddChild(b, Tag(0x0004, 0x1430, "CS", "STUDY"));  // no offset elements
    h.AppendTag(seq.release());
    h.ComputeDicomdirOffsets();
    // 132 bytes of preamble and "DICM", then (0004,1200) 8 + 4, (0004,1202) 8 + 4 and the 12-byte
    // sequence header, so the first record sits at 168.
    const uint32_t first = 132 + 12 + 12 + 12;
    EXPECT_EQ(valueOf(h.FindTag(0x0004, 0x1200)), first);
    // With a single patient, the first and last top-level records are the same item.
    EXPECT_EQ(valueOf(h.FindTag(0x0004, 0x1202)), first);
    // Record a's lower and next offsets stay 0 even though a study follows it, since that study
    // carries no offset elements.
    EXPECT_EQ(valueOf(child(a, 0x1420)), 0u);
    EXPECT_EQ(valueOf(child(a, 0x1400)), 0u);
}

// A Part 10 file with sequences of both length forms, written by us, read by dcmdump.
TEST(WriterLengths, DcmdumpReadsWrittenFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CDicomHeader h;
    h.m_bPart10 = true;
    h.AppendTag(Tag(0x0002, 0x0000, "UL", std::string_view("\0\0\0\0", 4)).release());
    h.AppendTag(Tag(0x0002, 0x0001, "OB", std::string_view("\x00\x01", 2)).release());
    h.AppendTag(Tag(0x0002, 0x0002, "UI", "1.2.840.10008.5.1.4.1.1.7").release());
    h.AppendTag(Tag(0x0002, 0x0003, "UI", "1.2.3.4.5").release());
    h.AppendTag(Tag(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.1").release());
    // Called after the last group 0002 element has been appended, so (0002,0000) covers all of
    // them.
    h.UpdateGroupLength(0x0002);
    h.AppendTag(Tag(0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.7").release());
    h.AppendTag(Tag(0x0008, 0x0018, "UI", "1.2.3.4.5").release());
    // One sequence of undefined length with an undefined-length item, and below a second sequence
    // of defined length, so the reader meets both forms in one file.
    auto sq = Container(0x0008, 0x1140, "SQ", kUndefinedLength);
    CDicomTag* it = AddChild(sq.get(), Container(0xFFFE, 0xE000, "", kUndefinedLength));
    AddChild(it, Tag(0x0008, 0x1150, "UI", "1.2.840.10008.5.1.4.1.1.2"));
    AddChild(it, Tag(0x0008, 0x1155, "UI", "1.2.3"));
    h.AppendTag(sq.release());
    auto defined = Container(0x0008, 0x1199, "SQ", 0);
    CDicomTag* it2 = AddChild(defined.get(), Container(0xFFFE, 0xE000, "", 0));
    AddChild(it2, Tag(0x0008, 0x1150, "UI", "1.2.840.10008.5.1.4.1.1.2"));
    AddChild(it2, Tag(0x0008, 0x1155, "UI", "1.2.4"));
    h.AppendTag(defined.release());
    h.AppendTag(Tag(0x0010, 0x0010, "PN", "Doe^John").release());
    h.AppendTag(Tag(0x0010, 0x0020, "LO", "ID1").release());
    h.AppendTag(Tag(0x0028, 0x0010, "US", std::string_view("\x02\x00", 2)).release());

    const QString path = dir.filePath("written.dcm");
    ASSERT_TRUE(writePart10(h, path.toStdString()));

    QProcess dump;
    // Needs dcmdump (DCMTK) on the path; it gets up to 20 seconds to finish.
    dump.start("dcmdump", {"+E", "-q", path});
    ASSERT_TRUE(dump.waitForFinished(20000));
    const QString err = QString::fromLocal8Bit(dump.readAllStandardError());
    const QString out = QString::fromLocal8Bit(dump.readAllStandardOutput());
    EXPECT_EQ(dump.exitCode(), 0) << err.toStdString();
    EXPECT_TRUE(err.isEmpty()) << err.toStdString();
    EXPECT_TRUE(out.contains("Doe^John")) << out.toStdString();
    EXPECT_TRUE(out.contains("(0008,1155) UI [1.2.4]")) << out.toStdString();
    EXPECT_TRUE(out.contains("(0028,0010) US 2")) << out.toStdString();
    // The dump must name no element with an "E:" error marker, and must show values from the
    // defined-length sequence and after both sequences.
    EXPECT_FALSE(out.contains("E:")) << out.toStdString();
}
