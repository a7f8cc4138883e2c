// The element list of a data set: insert positions, replacement, removal, group-length upkeep,
// encoded sizes and look-ups inside items.

#include "dicom/dicom_header.h"
#include "dicom/encoded_length.h"
#include "dicom/support/data_sets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using kt::Tag;

// Builds a US element whose two value bytes hold value little-endian, so 512 gives 00 02.
std::unique_ptr<CDicomTag> TagU16(uint16_t group, uint16_t element, uint16_t value)
{
    const uint8_t bytes[2] = {uint8_t(value), uint8_t(value >> 8)};
    return Tag(group, element, "US", std::string_view(reinterpret_cast<const char*>(bytes), 2));
}

// An item (FFFE,E000) whose long length is set directly. The default, kUndefinedLength, makes the
// measurements below add an 8-byte item delimiter.
std::unique_ptr<CDicomTag> Item(uint32_t length = kUndefinedLength)
{
    auto item = std::make_unique<CDicomTag>(0xFFFE, 0xE000);
    item->m_Data.m_nLongLength = length;
    return item;
}

// A sequence whose long length is set directly. Undefined length adds an 8-byte sequence delimiter
// when measured.
std::unique_ptr<CDicomTag> Sequence(uint16_t group, uint16_t element, uint32_t length = kUndefinedLength)
{
    auto sq = Tag(group, element, "SQ");
    sq->m_Data.m_nLongLength = length;
    return sq;
}

// Reads the first four value bytes as a little-endian 32-bit number. The tag must hold at least
// four bytes; it is used on group-length values.
uint32_t U32At(const CDicomTag* tag)
{
    const uint8_t* p = tag->GetBytes();
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Lists (group, element) of each top-level element in stored order, so one assertion checks both
// order and duplicates.
std::vector<std::pair<int, int>> Keys(const CDicomHeader& h)
{
    std::vector<std::pair<int, int>> keys;
    for (const auto& t : h.GetTags())
        keys.emplace_back(t->GetGroup(), t->GetElement());
    return keys;
}

using KeyList = std::vector<std::pair<int, int>>;

}  // namespace

// With group lengths off, only the keys passed in appear. SetTag places each new key by group,
// then element, among elements that were appended in order.
TEST(TagArrayList, InsertsInKeyOrderAndReplacesInPlace)
{
    CDicomHeader h;
    h.m_bGroupLengths = false;
    h.AppendTag(Tag(0x0010, 0x0010, "PN", "Doe^J "));
    h.AppendTag(Tag(0x0010, 0x0020, "LO", "ID1 "));
    h.AppendTag(Tag(0x0010, 0x0040, "CS", "M "));

    // (0010,0030) goes between 0020 and 0040, (0009,0001) goes before all of group 0010, and
    // (0011,0001) goes after it.
    ASSERT_TRUE(h.SetTag(Tag(0x0010, 0x0030, "DA", "20240101").get()));
    ASSERT_TRUE(h.SetTag(Tag(0x0009, 0x0001, "LO", "ab").get()));
    ASSERT_TRUE(h.SetTag(Tag(0x0011, 0x0001, "LO", "cd").get()));
    // A group length given by hand sorts first in its group, since its element is 0000.
    ASSERT_TRUE(h.SetTag(Tag(0x0010, 0x0000, "UL", std::string_view("\0\0\0\0", 4)).get()));
    EXPECT_EQ(Keys(h), (KeyList{{0x0009, 0x0001},
                                {0x0010, 0x0000},
                                {0x0010, 0x0010},
                                {0x0010, 0x0020},
                                {0x0010, 0x0030},
                                {0x0010, 0x0040},
                                {0x0011, 0x0001}}));

    // Replacing keeps length and order, and takes the new value.
    const CDicomTag* before = h.FindTag(0x0010, 0x0020);
    // The pointer taken before replacement must still be the one FindTag returns, so the stored
    // element object is reused rather than swapped for a new one.
    ASSERT_TRUE(h.InsertOrReplaceTag(Tag(0x0010, 0x0020, "LO", "OTHER ").get()));
    EXPECT_EQ(h.GetSize(), 7u);
    EXPECT_EQ(h.FindTag(0x0010, 0x0020), before);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(before->GetBytes()), before->GetLength()), "OTHER ");
    EXPECT_EQ(Keys(h)[3], std::make_pair(0x0010, 0x0020));
    // SetTag does the same, then drops the group length (the data set carries none).
    ASSERT_TRUE(h.SetTag(Tag(0x0010, 0x0020, "LO", "THIRD ").get()));
    EXPECT_EQ(h.FindTag(0x0010, 0x0020), before);
    EXPECT_EQ(Keys(h), (KeyList{{0x0009, 0x0001},
                                {0x0010, 0x0010},
                                {0x0010, 0x0020},
                                {0x0010, 0x0030},
                                {0x0010, 0x0040},
                                {0x0011, 0x0001}}));

    // Both insert paths report false for null.
    EXPECT_FALSE(h.SetTag(nullptr));
    EXPECT_FALSE(h.InsertOrReplaceTag(nullptr));
}

// AppendTag returns true for null and stores nothing. It neither sorts nor merges duplicate keys.
TEST(TagArrayList, AppendIgnoresNullAndChecksNothing)
{
    CDicomHeader h;
    EXPECT_TRUE(h.AppendTag(static_cast<CDicomTag*>(nullptr)));
    EXPECT_EQ(h.GetSize(), 0u);
    h.AppendTag(Tag(0x0028, 0x0010, "US"));
    h.AppendTag(Tag(0x0008, 0x0060, "CS"));
    h.AppendTag(Tag(0x0008, 0x0060, "CS", "MR"));
    // The order is exactly the order of the calls, and both (0008,0060) entries are kept.
    EXPECT_EQ(Keys(h), (KeyList{{0x0028, 0x0010}, {0x0008, 0x0060}, {0x0008, 0x0060}}));
    // The first of a repeated key is found.
    EXPECT_EQ(h.FindTag(0x0008, 0x0060)->GetLength(), 0u);
    EXPECT_EQ(h.FindTag(0x0008, 0x0070), nullptr);
}

// With m_bGroupLengths at its default, SetTag on a group creates (0028,0000) as UL. It fills it
// with the encoded size of the group's other elements.
TEST(TagArrayList, GroupLengthAddedAndKeptUpToDate)
{
    // Both VR forms are run because the group length puts its length 4 in m_nShortLength for
    // explicit VR but in m_nLongLength for implicit VR.
    for (const bool explicitVR : {true, false}) {
        SCOPED_TRACE(explicitVR ? "explicit VR" : "implicit VR");
        CDicomHeader h;
        h.m_bExplicitVR = explicitVR;
        h.AppendTag(TagU16(0x0028, 0x0010, 512));
        h.AppendTag(TagU16(0x0028, 0x0011, 512));
        h.AppendTag(TagU16(0x0028, 0x0100, 16));

        ASSERT_TRUE(h.SetTag(Tag(0x0028, 0x0030, "DS", "0.5\\0.5").get()));
        EXPECT_EQ(
            Keys(h),
            (KeyList{
                {0x0028, 0x0000}, {0x0028, 0x0010}, {0x0028, 0x0011}, {0x0028, 0x0030}, {0x0028, 0x0100}}));
        const CDicomTag* gl = h.FindTag(0x0028, 0x0000);
        ASSERT_NE(gl, nullptr);
        EXPECT_EQ(gl->GetVR(), QStringLiteral("UL"));
        // Three US of 2 bytes (10 each) and a DS of 8 bytes (16): in either form.
        EXPECT_EQ(U32At(gl), 46u);
        EXPECT_EQ(gl->m_Data.m_nShortLength, explicitVR ? 4 : 0);
        EXPECT_EQ(gl->m_Data.m_nLongLength, explicitVR ? 0u : 4u);

        // A change of value updates it; the group length itself does not count.
        h.SetTag(Tag(0x0028, 0x0030, "DS", "0.25\\0.25").get());
        // "0.25\0.25" is 9 characters, padded to 10, so the DS grows from 16 to 18 and the total
        // from 46 to 48.
        EXPECT_EQ(U32At(h.FindTag(0x0028, 0x0000)), 48u);
        ASSERT_TRUE(h.RemoveTag(0x0028, 0x0100));
        // Removing one US takes off its 10 bytes: 48 - 10 = 38.
        EXPECT_EQ(U32At(h.FindTag(0x0028, 0x0000)), 38u);
    }
}

// With m_bGroupLengths false, SetTag removes group 0010's stored group length. Group 0002 differs:
// SetTag adds none there, but keeps one that is already present up to date.
TEST(TagArrayList, GroupLengthsFlagOff)
{
    CDicomHeader h;
    h.m_bGroupLengths = false;
    h.AppendTag(Tag(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.1"));
    h.AppendTag(Tag(0x0010, 0x0000, "UL", std::string_view("\x10\0\0\0", 4)));
    h.AppendTag(Tag(0x0010, 0x0010, "PN", "A^B "));

    // Group 0010 loses its group length.
    h.SetTag(Tag(0x0010, 0x0020, "LO", "X1").get());
    EXPECT_EQ(h.FindTag(0x0010, 0x0000), nullptr);
    // Group 0002 without (0002,0000) gets none.
    h.SetTag(Tag(0x0002, 0x0013, "SH", "K ").get());
    EXPECT_EQ(h.FindTag(0x0002, 0x0000), nullptr);
    // With one it is kept up to date.
    h.InsertOrReplaceTag(Tag(0x0002, 0x0000, "UL", std::string_view("\0\0\0\0", 4)).get());
    h.SetTag(Tag(0x0002, 0x0012, "UI", "1.2").get());
    const CDicomTag* gl = h.FindTag(0x0002, 0x0000);
    ASSERT_NE(gl, nullptr);
    // UI 20 (28), UI "1.2"+NUL (12), SH 2 (10).
    EXPECT_EQ(U32At(gl), 28u + 12u + 10u);
}

// In a Part 10 data set with implicit VR, group 0002's group length keeps the explicit layout,
// with 4 in the short field. Group 0008's follows implicit VR, with 4 in the long field. The UID
// has 17 characters, padded to 18, so it counts 8 + 18; CS "CT" counts 8 + 2.
TEST(TagArrayList, GroupZeroZeroInPart10ImplicitUsesShortField)
{
    CDicomHeader h;
    h.m_bExplicitVR = false;
    h.m_bPart10 = true;
    h.SetTag(Tag(0x0002, 0x0010, "UI", "1.2.840.10008.1.2").get());
    h.SetTag(Tag(0x0008, 0x0060, "CS", "CT").get());
    const CDicomTag* meta = h.FindTag(0x0002, 0x0000);
    const CDicomTag* g8 = h.FindTag(0x0008, 0x0000);
    ASSERT_TRUE(meta && g8);
    EXPECT_EQ(meta->m_Data.m_nShortLength, 4);
    EXPECT_EQ(meta->m_Data.m_nLongLength, 0u);
    EXPECT_EQ(U32At(meta), 8u + 18u);  // group 0002 keeps the explicit sizes
    EXPECT_EQ(g8->m_Data.m_nShortLength, 0);
    EXPECT_EQ(g8->m_Data.m_nLongLength, 4u);
    EXPECT_EQ(U32At(g8), 8u + 2u);
}

TEST(TagArrayList, RemovalKeepsGroupLengthRight)
{
    CDicomHeader h;
    h.SetTag(TagU16(0x0028, 0x0010, 1).get());
    ASSERT_NE(h.FindTag(0x0028, 0x0000), nullptr);
    // Removing the group length alone recomputes nothing.
    EXPECT_TRUE(h.RemoveTag(0x0028, 0x0000));
    EXPECT_EQ(Keys(h), (KeyList{{0x0028, 0x0010}}));
    // Adding an element while the group length is absent creates the group length again.
    h.SetTag(TagU16(0x0028, 0x0011, 1).get());
    ASSERT_NE(h.FindTag(0x0028, 0x0000), nullptr);
    // The last element of the group takes the group length with it.
    EXPECT_TRUE(h.RemoveTag(0x0028, 0x0011));
    // Index 1 is (0028,0010), behind the group length. As the group's last element, its removal
    // empties the list.
    EXPECT_TRUE(h.RemoveTagAt(1));
    EXPECT_TRUE(h.IsEmpty());
    // A missing key and an out-of-range index both return false.
    EXPECT_FALSE(h.RemoveTag(0x0028, 0x0010));
    EXPECT_FALSE(h.RemoveTagAt(0));
}

// Each size is header plus value. In explicit VR, OB, UT and an empty VR take 12 header bytes and
// US takes 8. Implicit VR takes 8 for each, and group 0002 gets explicit headers in both. For
// example, the 10-byte UT gives 22 and 18, and the 20-byte UID gives 28 both ways.
TEST(TagArrayList, EncodedSizes)
{
    CDicomHeader ex;
    ex.m_bExplicitVR = true;
    CDicomHeader im;
    im.m_bExplicitVR = false;

    auto us = TagU16(0x0028, 0x0010, 1);
    auto ob = Tag(0x0009, 0x1001, "OB", std::string_view("abcd", 4));
    auto ut = Tag(0x0009, 0x1002, "UT", "some text ");
    auto noVR = Tag(0x0011, 0x1010, "", "ab");
    auto meta = Tag(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.1");  // 20 bytes with its NUL
    auto metaOB = Tag(0x0002, 0x0001, "OB", std::string_view("\0\1", 2));
    struct Row {
        const CDicomTag* tag;
        uint32_t explicitSize;
        uint32_t implicitSize;
    };
    const Row rows[] = {
        {us.get(), 10, 10},   {ob.get(), 16, 12},   {ut.get(), 22, 18},
        {noVR.get(), 14, 10}, {meta.get(), 28, 28}, {metaOB.get(), 14, 14},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ex.MeasureElement(row.tag), row.explicitSize)
            << row.tag->GetGroup() << "," << row.tag->GetElement();
        EXPECT_EQ(im.MeasureElement(row.tag), row.implicitSize)
            << row.tag->GetGroup() << "," << row.tag->GetElement();
    }

    // SQ of undefined length, one item of undefined length holding a 2-byte US.
    auto sq = Sequence(0x0008, 0x1140);
    auto item = Item();
    item->AddChild(TagU16(0x0028, 0x0010, 1).release());
    sq->AddChild(item.release());
    // Sequence header (12 explicit, 8 implicit), item header 8, US 10, item delimiter 8 and
    // sequence delimiter 8.
    EXPECT_EQ(ex.MeasureElement(sq.get()), 12u + (8 + 10 + 8) + 8);
    EXPECT_EQ(im.MeasureElement(sq.get()), 8u + (8 + 10 + 8) + 8);
    // An item measured on its own counts its header, contents and delimiter: 8 + 10 + 8.
    // MeasureElement on an item gives the same.
    EXPECT_EQ(ex.MeasureItem(sq->GetChild(0)), 26u);
    EXPECT_EQ(ex.MeasureElement(sq->GetChild(0)), 26u);

    // Defined lengths: no delimiters, and measuring leaves a stale item length alone.
    auto sqDef = Sequence(0x0008, 0x1140, 18);
    auto itemDef = Item(999);
    itemDef->AddChild(TagU16(0x0028, 0x0010, 1).release());
    sqDef->AddChild(itemDef.release());
    // Defined lengths drop both delimiters: 12 + 8 + 10 = 30. The item's 999 neither changes the
    // size nor is overwritten.
    EXPECT_EQ(ex.MeasureElement(sqDef.get()), 12u + 8 + 10);
    EXPECT_EQ(sqDef->GetChild(0)->m_Data.m_nLongLength, 999u);

    // An undefined-length UN element is a sequence whose items are measured as implicit VR.
    auto un = Tag(0x0009, 0x1003, "UN");
    un->m_Data.m_nLongLength = kUndefinedLength;
    auto unItem = Item();
    unItem->AddChild(Tag(0x0009, 0x1004, "OB", std::string_view("abcd", 4)).release());
    un->AddChild(unItem.release());
    // The OB inside the UN item counts 8 + 4 = 12 as implicit VR, not 16, while the UN's own
    // header still takes 12.
    EXPECT_EQ(ex.MeasureElement(un.get()), 12u + (8 + 12 + 8) + 8);

    // Encapsulated pixel data: offset table and fragments.
    auto px = Tag(0x7FE0, 0x0010, "OB");
    px->m_Data.m_nLongLength = kUndefinedLength;
    px->AddChild(Item(0).release());
    px->AddChild(Item(100).release());
    // Item 0 is an empty offset table (8) and item 100 a fragment (8 + 100 = 108), followed by the
    // sequence delimiter (8).
    EXPECT_EQ(ex.MeasureElement(px.get()), 12u + 8 + 108 + 8);

    // Native pixel data counts the length it holds, not its frames.
    CDicomTag7FE0 native;
    native.SetVR(u"OW");
    native.m_Data.m_nLongLength = 8;
    native.AddFrameBuffer(MakeTagBytes(6), 6);
    // Explicit 12 + 8 = 20 and implicit 8 + 8 = 16 come from m_nLongLength 8, although the one
    // frame holds 6 bytes.
    EXPECT_EQ(ex.MeasureElement(&native), 20u);
    EXPECT_EQ(im.MeasureElement(&native), 16u);
    EXPECT_EQ(native.m_Data.m_nLongLength, 8u);
}

// EncodedElementLength with rewriteLengths gives the same totals as MeasureElement. It also writes
// back the measured length of each defined-length item and of native pixel data.
TEST(TagArrayList, WriterRulesRewriteWhatMeasuringLeaves)
{
    // Same sizes, but the writer's form sets defined item lengths and native pixel data's length.
    auto sqDef = Sequence(0x0008, 0x1140, 18);
    auto itemDef = Item(999);
    itemDef->AddChild(TagU16(0x0028, 0x0010, 1).release());
    sqDef->AddChild(itemDef.release());
    EncodedLengthRules rules;
    rules.rewriteLengths = true;
    EXPECT_EQ(EncodedElementLength(sqDef.get(), rules), 30u);
    // The item holds one 10-byte US, so its 999 becomes 10.
    EXPECT_EQ(sqDef->GetChild(0)->m_Data.m_nLongLength, 10u);

    CDicomTag7FE0 native;
    native.SetVR(u"OW");
    native.m_Data.m_nLongLength = 0;
    native.AddFrameBuffer(MakeTagBytes(6), 6);
    native.AddFrameBuffer(MakeTagBytes(4), 4);
    // Frames of 6 and 4 bytes give a length of 10, so 12 + 10 = 22, and m_nLongLength is set to
    // 10.
    EXPECT_EQ(EncodedElementLength(&native, rules), 22u);
    EXPECT_EQ(native.m_Data.m_nLongLength, 10u);

    // Compressed data sets and pixel data inside an item keep their lengths.
    native.m_Data.m_nLongLength = 2;
    rules.uncompressed = false;
    // With uncompressed false, the stored 2 is used and kept: 12 + 2 = 14.
    EXPECT_EQ(EncodedElementLength(&native, rules), 14u);
    EXPECT_EQ(native.m_Data.m_nLongLength, 2u);
}

// After a top-level SetTag, group lengths already inside items hold the measured size of their
// item's elements of that group, at both nesting levels.
TEST(TagArrayList, GroupLengthsInsideItems)
{
    CDicomHeader h;
    auto sq = Sequence(0x0008, 0x1140);
    auto item = Item();
    item->AddChild(Tag(0x0008, 0x0000, "UL", std::string_view("\0\0\0\0", 4)).release());
    item->AddChild(Tag(0x0008, 0x1150, "UI", "1.2.3").release());   // 6 bytes: 14
    item->AddChild(Tag(0x0008, 0x1155, "UI", "1.2.34").release());  // 6 bytes: 14
    item->AddChild(TagU16(0x0028, 0x0010, 7).release());
    auto inner = Sequence(0x0008, 0x1199);
    auto innerItem = Item();
    innerItem->AddChild(Tag(0x0008, 0x0000, "UL", std::string_view("\0\0\0\0", 4)).release());
    innerItem->AddChild(TagU16(0x0008, 0x1160, 3).release());  // 10
    inner->AddChild(innerItem.release());
    item->AddChild(inner.release());  // 12 + 8 + 12 + 10 + 8 + 8 = 58
    auto plainItem = Item();
    plainItem->AddChild(Tag(0x0008, 0x1150, "UI", "1.2.3").release());
    sq->AddChild(item.release());
    sq->AddChild(plainItem.release());
    h.AppendTag(sq.release());

    h.SetTag(Tag(0x0008, 0x0060, "CS", "CT").get());
    const CDicomTag* seq = h.FindTag(0x0008, 0x1140);
    const CDicomTag* itemGL = CDicomHeader::FindTagInItem(seq, 0, 0x0008, 0x0000);
    ASSERT_NE(itemGL, nullptr);
    EXPECT_EQ(itemGL->m_Data.m_nShortLength, 4);
    EXPECT_EQ(itemGL->m_Data.m_nLongLength, 0u);
    // (0028,0010) belongs to another group and the group length does not count itself. Only the
    // two UIDs and the inner sequence add up.
    EXPECT_EQ(U32At(itemGL), 14u + 14u + 58u);
    const CDicomTag* innerGL =
        CDicomHeader::FindTagInItem(CDicomHeader::FindTagInItem(seq, 0, 0x0008, 0x1199), 0, 0x0008, 0x0000);
    ASSERT_NE(innerGL, nullptr);
    EXPECT_EQ(U32At(innerGL), 10u);
    // An item without a group length gains none.
    EXPECT_EQ(CDicomHeader::FindTagInItem(seq, 1, 0x0008, 0x0000), nullptr);
    // The plain item still holds only its one UID.
    EXPECT_EQ(seq->GetChild(1)->GetChildCount(), 1u);
}

// FindTagInItem(sequence, index, group, element) finds an element among the children of the item
// at index. The item key (FFFE,E000) returns the item itself. An index past the end, an item
// without that element, or a null sequence gives nullptr.
TEST(TagArrayList, FindTagInItem)
{
    auto sq = Sequence(0x0028, 0x3000);
    auto item = Item();
    item->AddChild(TagU16(0x0028, 0x3002, 5).release());
    sq->AddChild(item.release());
    sq->AddChild(Item(0).release());  // an item without elements
    const CDicomTag* s = sq.get();

    EXPECT_EQ(CDicomHeader::FindTagInItem(s, 0, 0x0028, 0x3002), s->GetChild(0)->GetChild(0));
    EXPECT_EQ(CDicomHeader::FindTagInItem(s, 0, 0x0028, 0x3006), nullptr);
    EXPECT_EQ(CDicomHeader::FindTagInItem(s, 1, 0xFFFE, 0xE000), s->GetChild(1));
    EXPECT_EQ(CDicomHeader::FindTagInItem(s, 1, 0x0028, 0x3002), nullptr);
    EXPECT_EQ(CDicomHeader::FindTagInItem(s, 2, 0x0028, 0x3002), nullptr);
    EXPECT_EQ(CDicomHeader::FindTagInItem(nullptr, 0, 0x0028, 0x3002), nullptr);
}

TEST(TagArrayList, StoredCopiesBelongToTheList)
{
    // An element taken from inside an item is stored as a top-level element: its copy hangs below
    // nothing, so nothing walks from the list into the other tree (which may be gone).
    auto sq = Sequence(0x0008, 0x1140);
    auto item = Item();
    item->AddChild(Tag(0x0008, 0x0060, "CS", "CT").release());
    item->AddChild(Tag(0x0008, 0x0070, "LO", "Maker ").release());
    sq->AddChild(item.release());
    const CDicomTag* inItem0 = sq->GetChild(0)->GetChild(0);
    const CDicomTag* inItem1 = sq->GetChild(0)->GetChild(1);
    ASSERT_NE(inItem0->m_pParent, nullptr);

    CDicomHeader h;
    h.AppendTag(Tag(0x0008, 0x0070, "LO", "Old "));
    ASSERT_TRUE(h.SetTag(inItem0));         // inserted
    ASSERT_TRUE(h.InsertTagCopy(inItem1));  // replaced
    // The source tree is destroyed before the loop, so stored copies must carry no parent link
    // into it.
    sq.reset();
    for (const auto& t : h.GetTags())
        EXPECT_EQ(t->m_pParent, nullptr) << t->GetGroup() << "," << t->GetElement();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.FindTag(0x0008, 0x0070)->GetBytes()), 6), "Maker ");
}

// SetTag with a CDicomTag7FE0 stores a CDicomTag7FE0 that holds its own copies of the frame
// buffers.
TEST(TagArrayList, PixelDataCopies)
{
    CDicomTag7FE0 source;
    source.SetVR(u"OW");
    source.m_Data.m_nLongLength = 8;
    TagBytes a = MakeTagBytes(4);
    std::memcpy(a.get(), "abcd", 4);
    TagBytes b = MakeTagBytes(4);
    std::memcpy(b.get(), "efgh", 4);
    source.AddFrameBuffer(std::move(a), 4);
    source.AddFrameBuffer(std::move(b), 4);

    CDicomHeader h;
    ASSERT_TRUE(h.SetTag(&source));
    auto* stored = dynamic_cast<CDicomTag7FE0*>(h.FindTag(0x7FE0, 0x0010));
    ASSERT_NE(stored, nullptr);
    ASSERT_EQ(stored->GetFrameBufferCount(), 2u);
    // Different addresses show the first frame was copied, not shared.
    EXPECT_NE(stored->GetFrameBuffer(0), source.GetFrameBuffer(0));
    EXPECT_EQ(std::memcmp(stored->GetFrameBuffer(1), "efgh", 4), 0);
    EXPECT_EQ(stored->GetFrameBufferLength(1), 4u);
    // Index 2 is past the last frame, giving length 0 and a null buffer.
    EXPECT_EQ(stored->GetFrameBufferLength(2), 0u);
    EXPECT_EQ(stored->GetFrameBuffer(2), nullptr);

    // Replacing keeps the stored element's own frames.
    CDicomTag7FE0 other;
    other.SetVR(u"OW");
    other.m_Data.m_nLongLength = 2;
    // Replacing takes other's length 2, while the two stored frames stay because other brings
    // none.
    ASSERT_TRUE(h.SetTag(&other));
    EXPECT_EQ(h.FindTag(0x7FE0, 0x0010), stored);
    EXPECT_EQ(stored->GetFrameBufferCount(), 2u);
    EXPECT_EQ(stored->m_Data.m_nLongLength, 2u);

    // InsertTagCopy stores a plain element, without frames.
    CDicomHeader h2;
    ASSERT_TRUE(h2.InsertTagCopy(&source));
    EXPECT_EQ(dynamic_cast<CDicomTag7FE0*>(h2.FindTag(0x7FE0, 0x0010)), nullptr);

    // A plain (7FE0,0010) element passed to SetTag becomes a pixel-data element with no frames.
    CDicomHeader h3;
    auto plain = Tag(0x7FE0, 0x0010, "OB", "xy");
    ASSERT_TRUE(h3.SetTag(plain.get()));
    auto* px = dynamic_cast<CDicomTag7FE0*>(h3.FindTag(0x7FE0, 0x0010));
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(px->GetFrameBufferCount(), 0u);
    EXPECT_EQ(px->GetLength(), 2u);
}
