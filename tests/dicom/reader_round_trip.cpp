// What the reader reads, the writer writes back, and the reader reads again unchanged: fixtures in
// every uncompressed syntax and a byte-built data set with nested sequences and fragments.

#include "dicom/dicom_header.h"
#include "dicom/dicom_tag.h"
#include "dicom/pixel_module.h"
#include "dicom/support/dicom_bytes.h"
#include "dicom/support/load_helpers.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Writes the loaded data set back in the form it was read. A Part 10 header first gets its
// 128-byte preamble and the "DICM" magic, then each top-level element goes through WriteTag in
// order, stopping at the first failed write. Returns false when opening, any write or closing
// fails.
bool WriteBack(CDicomHeader& h, const QString& path)
{
    FILE* f = fopen(QFile::encodeName(path).constData(), "wb");
    if (!f)
        return false;
    bool ok = true;
    if (h.m_bPart10) {
        ok = fwrite(h.m_Preamble, 1, 128, f) == 128 && fwrite("DICM", 1, 4, f) == 4;
    }
    for (size_t i = 0; ok && i < h.GetSize(); ++i)
        ok = h.WriteTag(f, h.GetAt(i));
    // fclose runs even after a failed write so the handle is released, and its result counts
    // because buffered bytes may first reach the file there.
    return fclose(f) == 0 && ok;
}

// Compares the syntax flags, then each top-level element in order. Pixel data is compared by its
// frame buffers, length and bytes, and by its fragment children; every other element goes to
// CompareTags.
void ExpectSameDataSet(const CDicomHeader& a, const CDicomHeader& b)
{
    EXPECT_EQ(a.m_bPart10, b.m_bPart10);
    EXPECT_EQ(a.m_bExplicitVR, b.m_bExplicitVR);
    EXPECT_EQ(a.m_bLittleEndian, b.m_bLittleEndian);
    ASSERT_EQ(a.GetSize(), b.GetSize());
    for (size_t i = 0; i < a.GetSize(); ++i) {
        const CDicomTag* x = a.GetAt(i);
        const CDicomTag* y = b.GetAt(i);
        SCOPED_TRACE(QString::asprintf("(%04X,%04X)", x->GetGroup(), x->GetElement()).toStdString());
        if (x->GetGroup() == 0x7FE0 && x->GetElement() == 0x0010) {
            auto* px = dynamic_cast<const CDicomTag7FE0*>(x);
            auto* py = dynamic_cast<const CDicomTag7FE0*>(y);
            // A failed cast gives null, which the calls below would dereference, so both must be
            // the pixel-data subclass.
            ASSERT_TRUE(px && py);
            ASSERT_EQ(px->GetFrameBufferCount(), py->GetFrameBufferCount());
            for (size_t f = 0; f < px->GetFrameBufferCount(); ++f) {
                ASSERT_EQ(px->GetFrameBufferLength(f), py->GetFrameBufferLength(f));
                EXPECT_EQ(0,
                          memcmp(px->GetFrameBuffer(f), py->GetFrameBuffer(f), px->GetFrameBufferLength(f)));
            }
            ASSERT_EQ(px->GetChildCount(), py->GetChildCount());
            for (size_t c = 0; c < px->GetChildCount(); ++c)
                EXPECT_TRUE(CompareTags(px->GetChild(c), py->GetChild(c)));
            continue;
        }
        EXPECT_TRUE(CompareTags(x, y));
    }
}

}  // namespace

// Each fixture is loaded in full, written to a temporary copy and loaded again; the reload must
// match the first read.
TEST(ReaderRoundTrip, FixturesInEverySyntax)
{
    kt::TempFolder tmp;
    for (const char* name : {"ct16_explicit_le", "ct16_implicit_le", "ct16_explicit_be", "multiframe3",
                             "rgb_planar1", "palette8_lut16", "overlay", "modality_lut_seq"}) {
        SCOPED_TRACE(name);
        CDicomHeader first;
        ASSERT_TRUE(first.LoadFull(QStringLiteral(KELVANE_FIXTURE_DIR "/native/") + name + ".dcm"));
        const QString copy = tmp.path(QString::fromLatin1(name) + ".dcm");
        ASSERT_TRUE(WriteBack(first, copy));
        CDicomHeader second;
        ASSERT_TRUE(second.LoadFull(copy));
        ExpectSameDataSet(first, second);
    }
}

TEST(ReaderRoundTrip, SequencesAndFragments)
{
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "little endian" : "big endian");
        kt::DicomBytes b = kt::Part10(little ? "1.2.840.10008.1.2.5" : "1.2.840.10008.1.2.2");
        b.setForm(true, little);
        kt::AddSixElements(b);
        // Traced: the UI element is 8 header plus 8 value bytes (16) and the SH is 8 plus 4 (12).
        // The item holds 28, and the sequence holds 36: the item's 8-byte header plus 28.
        b.sequence(0x0008, 0x1140, 8 + 16 + 12)  // defined lengths
            .item(16 + 12)
            .element(0x0008, 0x1150, "UI", std::string("1.2.3.4\0", 8))
            .element(0x0008, 0x0100, "SH", "ABCD");
        // Both levels end with delimiters, and the outer sequence closes with an empty item of
        // defined length 0.
        b.sequence(0x0040, 0xA730)  // undefined lengths, nested
            .item()
            .sequence(0x0040, 0xA730)
            .item()
            .element(0x0040, 0xA040, "CS", "TEXT")
            .itemEnd()
            .sequenceEnd()
            .itemEnd()
            .item(0)
            .sequenceEnd();
        b.elementU16(0x0028, 0x0010, "US", {2});
        if (little) {
            // Only in little endian: an empty offset-table item, one 4-byte fragment, then the
            // sequence delimiter.
            b.header(0x7FE0, 0x0010, "OB", kt::kUndefined).item(0).item(4).raw({1, 2, 3, 4}).sequenceEnd();
        }
        kt::TempFolder tmp;
        CDicomHeader first;
        ASSERT_TRUE(first.LoadFull(tmp.write("a.dcm", b.bytes())));
        ASSERT_TRUE(WriteBack(first, tmp.path("b.dcm")));
        CDicomHeader second;
        ASSERT_TRUE(second.LoadFull(tmp.path("b.dcm")));
        ExpectSameDataSet(first, second);
    }
}
