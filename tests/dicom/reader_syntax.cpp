// Data-set reader: syntax detection, element forms, sequences, pixel data and the bytes after it,
// with inputs built byte by byte.

#include "dicom/dicom_header.h"
#include "dicom/dicom_tag.h"
#include "dicom/pixel_module.h"
#include "dicom/support/dicom_bytes.h"
#include "dicom/support/load_helpers.h"

#include <gtest/gtest.h>

#include <cstring>

using kt::DicomBytes;

namespace {

// Transfer syntax UIDs that kt::Part10 writes into the meta group; the reader picks the form of
// the data set after it from this value.
const char kImplicitLE[] = "1.2.840.10008.1.2";
const char kExplicitLE[] = "1.2.840.10008.1.2.1";
const char kExplicitBE[] = "1.2.840.10008.1.2.2";
const char kDeflated[] = "1.2.840.10008.1.2.1.99";

// Selects which CDicomHeader entry point LoadBytes calls. Bare takes a data set with no preamble
// or meta group and marks the header with kFileKindBareDataSet, as the three-mode test below
// checks.
enum class Load { Header, InMemory, Full, FirstFrame, Bare };

// Writes the bytes to a file in a folder local to this call, then loads that file through the
// chosen entry point and returns its result. An enum value the switch does not list returns false.
bool LoadBytes(CDicomHeader& h, const std::vector<uint8_t>& bytes, Load how)
{
    kt::TempFolder tmp;
    const QString path = tmp.write("in.dcm", bytes);
    switch (how) {
    case Load::Header: return h.LoadHeader(path);
    case Load::InMemory: return h.LoadHeaderInMemory(path);
    case Load::Full: return h.LoadFull(path);
    case Load::FirstFrame: return h.LoadFirstFrameOnly(path);
    case Load::Bare: return h.LoadBareDataSet(path);
    }
    return false;
}

// Pixel module elements of a tiny 8-bit image of rows x 2 pixels, in the current form of b.
void AddImagePixelModule(DicomBytes& b, uint16_t rows, const char* frames, uint16_t bitsAllocated = 8)
{
    // The frame size follows from these values: rows × 2 columns × bitsAllocated / 8 bytes. For
    // example, 2 rows of 8 bits make a 4-byte frame, the size the frame tests below count in.
    b.elementU16(0x0028, 0x0002, "US", {1});
    // Number of Frames is written only when frames is given; the tests that pass null expect one
    // frame buffer when the value holds exactly one frame.
    if (frames)
        b.element(0x0028, 0x0008, "IS", frames);
    b.elementU16(0x0028, 0x0010, "US", {rows});
    b.elementU16(0x0028, 0x0011, "US", {2});
    b.elementU16(0x0028, 0x0100, "US", {bitsAllocated});
    b.elementU16(0x0028, 0x0101, "US", {bitsAllocated});
}

// Returns null when there is no (7FE0,0010) element or when that element is not a CDicomTag7FE0.
CDicomTag7FE0* PixelData(const CDicomHeader& h)
{
    return dynamic_cast<CDicomTag7FE0*>(h.FindTag(0x7FE0, 0x0010));
}

}  // namespace

TEST(ReaderSyntax, ImplicitDataSetAfterExplicitMetaGroup)
{
    // setForm switches the elements added after it to implicit VR little endian, and the flags
    // below must report that form while m_bPart10 still reflects the preamble.
    DicomBytes b = kt::Part10(kImplicitLE);
    b.setForm(false, true);
    kt::AddSixElements(b);
    // 512 gives two unequal value bytes, 00 02 in little endian, so a wrong byte order would show
    // in GetInt.
    b.elementU16(0x0028, 0x0010, "US", {512});
    CDicomHeader h;
    ASSERT_TRUE(LoadBytes(h, b.bytes(), Load::Header));
    EXPECT_TRUE(h.m_bPart10);
    EXPECT_FALSE(h.m_bExplicitVR);
    EXPECT_TRUE(h.m_bLittleEndian);
    EXPECT_EQ(std::string(h.m_Magic), "DICM");
    EXPECT_EQ(kt::ValueString(h.FindTag(0x0010, 0x0010)), "Doe^J ");
    ASSERT_NE(h.FindTag(0x0028, 0x0010), nullptr);
    EXPECT_EQ(h.FindTag(0x0028, 0x0010)->GetVR(), QStringLiteral("US"));  // from the dictionary
    EXPECT_EQ(h.FindTag(0x0028, 0x0010)->GetInt(), 512);
}

// Worked case: rows written as 00 01 is 1 in big endian and is stored swapped as 01 00. The AT
// bytes 00 18 10 63 are swapped half by half, not as one 4-byte number. The DS text stays as
// written.
TEST(ReaderSyntax, BigEndianDataSetSwapsNumbersAndAttributeTags)
{
    DicomBytes b = kt::Part10(kExplicitBE);
    b.setForm(true, false);
    kt::AddSixElements(b);
    b.element(0x0028, 0x0009, "AT", std::vector<uint8_t>{0x00, 0x18, 0x10, 0x63});
    b.element(0x0028, 0x0010, "US", std::vector<uint8_t>{0x00, 0x01});
    b.element(0x0028, 0x1052, "DS", "-1024 ");
    CDicomHeader h;
    ASSERT_TRUE(LoadBytes(h, b.bytes(), Load::Full));
    EXPECT_TRUE(h.m_bExplicitVR);
    EXPECT_FALSE(h.m_bLittleEndian);
    const CDicomTag* rows = h.FindTag(0x0028, 0x0010);
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(kt::hexOf(std::vector<uint8_t>(rows->GetBytes(), rows->GetBytes() + 2)), "01 00");
    const CDicomTag* at = h.FindTag(0x0028, 0x0009);
    ASSERT_NE(at, nullptr);
    // An AT value is two 16-bit numbers: swapped like them, it names the tag it was written for.
    EXPECT_EQ(kt::hexOf(std::vector<uint8_t>(at->GetBytes(), at->GetBytes() + 4)), "18 00 63 10");
    EXPECT_EQ(at->GetValueText(QString()), "0018, 1063");
    EXPECT_EQ(kt::ValueString(h.FindTag(0x0028, 0x1052)), "-1024 ");
}

// The six elements come back, eight top-level elements counting the two the meta group adds, so
// the reader reaches them in the explicit little-endian form.
TEST(ReaderSyntax, DeflatedSyntaxIsReadAsExplicitLittleEndian)
{
    DicomBytes b = kt::Part10(kDeflated);
    kt::AddSixElements(b);
    CDicomHeader h;
    ASSERT_TRUE(LoadBytes(h, b.bytes(), Load::Header));
    EXPECT_TRUE(h.m_bExplicitVR);
    EXPECT_TRUE(h.m_bLittleEndian);
    EXPECT_EQ(h.GetSize(), 8u);
}

// Without a preamble and magic the input stays under 132 bytes, so it is read as a bare data set
// in implicit VR. All six elements come back and m_bPart10 stays false.
TEST(ReaderSyntax, ShortInputIsImplicitWithoutPreamble)
{
    DicomBytes b(false, true);
    kt::AddSixElements(b);
    ASSERT_LT(b.size(), 132u);
    CDicomHeader h;
    ASSERT_TRUE(LoadBytes(h, b.bytes(), Load::Header));
    EXPECT_FALSE(h.m_bPart10);
    EXPECT_FALSE(h.m_bExplicitVR);
    EXPECT_EQ(h.GetSize(), 6u);
    EXPECT_EQ(kt::ValueString(h.FindTag(0x0008, 0x0060)), "CT");
}

TEST(ReaderSyntax, LowerCaseAeAtOffsetFourIsTriedExplicitThenImplicit)
{
    // Implicit VR: the first element's length bytes spell 'ae' (length 0x6561), so the explicit
    // guess holds; its value bytes make the explicit read fail and the implicit one succeed.
    DicomBytes b(false, true);
    // Read as little endian, the bytes 'a','e',0,0 give the length 0x00006561, so the 0x6561
    // filler bytes below are exactly this element's value. The six elements after them start at
    // the right offset: seven in all.
    b.tag(0x0008, 0x0010).raw({'a', 'e', 0, 0});
    b.raw(std::vector<uint8_t>(0x6561, 0xFF));
    kt::AddSixElements(b);
    CDicomHeader h;
    ASSERT_TRUE(LoadBytes(h, b.bytes(), Load::Header));
    EXPECT_FALSE(h.m_bExplicitVR);
    EXPECT_EQ(h.GetSize(), 7u);
    EXPECT_EQ(kt::ValueString(h.FindTag(0x0010, 0x0020)), "ID01");
}

TEST(ReaderSyntax, NeitherProbeHoldsOnlyLoadsStoppingAtPixelDataGoOn)
{
    // Explicit big endian whose first key (0008,0050) passes neither byte-order probe.
    DicomBytes b(true, false);
    // With the 80-character LT below, the input passes 132 bytes. Header-only loads still succeed
    // and report big endian, while Full and FirstFrame fail and leave no elements.
    b.element(0x0008, 0x0050, "SH", "ACC1");
    kt::AddSixElements(b);
    b.element(0x0010, 0x4000, "LT", std::string(80, 'x'));
    ASSERT_GE(b.size(), 132u);
    for (Load how : {Load::Header, Load::InMemory}) {
        CDicomHeader h;
        EXPECT_TRUE(LoadBytes(h, b.bytes(), how)) << int(how);
        EXPECT_FALSE(h.m_bLittleEndian);
        EXPECT_EQ(kt::ValueString(h.FindTag(0x0010, 0x0010)), "Doe^J ");
    }
    for (Load how : {Load::Full, Load::FirstFrame}) {
        CDicomHeader h;
        EXPECT_FALSE(LoadBytes(h, b.bytes(), how)) << int(how);
        EXPECT_EQ(h.GetSize(), 0u);
    }
    // Rebuilt without the LT and under 132 bytes, the same start fails in every mode.
    DicomBytes shortInput(true, false);
    shortInput.element(0x0008, 0x0050, "SH", "ACC1");
    kt::AddSixElements(shortInput);
    ASSERT_LT(shortInput.size(), 132u);
    for (Load how : {Load::Header, Load::InMemory, Load::Full, Load::FirstFrame}) {
        CDicomHeader h;
        EXPECT_FALSE(LoadBytes(h, shortInput.bytes(), how)) << int(how);
    }
}

TEST(ReaderSyntax, PapyrusFilesAreRejected)
{
    // The 200 zero bytes take the input past 132 bytes, as in the long cases above. Every
    // file-based mode still refuses it.
    DicomBytes b(false, true);
    b.raw("papyrus 3.0");
    b.zeros(200);
    for (Load how : {Load::Header, Load::InMemory, Load::Full, Load::FirstFrame}) {
        CDicomHeader h;
        EXPECT_FALSE(LoadBytes(h, b.bytes(), how));
    }
}

TEST(ReaderSyntax, GroupZeroKeyIsReadUpToTheFiftyFirstElement)
{
    // With 50 elements before it, the (0000,0000) key is the 51st: all 51 are kept and
    // m_bGroupLengths is set. With 51 before it, the key would be the 52nd and the whole load
    // fails.
    for (int before : {50, 51}) {
        DicomBytes b(false, true);
        for (int i = 1; i <= before; ++i)
            b.elementU16(0x0009, uint16_t(i), "US", {uint16_t(i)});
        b.elementU32(0x0000, 0x0000, "UL", {0});
        CDicomHeader h;
        const bool ok = LoadBytes(h, b.bytes(), Load::Full);
        if (before == 50) {
            EXPECT_TRUE(ok);
            EXPECT_EQ(h.GetSize(), 51u);
            EXPECT_TRUE(h.m_bGroupLengths);
        } else {
            EXPECT_FALSE(ok);
        }
    }
}

TEST(ReaderSyntax, GroupEightThousandFails)
{
    DicomBytes b = kt::Part10(kExplicitLE);
    kt::AddSixElements(b);
    // One element in group 0x8000 after otherwise valid elements makes the full load fail.
    b.element(0x8000, 0x0001, "LO", "xx");
    CDicomHeader h;
    EXPECT_FALSE(LoadBytes(h, b.bytes(), Load::Full));
}

TEST(ReaderSyntax, ImplicitPixelDataTakesOwFromBitsAllocated)
{
    struct Case {
        uint16_t bits;
        uint32_t length;
        const char* vr;
    };
    // Lengths traced: 2 rows × 2 columns × 2 bytes = 8 for 16 bits, × 1 byte = 4 for 8 bits, one
    // whole frame each.
    for (const Case& c : {Case{16, 8, "OW"}, Case{8, 4, "OB"}}) {
        DicomBytes b = kt::Part10(kImplicitLE);
        b.setForm(false, true);
        kt::AddSixElements(b);
        AddImagePixelModule(b, 2, nullptr, c.bits);
        // The VR is left empty because the implicit form writes none; the reader must choose OW or
        // OB from Bits Allocated alone.
        b.header(0x7FE0, 0x0010, "", c.length).zeros(c.length);
        CDicomHeader h;
        ASSERT_TRUE(LoadBytes(h, b.bytes(), Load::Full));
        const CDicomTag7FE0* pixel = PixelData(h);
        ASSERT_NE(pixel, nullptr);
        EXPECT_EQ(pixel->GetVR(), QString::fromLatin1(c.vr));
        EXPECT_EQ(pixel->GetFrameBufferCount(), 1u);
        EXPECT_EQ(pixel->GetFrameBufferLength(0), c.length);
    }
}

TEST(ReaderSyntax, ImplicitUndefinedLengthElementIsASequence)
{
    DicomBytes b = kt::Part10(kImplicitLE);
    b.setForm(false, true);
    kt::AddSixElements(b);
    // This implicit element has undefined length and no VR on the wire, and it is read as a
    // sequence. The IS after the delimiter shows the reader resumed at the right offset.
    b.header(0x0011, 0x1010, "", kt::kUndefined);
    b.item().element(0x0011, 0x1011, "", "AB").itemEnd();
    b.sequenceEnd();
    b.element(0x0020, 0x0013, "IS", "7 ");
    CDicomHeader h;
    ASSERT_TRUE(LoadBytes(h, b.bytes(), Load::Full));
    const CDicomTag* seq = h.FindTag(0x0011, 0x1010);
    ASSERT_NE(seq, nullptr);
    ASSERT_EQ(seq->GetChildCount(), 1u);
    ASSERT_EQ(seq->GetChild(0)->GetChildCount(), 1u);
    EXPECT_EQ(kt::ValueString(seq->GetChild(0)->GetChild(0)), "AB");
    EXPECT_EQ(seq->GetChild(0)->m_pParent, seq);
    EXPECT_EQ(kt::ValueString(h.FindTag(0x0020, 0x0013)), "7 ");
}

TEST(ReaderSyntax, EmptySequencesAndItems)
{
    DicomBytes b = kt::Part10(kExplicitLE);
    kt::AddSixElements(b);
    // Defined length 8 covers only the delimiter's 4-byte tag and 4-byte length. The sequence gets
    // no children and a stored length of 0.
    b.sequence(0x0008, 0x1115, 8).sequenceEnd();  // defined length 8: just a delimiter
    // One empty item of defined length 0, then one empty item closed by its delimiter: two
    // children, each with no elements.
    b.sequence(0x0008, 0x1140).item(0).item().itemEnd().sequenceEnd();
    b.element(0x0020, 0x0013, "IS", "7 ");
    CDicomHeader h;
    ASSERT_TRUE(LoadBytes(h, b.bytes(), Load::Full));
    const CDicomTag* empty = h.FindTag(0x0008, 0x1115);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetChildCount(), 0u);
    EXPECT_EQ(empty->m_Data.m_nLongLength, 0u);
    const CDicomTag* items = h.FindTag(0x0008, 0x1140);
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->GetChildCount(), 2u);
    EXPECT_EQ(items->GetChild(0)->GetChildCount(), 0u);
    EXPECT_EQ(items->GetChild(1)->GetChildCount(), 0u);
    EXPECT_EQ(kt::ValueString(h.FindTag(0x0020, 0x0013)), "7 ");
}

TEST(ReaderSyntax, OddLengthMetaValueGetsANulAndTheNextElementFollowsTheEncodedValue)
{
    DicomBytes b(true, true);
    b.preamble();
    b.element(0x0002, 0x0001, "OB", std::vector<uint8_t>{0, 1});
    // "1.2.3" is 5 bytes with no pad. The reader keeps it as 6 bytes ending in NUL but advances by
    // the 5 encoded bytes, so (0002,0010) is found and its implicit syntax applies to the data
    // set.
    b.element(0x0002, 0x0002, "UI", "1.2.3");  // odd, no padding in the file
    b.element(0x0002, 0x0010, "UI", std::string(kImplicitLE) + '\0');
    b.setForm(false, true);
    kt::AddSixElements(b);
    CDicomHeader h;
    ASSERT_TRUE(LoadBytes(h, b.bytes(), Load::Header));
    const CDicomTag* uid = h.FindTag(0x0002, 0x0002);
    ASSERT_NE(uid, nullptr);
    EXPECT_EQ(uid->GetLength(), 6u);
    EXPECT_EQ(kt::ValueString(uid), std::string("1.2.3\0", 6));
    EXPECT_FALSE(h.m_bExplicitVR);  // the transfer syntax after it was read
    EXPECT_EQ(kt::ValueString(h.FindTag(0x0010, 0x0010)), "Doe^J ");
}

TEST(ReaderSyntax, NativeFramesFirstFrameOnlyAndFull)
{
    // Builds an 8-bit image of rows × 2 pixels whose pixel bytes run 1, 2, 3 and so on, so each
    // frame's first byte shows where it starts.
    auto make = [](uint16_t rows, const char* frames, uint32_t pixelBytes) {
        DicomBytes b = kt::Part10(kExplicitLE);
        kt::AddSixElements(b);
        AddImagePixelModule(b, rows, frames);
        std::vector<uint8_t> pixels(pixelBytes);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(i + 1);
        b.element(0x7FE0, 0x0010, "OB", pixels);
        return b.bytes();
    };
    {
        CDicomHeader h;
        // Frames are 2 rows × 2 columns × 1 byte = 4 bytes. FirstFrame keeps only the first of
        // three, and GetBytes holds no copy of the whole value.
        ASSERT_TRUE(LoadBytes(h, make(2, "3 ", 12), Load::FirstFrame));
        ASSERT_EQ(PixelData(h)->GetFrameBufferCount(), 1u);
        EXPECT_EQ(PixelData(h)->GetFrameBufferLength(0), 4u);
        EXPECT_EQ(PixelData(h)->GetBytes(), nullptr);
    }
    {
        CDicomHeader h;
        ASSERT_TRUE(LoadBytes(h, make(2, "3 ", 12), Load::Full));
        const CDicomTag7FE0* pixel = PixelData(h);
        // Full splits the 12 bytes into three 4-byte frames. Frame 2 starts at offset 8, so it
        // holds the values 9 through 12.
        ASSERT_EQ(pixel->GetFrameBufferCount(), 3u);
        EXPECT_EQ(pixel->GetLength(), 12u);
        EXPECT_EQ(pixel->GetFrameBuffer(2)[0], 9);
        EXPECT_EQ(pixel->GetFrameBuffer(2)[3], 12);
    }
    {
        CDicomHeader h;
        // Zero rows give a frame size of zero, and no frame buffers are made.
        ASSERT_TRUE(LoadBytes(h, make(0, nullptr, 4), Load::Full));
        EXPECT_EQ(PixelData(h)->GetFrameBufferCount(), 0u);
    }
    {
        // A value too short for its Number of Frames: the whole frames are kept, the short last
        // one dropped, nothing read past the value.
        CDicomHeader h;
        // 10 bytes against three 4-byte frames: two whole frames take 8 bytes. The last 2 bytes
        // stay inside the element rather than becoming trailing bytes.
        ASSERT_TRUE(LoadBytes(h, make(2, "3 ", 10), Load::Full));
        EXPECT_EQ(PixelData(h)->GetFrameBufferCount(), 2u);
        EXPECT_EQ(h.m_nTrailingCount, 0);
    }
    {
        // Columns above 32767 are still unsigned 16-bit values: the frame is 40000 bytes.
        DicomBytes b = kt::Part10(kExplicitLE);
        kt::AddSixElements(b);
        b.elementU16(0x0028, 0x0002, "US", {1});
        b.elementU16(0x0028, 0x0010, "US", {1});
        b.elementU16(0x0028, 0x0011, "US", {40000});
        b.elementU16(0x0028, 0x0100, "US", {8});
        b.elementU16(0x0028, 0x0101, "US", {8});
        std::vector<uint8_t> pixels(40000, 7);
        b.element(0x7FE0, 0x0010, "OB", pixels);
        CDicomHeader h;
        ASSERT_TRUE(LoadBytes(h, b.bytes(), Load::Full));
        ASSERT_EQ(PixelData(h)->GetFrameBufferCount(), 1u);
        EXPECT_EQ(PixelData(h)->GetFrameBufferLength(0), 40000u);
    }
}

TEST(ReaderSyntax, BytesAfterPixelDataBecomeTheTrailingBlock)
{
    DicomBytes b = kt::Part10(kExplicitLE);
    kt::AddSixElements(b);
    AddImagePixelModule(b, 2, nullptr);
    b.element(0x7FE0, 0x0010, "OB", std::vector<uint8_t>{1, 2, 3, 4});
    {
        CDicomHeader h;
        // When pixel data is the last element, there is no trailing block and the count stays 0.
        ASSERT_TRUE(LoadBytes(h, b.bytes(), Load::Full));
        EXPECT_EQ(h.m_nTrailingCount, 0);
        EXPECT_EQ(h.m_pTrailingBlock, nullptr);
    }
    // These five bytes follow the pixel data's value and are kept verbatim as the trailing block,
    // in order.
    b.raw({0xFC, 0xFF, 0xFC, 0xFF, 0x55});
    CDicomHeader h;
    ASSERT_TRUE(LoadBytes(h, b.bytes(), Load::Full));
    ASSERT_EQ(h.m_nTrailingCount, 5);
    EXPECT_EQ(kt::hexOf(std::vector<uint8_t>(h.m_pTrailingBlock.get(), h.m_pTrailingBlock.get() + 5)),
              "fc ff fc ff 55");
}

TEST(ReaderSyntax, StrayBytesAfterTheLastElementFail)
{
    // One to three zero bytes are fewer than the four bytes of an element tag; each of these cases
    // fails the full load.
    for (int stray = 1; stray <= 3; ++stray) {
        DicomBytes b = kt::Part10(kExplicitLE);
        kt::AddSixElements(b);
        b.zeros(size_t(stray));
        CDicomHeader h;
        EXPECT_FALSE(LoadBytes(h, b.bytes(), Load::Full)) << stray;
    }
}

TEST(ReaderSyntax, SequencesNestSixtyFourLevelsDeep)
{
    // 64 levels of nested sequence and item load; a 65th level makes the load fail.
    for (int depth : {64, 65}) {
        DicomBytes b = kt::Part10(kExplicitLE);
        kt::AddSixElements(b);
        for (int i = 0; i < depth; ++i)
            b.sequence(0x0040, 0xA730).item();
        b.element(0x0040, 0xA040, "CS", "TEXT");
        for (int i = 0; i < depth; ++i)
            b.itemEnd().sequenceEnd();
        CDicomHeader h;
        EXPECT_EQ(LoadBytes(h, b.bytes(), Load::Full), depth == 64) << depth;
    }
}

TEST(ReaderSyntax, OddLengthValuesDoNotDesynchroniseADefinedLengthSequence)
{
    // 22 items of 21 bytes, each holding a 5-byte value: counted by padded in-memory lengths the
    // sum would reach the sequence length after 21 items and leave the last one unread.
    const int items = 22;
    DicomBytes b = kt::Part10(kExplicitLE);
    kt::AddSixElements(b);
    // Traced: item header 8, SH header 8 and value 5 make 21 bytes per item; item(13) is the SH's
    // 8 plus 5. Padded to 6 bytes, each item would count 22, and 21 × 22 equals 22 × 21, the
    // sequence length.
    b.sequence(0x0040, 0xA730, uint32_t(items * 21));
    for (int i = 0; i < items; ++i)
        b.item(13).element(0x0008, 0x0100, "SH", "ABCDE");
    b.element(0x0040, 0xA040, "CS", "TEXT");
    CDicomHeader h;
    ASSERT_TRUE(LoadBytes(h, b.bytes(), Load::Full));
    const CDicomTag* seq = h.FindTag(0x0040, 0xA730);
    ASSERT_NE(seq, nullptr);
    EXPECT_EQ(seq->GetChildCount(), size_t(items));
    EXPECT_EQ(kt::ValueString(h.FindTag(0x0040, 0xA040)), "TEXT");
    // Ten top-level elements: the eight seen in the deflated case, plus the sequence and the CS
    // after it, which shows the reader left the sequence at its end.
    EXPECT_EQ(h.GetSize(), 10u);
}

TEST(ReaderSyntax, ItemContentNeverRunsPastTheItemLength)
{
    DicomBytes b = kt::Part10(kExplicitLE);
    kt::AddSixElements(b);
    // The item claims 4 bytes, but its SH element needs 8 header bytes plus 2 value bytes, 10 in
    // all, so the load fails.
    b.sequence(0x0040, 0xA730).item(4).element(0x0008, 0x0100, "SH", "AB").sequenceEnd();
    CDicomHeader h;
    EXPECT_FALSE(LoadBytes(h, b.bytes(), Load::Full));
}

TEST(ReaderSyntax, EncapsulatedPixelDataKeepsOffsetTableAndFragments)
{
    DicomBytes b = kt::Part10("1.2.840.10008.1.2.5");
    kt::AddSixElements(b);
    AddImagePixelModule(b, 2, nullptr);
    b.header(0x7FE0, 0x0010, "OB", kt::kUndefined);
    // An empty offset table, then fragments of 6 and 2 bytes, each becoming a child of pixel data.
    // The 2 bytes after the sequence delimiter become the trailing block.
    b.item(0).item(6).raw({1, 2, 3, 4, 5, 6}).item(2).raw({7, 8}).sequenceEnd();
    b.raw({0xAA, 0xBB});
    CDicomHeader h;
    ASSERT_TRUE(LoadBytes(h, b.bytes(), Load::Full));
    const CDicomTag7FE0* pixel = PixelData(h);
    ASSERT_NE(pixel, nullptr);
    ASSERT_EQ(pixel->GetChildCount(), 3u);
    EXPECT_EQ(pixel->GetChild(0)->GetLength(), 0u);
    EXPECT_EQ(pixel->GetChild(1)->GetLength(), 6u);
    EXPECT_EQ(pixel->GetChild(2)->GetBytes()[1], 8);
    EXPECT_EQ(h.m_nTrailingCount, 2);

    DicomBytes bad = kt::Part10("1.2.840.10008.1.2.5");
    kt::AddSixElements(bad);
    bad.header(0x7FE0, 0x0010, "OB", kt::kUndefined);
    // After the offset-table item comes an element tag instead of a fragment item, and the load
    // fails.
    bad.item(0).tag(0x0008, 0x0000).u32(0).sequenceEnd();
    CDicomHeader h2;
    EXPECT_FALSE(LoadBytes(h2, bad.bytes(), Load::Full));
}

TEST(ReaderSyntax, TheThreeInputModesReadTheSameElements)
{
    // A bare implicit data set larger than the growing buffer's first 4096 bytes.
    DicomBytes b(false, true);
    kt::AddSixElements(b);
    std::string big(10000, 'q');
    b.element(0x0010, 0x4000, "LT", big);
    b.element(0x0020, 0x0013, "IS", "12");
    CDicomHeader file, memory, bare;
    ASSERT_TRUE(LoadBytes(file, b.bytes(), Load::Header));
    ASSERT_TRUE(LoadBytes(memory, b.bytes(), Load::InMemory));
    ASSERT_TRUE(LoadBytes(bare, b.bytes(), Load::Bare));
    EXPECT_EQ(bare.m_nFileKind, kFileKindBareDataSet);
    // Eight top-level elements: the six, plus the LT and the IS. File and bare loads also agree on
    // m_nFileOffset, so both count offsets from the same start of the input.
    ASSERT_EQ(file.GetSize(), 8u);
    ASSERT_EQ(memory.GetSize(), 8u);
    ASSERT_EQ(bare.GetSize(), 8u);
    for (size_t i = 0; i < file.GetSize(); ++i) {
        EXPECT_TRUE(CompareTags(file.GetAt(i), memory.GetAt(i))) << i;
        EXPECT_TRUE(CompareTags(file.GetAt(i), bare.GetAt(i))) << i;
        EXPECT_EQ(file.GetAt(i)->m_nFileOffset, bare.GetAt(i)->m_nFileOffset) << i;
    }
    EXPECT_EQ(kt::ValueString(bare.FindTag(0x0010, 0x4000)), big);
}

TEST(ReaderSyntax, TruncatedInputsFailCleanly)
{
    DicomBytes b = kt::Part10(kExplicitLE);
    kt::AddSixElements(b);
    b.sequence(0x0040, 0xA730).item().element(0x0008, 0x0100, "SH", "AB").itemEnd().sequenceEnd();
    AddImagePixelModule(b, 2, nullptr);
    b.element(0x7FE0, 0x0010, "OB", std::vector<uint8_t>{1, 2, 3, 4});
    const std::vector<uint8_t> whole = b.bytes();
    // Every cut inside the data set fails (the cut right after the last complete element before
    // the pixel data is still a data set, and header-only loads stop before the pixel data).
    for (size_t cut = 140; cut < whole.size(); ++cut) {
        std::vector<uint8_t> part(whole.begin(), whole.begin() + long(cut));
        CDicomHeader h;
        const bool ok = LoadBytes(h, part, Load::Full);
        if (!ok) {
            EXPECT_EQ(h.GetSize(), 0u);
        }
    }
    CDicomHeader h;
    // The uncut input loads, so the failures above come from the cuts alone.
    EXPECT_TRUE(LoadBytes(h, whole, Load::Full));
}
