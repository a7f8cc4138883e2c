// The five loads: failures, the six-element minimum, file kinds, palettes, reloading, the memory
// estimate, the copy of a data set and its path names.

#include "dicom/dicom_header.h"
#include "dicom/dicom_tag.h"
#include "dicom/file_names.h"
#include "dicom/pixel_module.h"
#include "dicom/support/dicom_bytes.h"
#include "dicom/support/load_helpers.h"

#include <gtest/gtest.h>

#include <cstdio>

using kt::DicomBytes;

namespace {

const char kExplicitLE[] = "1.2.840.10008.1.2.1";

// Checks the state a header is left in after a failed load: no elements, file kind 0, no trailing
// block, not Part 10, both the explicit-VR and little-endian flags set, and a memory estimate of
// 0.
void ExpectEmpty(const CDicomHeader& h)
{
    EXPECT_EQ(h.GetSize(), 0u);
    EXPECT_EQ(h.m_nFileKind, 0);
    EXPECT_EQ(h.m_pTrailingBlock, nullptr);
    EXPECT_FALSE(h.m_bPart10);
    EXPECT_TRUE(h.m_bExplicitVR);
    EXPECT_TRUE(h.m_bLittleEndian);
    EXPECT_EQ(h.m_nMemoryEstimate, 0);
}

}  // namespace

// A file that does not exist fails both LoadHeader and LoadFull. Unlike the failed parse of an
// existing file in the next test, it leaves all three path names empty.
TEST(LoadEntries, MissingFileFailsWithEmptyPaths)
{
    kt::TempFolder tmp;
    CDicomHeader h;
    EXPECT_FALSE(h.LoadHeader(tmp.path("absent.dcm")));
    EXPECT_FALSE(h.LoadFull(tmp.path("absent.dcm")));
    ExpectEmpty(h);
    EXPECT_TRUE(h.GetPathName().isEmpty());
    EXPECT_TRUE(h.GetFolder().isEmpty());
    EXPECT_TRUE(h.GetFileName().isEmpty());
}

TEST(LoadEntries, SixElementsAreTheMinimumExceptForABareDataSet)
{
    kt::TempFolder tmp;
    // The data set is built with no Part 10 preamble. The same builder is later read by
    // LoadBareDataSet as implicit VR.
    DicomBytes five(false, true);
    // UI values carry a trailing NUL, which pads "1.2" to an even length of 4 bytes.
    five.element(0x0008, 0x0016, "UI", std::string("1.2\0", 4));
    five.element(0x0008, 0x0018, "UI", std::string("1.3\0", 4));
    five.element(0x0008, 0x0060, "CS", "CT");
    five.element(0x0010, 0x0010, "PN", "A^B ");
    five.element(0x0010, 0x0020, "LO", "ID");
    const QString fivePath = tmp.write("five.dcm", five.bytes());
    CDicomHeader h;
    // Five elements are one short of what LoadHeader accepts, so the load fails and no element is
    // kept.
    EXPECT_FALSE(h.LoadHeader(fivePath));
    EXPECT_EQ(h.GetSize(), 0u);
    EXPECT_EQ(h.GetPathName(), fivePath);  // the path form sets the paths even on failure
    EXPECT_EQ(h.GetFileName(), QStringLiteral("five.dcm"));

    // Appending the instance number brings the count to six. LoadHeader accepts that many and
    // marks the file as an image.
    five.element(0x0020, 0x0013, "IS", "1 ");
    const QString sixPath = tmp.write("six.dcm", five.bytes());
    EXPECT_TRUE(h.LoadHeader(sixPath));
    EXPECT_EQ(h.GetSize(), 6u);
    EXPECT_EQ(h.m_nFileKind, kFileKindImage);

    DicomBytes one(false, true);
    one.element(0x0008, 0x0060, "CS", "CT");
    const QString onePath = tmp.write("one.dcm", one.bytes());
    // LoadBareDataSet has no minimum and accepts a single element. The data set is read as
    // implicit VR with no group lengths.
    EXPECT_TRUE(h.LoadBareDataSet(onePath));
    EXPECT_EQ(h.GetSize(), 1u);
    EXPECT_EQ(h.m_nFileKind, kFileKindBareDataSet);
    EXPECT_FALSE(h.m_bExplicitVR);
    EXPECT_FALSE(h.m_bGroupLengths);
}

TEST(LoadEntries, FileKindsByLoad)
{
    kt::TempFolder tmp;
    DicomBytes dir = kt::Part10(kExplicitLE);
    kt::AddSixElements(dir);
    // AddSixElements has already written higher groups such as (0010,0010), so these group 0004
    // directory elements come after larger tags in the file.
    dir.elementU32(0x0004, 0x1200, "UL", {0});
    dir.sequence(0x0004, 0x1220).item().element(0x0004, 0x1430, "CS", "PATIENT ").itemEnd().sequenceEnd();
    // Elements out of order are read as they come.
    const QString dirPath = tmp.write("DICOMDIR", dir.bytes());

    DicomBytes image = kt::Part10(kExplicitLE);
    kt::AddSixElements(image);
    // This file has the same name in lower case and sits in a subfolder, with no directory
    // elements. LoadHeader takes it for an image.
    const QString namedPath = tmp.write("sub/dicomdir", image.bytes());

    CDicomHeader h;
    // The kind depends on the load as well as the file. LoadHeader and LoadHeaderInMemory mark the
    // upper-case DICOMDIR as a directory. LoadFull sets kind 0 for both files, and
    // LoadHeaderInMemory sets 0 for the image.
    ASSERT_TRUE(h.LoadHeader(dirPath));
    EXPECT_EQ(h.m_nFileKind, kFileKindDicomdir);
    ASSERT_TRUE(h.LoadHeader(namedPath));
    EXPECT_EQ(h.m_nFileKind, kFileKindImage);
    ASSERT_TRUE(h.LoadFull(dirPath));
    EXPECT_EQ(h.m_nFileKind, 0);
    ASSERT_TRUE(h.LoadFull(namedPath));
    EXPECT_EQ(h.m_nFileKind, 0);
    ASSERT_TRUE(h.LoadHeaderInMemory(dirPath));
    EXPECT_EQ(h.m_nFileKind, kFileKindDicomdir);
    ASSERT_TRUE(h.LoadHeaderInMemory(namedPath));
    EXPECT_EQ(h.m_nFileKind, 0);
}

TEST(LoadEntries, PaletteColourImageNeedsReadablePalettes)
{
    kt::TempFolder tmp;
    // Builds an 8-bit 2x2 palette-colour image. The red and blue descriptors give 4 entries of 8
    // bits starting at mapped value 0, and the green entry count is the argument. Each of the
    // three data tables holds 4 bytes.
    auto make = [](uint16_t greenCount) {
        DicomBytes b = kt::Part10(kExplicitLE);
        kt::AddSixElements(b);
        b.elementU16(0x0028, 0x0002, "US", {1});
        b.element(0x0028, 0x0004, "CS", "PALETTE COLOR ");
        b.elementU16(0x0028, 0x0010, "US", {2});
        b.elementU16(0x0028, 0x0011, "US", {2});
        b.elementU16(0x0028, 0x0100, "US", {8});
        b.elementU16(0x0028, 0x1101, "US", {4, 0, 8});
        b.elementU16(0x0028, 0x1102, "US", {greenCount, 0, 8});
        b.elementU16(0x0028, 0x1103, "US", {4, 0, 8});
        for (uint16_t e : {0x1201, 0x1202, 0x1203})
            b.element(0x0028, e, "OW", std::vector<uint8_t>{1, 2, 3, 4});
        return b.bytes();
    };
    CDicomHeader h;
    EXPECT_TRUE(h.LoadHeader(tmp.write("good.dcm", make(4))));
    EXPECT_EQ(h.m_PaletteDescriptor[1].count, 4);
    // Entry counts that differ between the colours make the palette unreadable.
    const QString bad = tmp.write("bad.dcm", make(2));
    // With a green count of 2 against 4 for red and blue, LoadHeader, LoadFull and
    // LoadFirstFrameOnly all fail. The failed header load keeps no elements.
    EXPECT_FALSE(h.LoadHeader(bad));
    EXPECT_EQ(h.GetSize(), 0u);
    EXPECT_FALSE(h.LoadFull(bad));
    EXPECT_FALSE(h.LoadFirstFrameOnly(bad));
    EXPECT_TRUE(h.LoadHeaderInMemory(bad));  // no pixel module there
}

TEST(LoadEntries, ASecondLoadReplacesTheFirst)
{
    kt::TempFolder tmp;
    DicomBytes a = kt::Part10(kExplicitLE);
    kt::AddSixElements(a);
    a.element(0x0020, 0x0013, "IS", "1 ");
    DicomBytes b(false, true);
    kt::AddSixElements(b);
    CDicomHeader h;
    ASSERT_TRUE(h.LoadFull(tmp.write("a.dcm", a.bytes())));
    // Nine is one more than the eight that kt::Part10 plus AddSixElements give (see the last
    // test), because of the added instance number.
    EXPECT_EQ(h.GetSize(), 9u);
    // The second file is a bare data set. Loading it drops the first file's elements and resets
    // m_bPart10.
    ASSERT_TRUE(h.LoadFull(tmp.write("b.dcm", b.bytes())));
    EXPECT_EQ(h.GetSize(), 6u);
    EXPECT_EQ(h.FindTag(0x0020, 0x0013), nullptr);
    EXPECT_FALSE(h.m_bPart10);
}

TEST(LoadEntries, MemoryEstimateOfOneSixteenBitFrame)
{
    kt::TempFolder tmp;
    DicomBytes b = kt::Part10(kExplicitLE);
    kt::AddSixElements(b);
    b.elementU16(0x0028, 0x0002, "US", {1});
    b.element(0x0028, 0x0004, "CS", "MONOCHROME2 ");
    b.elementU16(0x0028, 0x0010, "US", {512});
    b.elementU16(0x0028, 0x0011, "US", {512});
    b.elementU16(0x0028, 0x0100, "US", {16});
    // A private filler makes the file exactly 524,800 bytes long.
    const size_t pixelBytes = 512 * 512 * 2;
    // The length counts what has been built so far, plus 12 bytes of header for each of the two
    // OB/OW elements still to come (tag 4, VR 2, reserved 2, length 4), plus the 524,288 pixel
    // bytes.
    const size_t filler = 524800 - b.size() - 12 - (12 + pixelBytes);
    b.element(0x0029, 0x0010, "OB", std::vector<uint8_t>(filler, 0));
    b.element(0x7FE0, 0x0010, "OW", std::vector<uint8_t>(pixelBytes, 0));
    ASSERT_EQ(b.size(), 524800u);
    CDicomHeader h;
    ASSERT_TRUE(h.LoadHeader(tmp.write("ct.dcm", b.bytes())));
    // 512*512*2 = 524,288 frame bytes, plus 512*512*3 = 786,432, plus the 524,800-byte file, gives
    // 1,835,520.
    EXPECT_EQ(h.m_nMemoryEstimate, 1835520);
    ASSERT_TRUE(h.LoadFull(tmp.path("ct.dcm")));
    // A full load of the same file gives the same estimate as the header load, even though it
    // reads the pixels.
    EXPECT_EQ(h.m_nMemoryEstimate, 1835520);
}

TEST(LoadEntries, MemoryEstimateOfAFrameWiderThan32767Columns)
{
    kt::TempFolder tmp;
    DicomBytes b = kt::Part10(kExplicitLE);
    kt::AddSixElements(b);
    b.elementU16(0x0028, 0x0002, "US", {1});
    b.element(0x0028, 0x0004, "CS", "MONOCHROME2 ");
    b.elementU16(0x0028, 0x0010, "US", {2});
    // 40000 columns does not fit a signed 16-bit value, yet the estimate counts it whole. Two rows
    // at 8 bits give 80,000 frame bytes, plus three times that, plus the file size.
    b.elementU16(0x0028, 0x0011, "US", {40000});
    b.elementU16(0x0028, 0x0100, "US", {8});
    CDicomHeader h;
    ASSERT_TRUE(h.LoadHeader(tmp.write("wide.dcm", b.bytes())));
    EXPECT_EQ(h.m_nMemoryEstimate, int64_t(80000 + 80000 * 3 + b.size()));
}

TEST(LoadEntries, CopyIsDeepAndIndependent)
{
    kt::TempFolder tmp;
    DicomBytes b = kt::Part10(kExplicitLE);
    kt::AddSixElements(b);
    b.sequence(0x0008, 0x1140)
        .item()
        .element(0x0008, 0x1150, "UI", std::string("1.2\0", 4))
        .itemEnd()
        .sequenceEnd();
    b.element(0x0028, 0x1050, "DS", "40");
    b.element(0x7FE0, 0x0010, "OB", std::vector<uint8_t>{1, 2});
    // Three raw bytes after the pixel data element, outside any element.
    b.raw({9, 9, 9});
    CDicomHeader source;
    ASSERT_TRUE(source.LoadHeader(tmp.write("x.dcm", b.bytes())));
    ASSERT_EQ(source.m_nFileKind, kFileKindImage);
    // The copy constructor takes a pointer to its source. Paths, syntax flags, estimate and window
    // values are carried over, but the file kind is left at 0.
    CDicomHeader copy(&source);
    EXPECT_EQ(copy.m_nFileKind, 0);
    EXPECT_EQ(copy.GetPathName(), source.GetPathName());
    EXPECT_EQ(copy.GetFolder(), source.GetFolder());
    EXPECT_EQ(copy.GetFileName(), source.GetFileName());
    EXPECT_EQ(copy.m_bPart10, source.m_bPart10);
    EXPECT_EQ(copy.m_bExplicitVR, source.m_bExplicitVR);
    EXPECT_EQ(copy.m_nMemoryEstimate, source.m_nMemoryEstimate);
    EXPECT_EQ(copy.m_Window.centre, 40);
    ASSERT_EQ(copy.GetSize(), source.GetSize());
    for (size_t i = 0; i < copy.GetSize(); ++i) {
        // Each element is a distinct object with equal content, and this holds inside sequences
        // too.
        EXPECT_NE(copy.GetAt(i), source.GetAt(i));
        EXPECT_TRUE(CompareTags(copy.GetAt(i), source.GetAt(i))) << i;
    }
    const CDicomTag* seq = copy.FindTag(0x0008, 0x1140);
    ASSERT_EQ(seq->GetChildCount(), 1u);
    // The copied item's parent points at the copied sequence, not at the source's.
    EXPECT_EQ(seq->GetChild(0)->m_pParent, seq);

    // Writing into the copy leaves the source's patient name as AddSixElements wrote it.
    copy.FindTag(0x0010, 0x0010)->SetValue("X^Y ", 4);
    EXPECT_EQ(kt::ValueString(source.FindTag(0x0010, 0x0010)), "Doe^J ");

    // A null source gives an empty header rather than failing.
    CDicomHeader none(nullptr);
    EXPECT_EQ(none.GetSize(), 0u);
}

TEST(LoadEntries, TrailingBlockIsCopied)
{
    kt::TempFolder tmp;
    DicomBytes b = kt::Part10(kExplicitLE);
    kt::AddSixElements(b);
    b.element(0x7FE0, 0x0010, "OB", std::vector<uint8_t>{1, 2});
    b.raw({9, 8, 7});
    CDicomHeader source;
    ASSERT_TRUE(source.LoadFull(tmp.write("x.dcm", b.bytes())));
    // The three bytes after the pixel data element become the trailing block.
    ASSERT_EQ(source.m_nTrailingCount, 3);
    CDicomHeader copy(&source);
    ASSERT_EQ(copy.m_nTrailingCount, 3);
    // The copy owns its own block, and that block holds the same bytes.
    EXPECT_NE(copy.m_pTrailingBlock.get(), source.m_pTrailingBlock.get());
    EXPECT_EQ(copy.m_pTrailingBlock[2], 7);
}

TEST(LoadEntries, PathNames)
{
    CDicomHeader h;
    // SetPathNames splits at the last slash and keeps the slash on the folder. A bare file name
    // gets GetCurrentFolder() as its folder and a full path built from it. An empty string clears
    // all three names.
    h.SetPathNames(QStringLiteral("C:/data/a.dcm"));
    EXPECT_EQ(h.GetFolder(), QStringLiteral("C:/data/"));
    EXPECT_EQ(h.GetFileName(), QStringLiteral("a.dcm"));
    EXPECT_EQ(h.GetPathName(), QStringLiteral("C:/data/a.dcm"));
    h.SetPathNames(QStringLiteral("/data/scan/IM1"));
    EXPECT_EQ(h.GetFolder(), QStringLiteral("/data/scan/"));
    EXPECT_EQ(h.GetFileName(), QStringLiteral("IM1"));
    h.SetPathNames(QStringLiteral("a.dcm"));
    EXPECT_EQ(h.GetFolder(), GetCurrentFolder());
    EXPECT_EQ(h.GetFileName(), QStringLiteral("a.dcm"));
    EXPECT_EQ(h.GetPathName(), GetCurrentFolder() + QStringLiteral("a.dcm"));
    h.SetPathNames(QString());
    EXPECT_TRUE(h.GetFolder().isEmpty());
    EXPECT_TRUE(h.GetFileName().isEmpty());
    EXPECT_TRUE(h.GetPathName().isEmpty());
}

TEST(LoadEntries, OpenFileFormsLeaveTheFileToTheCaller)
{
    kt::TempFolder tmp;
    DicomBytes b = kt::Part10(kExplicitLE);
    kt::AddSixElements(b);
    const QString path = tmp.write("x.dcm", b.bytes());
    // The FILE* forms read from a stream the caller opened, set no path names, and leave closing
    // to the caller. Here three loads run on the same stream in turn and each succeeds.
    FILE* file = fopen(path.toLocal8Bit().constData(), "rb");
    ASSERT_NE(file, nullptr);
    CDicomHeader h;
    EXPECT_TRUE(h.LoadHeader(file));
    EXPECT_TRUE(h.GetPathName().isEmpty());
    EXPECT_TRUE(h.LoadFull(file));
    EXPECT_TRUE(h.LoadHeaderInMemory(file));
    // Eight elements: the six from AddSixElements and two that kt::Part10 adds.
    EXPECT_EQ(h.GetSize(), 8u);
    EXPECT_EQ(fclose(file), 0);
}
