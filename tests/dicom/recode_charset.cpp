// Text values re-encoded when the Specific Character Set of a data set is set or replaced.
#include "dicom/dicom_header.h"
#include "dicom/dicom_tag.h"
#include "dicom/support/dicom_bytes.h"
#include "dicom/support/data_sets.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using kt::AddChild;
using kt::Container;
using kt::Tag;

// Returns the value bytes as a string, or an empty string when the tag or its byte pointer is
// null, so a missing tag fails the comparison instead of crashing.
std::string bytesOf(const CDicomTag* t)
{
    if (!t || !t->GetBytes())
        return {};
    return std::string(reinterpret_cast<const char*>(t->GetBytes()), t->GetLength());
}

// Setting (0008,0005) through SetTag is what re-encodes the header's text values in these tests.
// ASSERT_TRUE here returns only from this helper, so the calling test continues after a failure.
void setCharset(CDicomHeader& h, const char* text)
{
    CDicomTag cs(0x0008, 0x0005);
    // The length comes from strlen with no padding added, so the declaration is stored exactly as
    // given: "ISO_IR 144" stays 10 bytes.
    cs.SetValue(text, uint32_t(std::strlen(text)));
    ASSERT_TRUE(h.SetTag(&cs));
}

}  // namespace

TEST(RecodeCharset, TopLevelAndItemsFollowTheNewSet)
{
    CDicomHeader h;
    // Group lengths are off here, so only the sequence and item lengths are checked;
    // GroupLengthFollowsTheNewValues covers the other case.
    h.m_bGroupLengths = false;
    h.AppendTag(Tag(0x0008, 0x0005, "CS", "ISO_IR 100").release());
    h.AppendTag(Tag(0x0008, 0x0070, "LO", "Caf\xE9").release());  // Café
    // CS is not a converted VR, so 0xE9 must survive the switch unchanged.
    h.AppendTag(Tag(0x0008, 0x0060, "CS", "\xE9X").release());    // not a recoded VR
    auto sq = Container(0x0008, 0x1115, "SQ", 0);
    CDicomTag* plain = AddChild(sq.get(), Container(0xFFFE, 0xE000, "", 0));
    CDicomTag* plainName = AddChild(plain, Tag(0x0010, 0x0010, "PN", "M\xFCller"));  // Müller
    CDicomTag* own = AddChild(sq.get(), Container(0xFFFE, 0xE000, "", 0));
    CDicomTag* ownSet = AddChild(own, Tag(0x0008, 0x0005, "CS", "ISO_IR 144"));
    CDicomTag* ownName = AddChild(own, Tag(0x0010, 0x0010, "PN", "\xB0\xB1"));  // Cyrillic А Б
    h.AppendTag(sq.release());

    setCharset(h, "ISO_IR 192");

    // The 4 Latin-1 bytes become 5 UTF-8 bytes, and the odd count is padded with a space to 6,
    // which is the stored length on the next line.
    EXPECT_EQ(bytesOf(h.FindTag(0x0008, 0x0070)), "Caf\xC3\xA9 ");
    EXPECT_EQ(h.FindTag(0x0008, 0x0070)->m_Data.m_nShortLength, 6u);
    EXPECT_EQ(bytesOf(h.FindTag(0x0008, 0x0060)), "\xE9X");
    // "M\xFCller" has 6 bytes, becomes 7 in UTF-8 and is padded to 8.
    EXPECT_EQ(bytesOf(plainName), "M\xC3\xBCller ");
    // The item that declares its own set keeps values and declaration together.
    EXPECT_EQ(bytesOf(ownName), "\xB0\xB1");
    EXPECT_EQ(bytesOf(ownSet), "ISO_IR 144");
    // The sequence and its items carry their new defined lengths.
    CDicomTag* seq = h.FindTag(0x0008, 0x1115);
    // One element: an 8-byte header plus the 8-byte recoded name.
    EXPECT_EQ(plain->m_Data.m_nLongLength, 8u + 8u);
    // The item's own declaration (8 + 10) and its unconverted name (8 + 2).
    EXPECT_EQ(own->m_Data.m_nLongLength, (8u + 10u) + (8u + 2u));
    // Each item adds its own 8-byte header to its contents: 16 for the plain item and 28 for the
    // item with its own set.
    EXPECT_EQ(seq->m_Data.m_nLongLength, (8u + 16u) + (8u + 28u));
}

TEST(RecodeCharset, EmptyOldSetReadsTheAnsiCodePage)
{
    CDicomHeader h;
    // With no old set, the bytes are read as windows-1252, so 0x80 becomes the three UTF-8 bytes
    // E2 82 AC, padded to 4.
    h.AppendTag(Tag(0x0010, 0x0010, "PN", "\x80").release());  // the euro sign in windows-1252
    setCharset(h, "ISO_IR 192");
    EXPECT_EQ(bytesOf(h.FindTag(0x0010, 0x0010)), "\xE2\x82\xAC ");
}

TEST(RecodeCharset, OldBytesKeptWhenNothingOrNotEverythingConverts)
{
    CDicomHeader h;
    h.AppendTag(Tag(0x0008, 0x0005, "CS", "ISO_IR 100").release());
    // ü has no form in ISO_IR 144, so this value keeps its old bytes and gets no padding.
    h.AppendTag(Tag(0x0010, 0x0010, "PN", "M\xFCller").release());                  // ü has no Cyrillic form
    // Two NUL bytes decode to nothing, and the old bytes are kept.
    h.AppendTag(Tag(0x0010, 0x0020, "LO", std::string_view("\0\0", 2)).release());  // decodes empty
    h.AppendTag(Tag(0x0010, 0x1000, "LO", "Plain").release());
    setCharset(h, "ISO_IR 144");
    EXPECT_EQ(bytesOf(h.FindTag(0x0010, 0x0010)), "M\xFCller");
    EXPECT_EQ(bytesOf(h.FindTag(0x0010, 0x0020)), std::string("\0\0", 2));
    EXPECT_EQ(bytesOf(h.FindTag(0x0010, 0x1000)), "Plain ");
    // The declaration is replaced even though some values kept their old bytes.
    EXPECT_EQ(bytesOf(h.FindTag(0x0008, 0x0005)), "ISO_IR 144");
}

TEST(RecodeCharset, GroupLengthFollowsTheNewValues)
{
    CDicomHeader h;  // group lengths on
    h.AppendTag(Tag(0x0008, 0x0005, "CS", "ISO_IR 100").release());
    // The group length is 14 = 8 + 6, covering the single (0010,0010) element.
    h.AppendTag(Tag(0x0010, 0x0000, "UL", std::string_view("\x0E\0\0\0", 4)).release());
    // Six Latin-1 é bytes become 12 UTF-8 bytes, an even count that needs no padding.
    h.AppendTag(Tag(0x0010, 0x0010, "PN", "\xE9\xE9\xE9\xE9\xE9\xE9").release());  // 6 bytes
    setCharset(h, "ISO_IR 192");
    EXPECT_EQ(h.FindTag(0x0010, 0x0010)->GetLength(), 12u);
    const CDicomTag* gl = h.FindTag(0x0010, 0x0000);
    ASSERT_NE(gl, nullptr);
    uint32_t v = 0;
    std::memcpy(&v, gl->GetBytes(), 4);
    EXPECT_EQ(v, 8u + 12u);
}

TEST(RecodeCharset, DirectCallsOnSequences)
{
    CDicomHeader h;
    // A null sequence is ignored.
    h.RecodeSequenceValues(nullptr, "", "ISO_IR 192");  // nothing happens
    auto notSq = Tag(0x0010, 0x0010, "PN", "\xE9");
    // A tag that is not a sequence is not converted: its é stays the single byte 0xE9.
    h.RecodeSequenceValues(notSq.get(), "", "ISO_IR 192");
    EXPECT_EQ(bytesOf(notSq.get()), "\xE9 ");

    // The outer sequence and item have undefined lengths; the inner ones are defined, so only the
    // inner ones are recomputed.
    auto sq = Container(0x0008, 0x1115, "SQ", kUndefinedLength);
    CDicomTag* it = AddChild(sq.get(), Container(0xFFFE, 0xE000, "", kUndefinedLength));
    CDicomTag* inner = AddChild(it, Container(0x0008, 0x114A, "SQ", 0));
    CDicomTag* innerItem = AddChild(inner, Container(0xFFFE, 0xE000, "", 0));
    CDicomTag* name = AddChild(innerItem, Tag(0x0010, 0x0010, "PN", "\xE9"));
    h.RecodeSequenceValues(sq.get(), "ISO_IR 100", "ISO_IR 192");
    // One Latin-1 byte becomes two UTF-8 bytes, an even count, so no padding.
    EXPECT_EQ(bytesOf(name), "\xC3\xA9");
    // The inner item holds an 8-byte header plus 2 value bytes (10), and the inner sequence holds
    // an 8-byte item header plus that (18).
    EXPECT_EQ(innerItem->m_Data.m_nLongLength, 10u);
    EXPECT_EQ(inner->m_Data.m_nLongLength, 18u);
    EXPECT_EQ(sq->m_Data.m_nLongLength, kUndefinedLength);  // undefined lengths stay undefined
}
