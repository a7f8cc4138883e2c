// Bytes the element writer puts out, against hand-built expectations, and the size computation
// against the bytes really written.
#include "dicom/dicom_header.h"
#include "dicom/dicom_tag.h"
#include "dicom/pixel_module.h"
#include "dicom/support/dicom_bytes.h"
#include "dicom/support/data_sets.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using kt::DicomBytes;
using kt::hexOf;

namespace {

using kt::AddChild;
using kt::Tag;

std::vector<uint8_t> written(CDicomHeader& h, CDicomTag* tag, bool* ok = nullptr)
{
    std::FILE* f = std::tmpfile();
    EXPECT_NE(f, nullptr);
    const bool result = h.WriteTag(f, tag);
    if (ok)
        *ok = result;
    else
        EXPECT_TRUE(result);
    std::vector<uint8_t> bytes(size_t(std::ftell(f)));
    std::rewind(f);
    // When nothing was written (a failed write can leave the file empty) there is nothing to read
    // back, so the read and its count check are skipped.
    if (!bytes.empty()) {
        EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
    }
    std::fclose(f);
    return bytes;
}

// Builds a childless container element with the given VR, SQ unless told otherwise; undefined
// stores kUndefinedLength as its long length, otherwise 0, a value the defined-length tests below
// show is not trusted when writing.
std::unique_ptr<CDicomTag> sequence(uint16_t g, uint16_t e, bool undefined, const char* vr = "SQ")
{
    auto t = std::make_unique<CDicomTag>(g, e);
    t->SetVR(QString::fromLatin1(vr));
    t->m_Data.m_nLongLength = undefined ? kUndefinedLength : 0;
    return t;
}

// An item (FFFE,E000) with the same choice between undefined length and a stored length of 0.
std::unique_ptr<CDicomTag> item(bool undefined)
{
    auto t = std::make_unique<CDicomTag>(0xFFFE, 0xE000);
    t->m_Data.m_nLongLength = undefined ? kUndefinedLength : 0;
    return t;
}

// Switches the header's transfer form through its two flags; every later write and size call on
// the same header in that test uses the new form until it is changed again.
void setForm(CDicomHeader& h, bool explicitVR, bool little)
{
    h.m_bExplicitVR = explicitVR;
    h.m_bLittleEndian = little;
}

// Comparing hex dumps instead of the vectors makes a failure print both byte runs in readable
// form.
#define EXPECT_BYTES(actual, expected) EXPECT_EQ(hexOf(actual), hexOf(expected))

}  // namespace

TEST(WriterBytes, PlainElementsExplicitLittle)
{
    CDicomHeader h;
    auto emptyOB = Tag(0x0009, 0x0010, "OB", {});
    // A fresh CDicomHeader writes explicit VR little endian, which is why the expectations here
    // are built with a default DicomBytes; an empty value gives only the header, with length 0.
    EXPECT_BYTES(written(h, emptyOB.get()), DicomBytes().header(0x0009, 0x0010, "OB", 0).bytes());

    auto emptyLO = Tag(0x0008, 0x0080, "LO", {});
    EXPECT_BYTES(written(h, emptyLO.get()), DicomBytes().header(0x0008, 0x0080, "LO", 0).bytes());

    // Spelled out by hand: group 0x0028 as 28 00, element 0x0008 as 08 00, the VR letters, a
    // 16-bit length 4 as 04 00, then the four value bytes unchanged, 12 bytes in all.
    auto ul = Tag(0x0028, 0x0008, "UL", std::string_view("\x01\x02\x03\x04", 4));
    EXPECT_BYTES(written(h, ul.get()),
                 DicomBytes().raw({0x28, 0x00, 0x08, 0x00, 'U', 'L', 0x04, 0x00, 1, 2, 3, 4}).bytes());

    // Each of these VRs is checked against the header layout the DicomBytes builder uses for it,
    // with the four-byte value after it.
    for (const char* vr : {"OB", "OW", "UN", "UT"}) {
        auto t = Tag(0x0011, 0x1000, vr, "abcd");
        EXPECT_BYTES(written(h, t.get()), DicomBytes().element(0x0011, 0x1000, vr, "abcd").bytes()) << vr;
    }
    // A long form never takes its length from a leftover short length.
    auto ob = Tag(0x0009, 0x0011, "OB", {});
    // The two value bytes are stored with 2 in the first length argument and 0 in the second; the
    // written OB must still carry length 2 and both bytes, not the 0.
    TagBytes block = MakeTagBytes(2);
    block[0] = 7;
    block[1] = 8;
    ob->SetRawValue(2, 0, std::move(block));
    EXPECT_BYTES(written(h, ob.get()), DicomBytes().element(0x0009, 0x0011, "OB", "\x07\x08").bytes());
}

TEST(WriterBytes, ShortFormCannotHoldLongValue)
{
    CDicomHeader h;
    // 70000 is above 65535, the largest value the 16-bit length field of an explicit VR LO header
    // can hold.
    const uint32_t big = 70000;
    auto lo = Tag(0x0011, 0x1010, "LO", {});
    TagBytes block = MakeTagBytes(big);
    std::memset(block.get(), 'a', big);
    lo->SetRawValue(0, big, std::move(block));
    bool ok = true;
    // Only the failure is checked here, not the bytes that reached the file before it.
    written(h, lo.get(), &ok);
    EXPECT_FALSE(ok);
    // Even when writing fails, the size the header computes and the size MeasureElement reports
    // agree for the element.
    EXPECT_EQ(h.GetEncodedLength(lo.get()), h.MeasureElement(lo.get()));

    setForm(h, false, true);  // implicit VR has a 32-bit length for everything
    // Implicit VR: a 4-byte tag plus a 4-byte length, so 8 + 70000 = 70008 bytes, and this time
    // the write succeeds.
    EXPECT_EQ(written(h, lo.get()).size(), size_t(8 + big));
}

TEST(WriterBytes, ImplicitAndBigEndian)
{
    CDicomHeader h;
    setForm(h, false, true);
    // The value bytes 02 01 read little endian are 0x0102, the number the expected element is
    // built from.
    auto us = Tag(0x0028, 0x0010, "US", std::string_view("\x02\x01", 2));
    EXPECT_BYTES(written(h, us.get()), DicomBytes(false).elementU16(0x0028, 0x0010, "US", {0x0102}).bytes());

    setForm(h, true, false);
    // US 0x0102 (bytes 02 01 in memory) is written 01 02, AT as its two 16-bit numbers; OB and text
    // are unchanged.
    EXPECT_BYTES(written(h, us.get()),
                 DicomBytes(true, false).elementU16(0x0028, 0x0010, "US", {0x0102}).bytes());
    // Big endian puts the low byte 0x02 of 0x0102 last, which the builder-based check alone would
    // not show if both sides swapped the same wrong way.
    EXPECT_EQ(written(h, us.get()).back(), 0x02);
    auto ob = Tag(0x0009, 0x1000, "OB", "\x01\x02");
    EXPECT_BYTES(written(h, ob.get()),
                 DicomBytes(true, false).element(0x0009, 0x1000, "OB", "\x01\x02").bytes());
    // The AT value 28 00 10 00 holds group 0x0028 and element 0x0010 as two little-endian 16-bit
    // numbers; big endian swaps each half to 00 28 00 10 rather than reversing all four bytes.
    auto at = Tag(0x0020, 0x5000, "AT", std::string_view("\x28\x00\x10\x00", 4));
    EXPECT_BYTES(written(h, at.get()),
                 DicomBytes(true, false)
                     .element(0x0020, 0x5000, "AT", std::string_view("\x00\x28\x00\x10", 4))
                     .bytes());
    auto cs = Tag(0x0008, 0x0060, "CS", "CT");
    EXPECT_BYTES(written(h, cs.get()), DicomBytes(true, false).element(0x0008, 0x0060, "CS", "CT").bytes());
    // FD is a single 8-byte unit, so its eight bytes are reversed as a whole.
    auto fd = Tag(0x0018, 0x9087, "FD", std::string_view("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
    EXPECT_BYTES(
        written(h, fd.get()),
        DicomBytes(true, false).element(0x0018, 0x9087, "FD", "\x08\x07\x06\x05\x04\x03\x02\x01").bytes());
    // SL units are 4 bytes: of the 6 bytes, 01 02 03 04 form one unit and become 04 03 02 01.
    auto sl = Tag(0x0018, 0x6020, "SL", std::string_view("\x01\x02\x03\x04\x05\x06", 6));
    // Whole units only: the two bytes that do not make a unit stay as they are.
    EXPECT_BYTES(written(h, sl.get()),
                 DicomBytes(true, false).element(0x0018, 0x6020, "SL", "\x04\x03\x02\x01\x05\x06").bytes());
}

TEST(WriterBytes, FileMetaStaysExplicitLittle)
{
    CDicomHeader h;
    // The UID is 19 characters; the expected value carries one null to make it an even 20 bytes.
    auto ts = Tag(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.2");
    const auto expected =
        DicomBytes().element(0x0002, 0x0010, "UI", std::string("1.2.840.10008.1.2.2\0", 20)).bytes();
    // All four combinations of the two flags must give the same explicit little-endian bytes and
    // the same computed size for this group 0002 element.
    for (bool explicitVR : {true, false})
        for (bool little : {true, false}) {
            setForm(h, explicitVR, little);
            EXPECT_BYTES(written(h, ts.get()), expected) << explicitVR << little;
            EXPECT_EQ(h.GetEncodedLength(ts.get()), expected.size());
        }
}

TEST(WriterBytes, UndefinedLengthSequenceAndItems)
{
    CDicomHeader h;
    auto sq = sequence(0x0008, 0x1140, true);
    CDicomTag* it = AddChild(sq.get(), item(true));
    // The US value 00 02 read little endian is 0x0200, i.e. 512.
    AddChild(it, Tag(0x0028, 0x0010, "US", std::string_view("\x00\x02", 2)));
    // The empty second item still gets an item header and an item delimiter of its own.
    AddChild(sq.get(), item(true));  // an empty item
    const auto expected = DicomBytes()
                              .sequence(0x0008, 0x1140)
                              .item()
                              .elementU16(0x0028, 0x0010, "US", {512})
                              .itemEnd()
                              .item()
                              .itemEnd()
                              .sequenceEnd()
                              .bytes();
    // Undefined lengths: each item ends with an item delimiter and the sequence with a sequence
    // delimiter, and the computed size counts those delimiters too.
    EXPECT_BYTES(written(h, sq.get()), expected);
    EXPECT_EQ(h.GetEncodedLength(sq.get()), expected.size());
}

TEST(WriterBytes, DefinedLengthSequenceHasNoDelimiters)
{
    CDicomHeader h;
    auto sq = sequence(0x0008, 0x1140, false);
    CDicomTag* it = AddChild(sq.get(), item(false));
    AddChild(it, Tag(0x0008, 0x1150, "UI", "1.2"));  // padded to "1.2\0"
    CDicomTag* inner = AddChild(it, sequence(0x0008, 0x1199, false));
    CDicomTag* innerItem = AddChild(inner, item(false));
    AddChild(innerItem, Tag(0x0010, 0x0010, "PN", "A^B"));  // padded to "A^B "
    // Stale stored lengths: the written lengths come from the content.
    sq->m_Data.m_nLongLength = 3;
    it->m_Data.m_nLongLength = 5;

    // Worked lengths in explicit VR little endian: the inner item holds PN header 8 + "A^B " 4 =
    // 12.
    const uint32_t innerItemLen = 12;               // PN header 8 + 4
    const uint32_t innerSeqLen = 8 + innerItemLen;  // item header + content
    // The UI element is 8 + 4 = 12; the inner SQ has a 12-byte header (tag 4, VR 2, two reserved,
    // length 4) plus 20, so 12 + 32 = 44, and the outer sequence length is 8 + 44 = 52.
    const uint32_t itemLen = (8 + 4) + (12 + innerSeqLen);
    const auto expected = DicomBytes()
                              .sequence(0x0008, 0x1140, 8 + itemLen)
                              .item(itemLen)
                              .element(0x0008, 0x1150, "UI", std::string("1.2\0", 4))
                              .sequence(0x0008, 0x1199, innerSeqLen)
                              .item(innerItemLen)
                              .element(0x0010, 0x0010, "PN", "A^B ")
                              .bytes();
    // Defined lengths put no delimiters anywhere; the stale 3 and 5 set above must not reach the
    // output.
    EXPECT_BYTES(written(h, sq.get()), expected);
    EXPECT_EQ(h.GetEncodedLength(sq.get()), expected.size());
    // Writing stores the computed item length, 44, back into the item.
    EXPECT_EQ(it->m_Data.m_nLongLength, itemLen);  // set on the way
}

TEST(WriterBytes, UnSequenceItemsAreImplicit)
{
    CDicomHeader h;
    // A sequence whose VR is UN, with undefined length.
    auto un = sequence(0x0009, 0x1010, true, "UN");
    CDicomTag* it = AddChild(un.get(), item(true));
    AddChild(it, Tag(0x0010, 0x0020, "LO", "ID12"));
    // The header is explicit VR "UN", but the item contents follow implicit VR little endian; the
    // builder's setForm changes only the bytes added after it, and the delimiters look the same in
    // both forms.
    const auto expected = DicomBytes()
                              .sequence(0x0009, 0x1010, kt::kUndefined, "UN")
                              .item()
                              .setForm(false, true)
                              .element(0x0010, 0x0020, "LO", "ID12")
                              .itemEnd()
                              .sequenceEnd()
                              .bytes();
    EXPECT_BYTES(written(h, un.get()), expected);
    EXPECT_EQ(h.GetEncodedLength(un.get()), expected.size());
    // Writing switches to implicit VR for the item contents but must leave the header's explicit
    // flag as it was.
    EXPECT_TRUE(h.m_bExplicitVR);  // restored
}

TEST(WriterBytes, EncapsulatedPixelData)
{
    CDicomHeader h;
    auto px = std::make_unique<CDicomTag>(0x7FE0, 0x0010);
    px->SetVR(u"OB");
    px->m_Data.m_nLongLength = kUndefinedLength;
    // The first item of encapsulated pixel data is an empty offset table written with length 0.
    AddChild(px.get(), item(false));  // empty offset table
    auto frag = item(false);
    frag->SetValue("\x11\x22\x33\x44", 4);
    AddChild(px.get(), std::move(frag));
    // Encapsulated layout: header with undefined length, item of length 0, a 4-byte fragment item
    // with its bytes, then a sequence delimiter, and no item delimiters.
    auto expected = DicomBytes()
                        .header(0x7FE0, 0x0010, "OB", kt::kUndefined)
                        .item(0)
                        .item(4)
                        .raw({0x11, 0x22, 0x33, 0x44})
                        .sequenceEnd();
    EXPECT_BYTES(written(h, px.get()), expected.bytes());
    EXPECT_EQ(h.GetEncodedLength(px.get()), expected.size());

    setForm(h, false, true);
    // In implicit VR only the element header changes; the items and the delimiter are the same
    // bytes.
    auto implicitExpected = DicomBytes(false)
                                .header(0x7FE0, 0x0010, "OB", kt::kUndefined)
                                .item(0)
                                .item(4)
                                .raw({0x11, 0x22, 0x33, 0x44})
                                .sequenceEnd();
    EXPECT_BYTES(written(h, px.get()), implicitExpected.bytes());
    EXPECT_EQ(h.GetEncodedLength(px.get()), implicitExpected.size());
}

TEST(WriterBytes, NativePixelDataFromFrames)
{
    for (bool little : {true, false}) {
        CDicomHeader h;
        setForm(h, true, little);
        auto px = std::make_unique<CDicomTag7FE0>();
        px->SetVR(u"OW");
        // Two frames of 4 bytes each: 00 01 02 03 and 10 11 12 13.
        for (int f = 0; f < 2; ++f) {
            TagBytes frame = MakeTagBytes(4);
            for (int i = 0; i < 4; ++i)
                frame[i] = uint8_t(0x10 * f + i);
            px->AddFrameBuffer(std::move(frame), 4);
        }
        DicomBytes expected(true, little);
        // The value is the frames laid end to end, so its length is 2 × 4 = 8.
        expected.header(0x7FE0, 0x0010, "OW", 8);
        if (little)
            expected.raw({0x00, 0x01, 0x02, 0x03, 0x10, 0x11, 0x12, 0x13});
        else
            expected.raw({0x01, 0x00, 0x03, 0x02, 0x11, 0x10, 0x13, 0x12});
        EXPECT_BYTES(written(h, px.get()), expected.bytes());
        EXPECT_EQ(h.GetEncodedLength(px.get()), expected.size());
        // The frames are untouched by the swap.
        EXPECT_EQ(px->GetFrameBuffer(0)[0], 0x00);
        EXPECT_EQ(px->GetFrameBuffer(0)[1], 0x01);
    }
}

TEST(WriterBytes, ValueWithoutBytesFails)
{
    // A header-only load keeps the pixel data's length but not its bytes: nothing sound can be
    // written for it.
    CDicomHeader h;
    auto t = Tag(0x0009, 0x1001, "OB", {});
    // A long length of 16 with no value bytes behind it.
    t->m_Data.m_nLongLength = 16;
    bool ok = true;
    written(h, t.get(), &ok);
    EXPECT_FALSE(ok);
}

TEST(WriterBytes, ShortWriteFails)
{
    // Every write to /dev/full fails for lack of space; with buffering off, the failure shows up
    // in the writer's own fwrite call instead of at a later flush or close.
    std::FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    std::setvbuf(full, nullptr, _IONBF, 0);
    CDicomHeader h;
    auto t = Tag(0x0010, 0x0010, "PN", "Doe^J");
    // The element writer, a bare 32-bit write and the sequence delimiter writer must each return
    // false.
    EXPECT_FALSE(h.WriteTag(full, t.get()));
    EXPECT_FALSE(h.WriteUInt32(full, 1));
    EXPECT_FALSE(h.WriteSequenceDelimiter(full));
    std::fclose(full);
}

TEST(WriterBytes, PiecesInDataSetOrder)
{
    CDicomHeader h;
    // Runs one writer call on a temporary file, expects it to succeed, and returns the bytes it
    // produced, like written() but for any single call.
    auto run = [&](auto&& f) {
        std::FILE* file = std::tmpfile();
        EXPECT_TRUE(f(file));
        std::vector<uint8_t> bytes(size_t(std::ftell(file)));
        std::rewind(file);
        EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
        std::fclose(file);
        return bytes;
    };
    auto us = Tag(0x0028, 0x0010, "US", std::string_view("\x00\x02", 2));
    // 0x0102 little endian comes out as 02 01.
    EXPECT_BYTES(run([&](FILE* f) { return h.WriteUInt16(f, 0x0102); }), DicomBytes().u16(0x0102).bytes());
    EXPECT_BYTES(run([&](FILE* f) { return h.WriteTagKey(f, us.get()); }),
                 DicomBytes().tag(0x0028, 0x0010).bytes());
    EXPECT_BYTES(run([&](FILE* f) { return h.WriteVR(f, us.get()); }), DicomBytes().raw("US").bytes());
    EXPECT_BYTES(run([&](FILE* f) { return h.WriteItemDelimiter(f); }), DicomBytes().itemEnd().bytes());
    // From here on the form is implicit VR big endian.
    setForm(h, false, false);
    EXPECT_BYTES(run([&](FILE* f) { return h.WriteUInt32(f, 0x01020304); }),
                 DicomBytes(false, false).u32(0x01020304).bytes());
    // In implicit VR WriteVR writes nothing, and WriteVRAndLength writes only a 32-bit length,
    // here 2 as 00 00 00 02.
    EXPECT_TRUE(run([&](FILE* f) { return h.WriteVR(f, us.get()); }).empty());
    EXPECT_BYTES(run([&](FILE* f) { return h.WriteVRAndLength(f, us.get()); }),
                 DicomBytes(false, false).u32(2).bytes());
    // File Meta Information keeps explicit VR little endian in any data set.
    auto ts = Tag(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.2");
    EXPECT_BYTES(run([&](FILE* f) { return h.WriteTagKey(f, ts.get()); }),
                 DicomBytes().tag(0x0002, 0x0010).bytes());
    EXPECT_BYTES(run([&](FILE* f) { return h.WriteVR(f, ts.get()); }), DicomBytes().raw("UI").bytes());
    // Group 0002 keeps its explicit layout: VR "UI" and a 16-bit little-endian length of 20, the
    // even-padded size of the 19-character UID.
    EXPECT_BYTES(run([&](FILE* f) { return h.WriteVRAndLength(f, ts.get()); }),
                 DicomBytes().raw("UI").u16(20).bytes());
}

// Every element of a mixed data set: the size computed equals the bytes written, in each form.
TEST(WriterBytes, EncodedLengthEqualsBytesWritten)
{
    // Each element is written on its own in each of the four forms, and the computed size must
    // equal the byte count actually written.
    for (bool explicitVR : {true, false})
        for (bool little : {true, false}) {
            CDicomHeader h;
            setForm(h, explicitVR, little);
            std::vector<std::unique_ptr<CDicomTag>> set;
            set.push_back(Tag(0x0002, 0x0001, "OB", std::string_view("\x00\x01", 2)));
            set.push_back(Tag(0x0008, 0x0005, "CS", "ISO_IR 100"));
            set.push_back(Tag(0x0008, 0x0020, "DA", "20240101"));
            set.push_back(Tag(0x0010, 0x0010, "PN", "Doe^John"));
            set.push_back(Tag(0x0018, 0x0050, "DS", "0.5"));
            set.push_back(Tag(0x0028, 0x0010, "US", std::string_view("\x00\x02", 2)));
            set.push_back(Tag(0x0028, 0x9001, "UL", std::string_view("\x01\x00\x00\x00", 4)));
            set.push_back(Tag(0x0029, 0x1010, "UT", "free text"));
            set.push_back(Tag(0x0029, 0x1011, "FD", std::string_view("\0\0\0\0\0\0\xF0\x3F", 8)));
            // An element with an empty VR string.
            set.push_back(Tag(0x0029, 0x1012, "", "abcd"));  // no VR
            // Mixes length forms at every level: a defined-length sequence holding an
            // undefined-length item, which holds an undefined-length sequence with a
            // defined-length item.
            auto sq = sequence(0x0008, 0x1140, false);
            CDicomTag* it = AddChild(sq.get(), item(true));
            AddChild(it, Tag(0x0008, 0x1150, "UI", "1.2.3"));
            CDicomTag* nested = AddChild(it, sequence(0x0040, 0xA730, true));
            AddChild(AddChild(nested, item(false)), Tag(0x0040, 0xA160, "UT", "x"));
            set.push_back(std::move(sq));
            for (auto& t : set) {
                const std::vector<uint8_t> bytes = written(h, t.get());
                EXPECT_EQ(h.GetEncodedLength(t.get()), bytes.size())
                    << std::hex << t->GetGroup() << "," << t->GetElement() << " explicit " << explicitVR
                    << " little " << little;
                // MeasureElement is held to the written size only where the element is written
                // explicit VR: in an explicit form, or in group 0002.
                if (explicitVR || t->GetGroup() == 0x0002) {
                    EXPECT_EQ(h.MeasureElement(t.get()), bytes.size());
                }
            }
        }
}

TEST(WriterBytes, ItemAndSequenceLengths)
{
    CDicomHeader h;
    // A null element, item or sequence counts as 0 bytes.
    EXPECT_EQ(h.GetItemEncodedLength(nullptr), 0u);
    EXPECT_EQ(h.GetSequenceItemsLength(nullptr), 0u);
    EXPECT_EQ(h.GetEncodedLength(nullptr), 0u);
    auto sq = sequence(0x0004, 0x1220, false);
    CDicomTag* a = AddChild(sq.get(), item(false));
    AddChild(a, Tag(0x0004, 0x1430, "CS", "PATIENT"));  // 8 + 8
    CDicomTag* b = AddChild(sq.get(), item(true));
    AddChild(b, Tag(0x0004, 0x1430, "CS", "STUDY"));  // 8 + 6
    // Item a, defined: the CS element is 8 + "PATIENT " 8 = 16, plus the 8-byte item header gives
    // 24, and the item's stored length becomes 16.
    EXPECT_EQ(h.GetItemEncodedLength(a), 8u + 16u);
    EXPECT_EQ(a->m_Data.m_nLongLength, 16u);
    // Item b, undefined: 8 header + (8 + "STUDY " 6) + 8 delimiter = 30, and its stored length
    // stays undefined.
    EXPECT_EQ(h.GetItemEncodedLength(b), 8u + 14u + 8u);
    EXPECT_EQ(b->m_Data.m_nLongLength, kUndefinedLength);
    // The sequence's items add up to 24 + 30 = 54.
    EXPECT_EQ(h.GetSequenceItemsLength(sq.get()), 24u + 30u);
}
