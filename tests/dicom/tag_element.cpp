// The element model: keys, value text, numbers, the even-length rules, children, copies and the
// small shared routines.
#include "dicom/dicom_tag.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <string>

// Gtest finds this PrintTo by argument type and uses it to show QString values in failure messages
// as quoted UTF-8 text.
void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// Hex text to bytes: "0100" gives the two bytes 01 00.
QByteArray H(const char* hex) { return QByteArray::fromHex(hex); }

// An element without a buffer gives an empty array, so it compares equal to an empty expected
// value.
QByteArray ValueOf(const CDicomTag& tag)
{
    if (!tag.GetBytes())
        return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(tag.GetBytes()), qsizetype(tag.GetLength()));
}

// An element with exactly these value bytes (no even-length rule) and this VR.
std::unique_ptr<CDicomTag> Raw(uint16_t group, uint16_t element, const char* vr, const QByteArray& bytes)
{
    auto tag = std::make_unique<CDicomTag>(group, element);
    tag->SetVR(QString::fromLatin1(vr));
    TagBytes block = MakeTagBytes(size_t(bytes.size()));
    std::memcpy(block.get(), bytes.constData(), size_t(bytes.size()));
    // The byte count goes to the short length field and 0 to the long one, so GetLength reports
    // bytes.size().
    tag->SetRawValue(uint16_t(bytes.size()), 0, std::move(block));
    return tag;
}

}  // namespace

// Element 0000 of any group gets UL, the name Group Length and a zero 4-byte value, even where
// GetName finds no dictionary row.
TEST(TagKeys, GroupLengthAndUnknownKeys)
{
    CDicomTag groupLength(0x0009, 0x0000);
    EXPECT_EQ(groupLength.GetVR(), "UL");
    EXPECT_EQ(groupLength.m_strName, "Group Length");
    EXPECT_EQ(ValueOf(groupLength), H("00000000"));
    EXPECT_EQ(groupLength.m_Data.m_nShortLength, 4);
    EXPECT_EQ(groupLength.m_Data.m_nLongLength, 0u);
    EXPECT_TRUE(groupLength.GetName().isEmpty());  // no dictionary row for (0009,0000)

    CDicomTag privateTag(0x0011, 0x1010);
    EXPECT_TRUE(privateTag.GetVR().isEmpty());
    EXPECT_TRUE(privateTag.m_strName.isEmpty());
    EXPECT_EQ(privateTag.GetLength(), 0u);

    CDicomTag name(0x0010, 0x0010);
    EXPECT_EQ(name.GetVR(), "PN");
    EXPECT_EQ(name.m_strName, "Patient's Name");
    // GetKey puts the element in the high 16 bits and the group in the low 16, so (0028,0010)
    // gives 0x00100028.
    EXPECT_EQ(name.GetKey(), 0x00100010u);
    EXPECT_EQ(MakeTagKey(0x0028, 0x0010), 0x00100028u);
    EXPECT_EQ(TagKeyGroup(0x00100028u), 0x0028);
    EXPECT_EQ(TagKeyElement(0x00100028u), 0x0010);

    // Repeating groups fold to their base group.
    CDicomTag overlay(0x6002, 0x3000);
    EXPECT_EQ(overlay.GetVR(), "OW");
    EXPECT_EQ(overlay.GetName(), "Overlay Data");

    const uint8_t four[4] = {0x10, 0x20, 0x00, 0x00};
    // The byte-pointer constructor keys a group length (0008,0000) and takes four value bytes.
    // GetInt reads them little-endian: 10 20 00 00 gives 0x2010.
    CDicomTag withBytes(0x0008, four);
    EXPECT_EQ(withBytes.GetKey(), MakeTagKey(0x0008, 0x0000));
    EXPECT_EQ(withBytes.GetVR(), "UL");
    EXPECT_EQ(withBytes.m_strName, "Group Length");
    EXPECT_EQ(ValueOf(withBytes), H("10200000"));
    EXPECT_EQ(withBytes.GetInt(), 0x2010);
}

// Init resets the element to the new key, dropping value, children and file offset, then looks up
// VR and name for that key.
TEST(TagKeys, InitRekeysAndDiscards)
{
    CDicomTag tag(0x0010, 0x0010);
    tag.SetValue("Doe", 3);
    tag.AddChild(new CDicomTag(0x0008, 0x0016));
    tag.m_nFileOffset = 99;
    tag.Init(0x0011, 0x1010);
    // A key without a row leaves VR and name as they were after the reset: empty.
    EXPECT_TRUE(tag.GetVR().isEmpty());
    EXPECT_EQ(tag.GetLength(), 0u);
    EXPECT_EQ(tag.GetChildCount(), 0u);
    EXPECT_EQ(tag.m_nFileOffset, 0u);

    // LookupVR and LookupName on a key without a row keep what the element has.
    tag.SetVR(u"lo");
    tag.m_strName = "Mine";
    tag.LookupVR();
    tag.LookupName();
    EXPECT_EQ(tag.GetVR(), "LO");
    EXPECT_EQ(tag.m_strName, "Mine");

    // Clear zeroes the key and empties VR, name and parent link.
    tag.Clear();
    EXPECT_EQ(tag.GetKey(), 0u);
    EXPECT_TRUE(tag.GetVR().isEmpty());
    EXPECT_TRUE(tag.m_strName.isEmpty());
    EXPECT_EQ(tag.m_pParent, nullptr);
}

TEST(TagKeys, TextConstructorTrimsAndEncodes)
{
    CDicomTag name(0x0010, 0x0010, "  Doe^J \t", "");
    EXPECT_EQ(ValueOf(name), QByteArray("Doe^J "));  // trimmed, then padded to even length

    CDicomTag blanks(0x0010, 0x0010, "   ", "");
    EXPECT_EQ(ValueOf(blanks), QByteArray("    "));  // only white space stays whole

    // Under ISO_IR 100, é and ô take one byte each, so six characters make six bytes and need no
    // pad. GetValueText with the same set decodes them back.
    CDicomTag latin(0x0010, 0x0010, QString::fromUtf8("Jérôme"), "ISO_IR 100");
    EXPECT_EQ(ValueOf(latin), H("4ae972f46d65"));
    EXPECT_EQ(latin.GetValueText("ISO_IR 100"), QString::fromUtf8("Jérôme"));

    // Empty text leaves no value buffer at all.
    CDicomTag empty(0x0010, 0x0020, "", "");
    EXPECT_EQ(empty.GetKey(), MakeTagKey(0x0010, 0x0020));
    EXPECT_EQ(empty.GetLength(), 0u);
    EXPECT_EQ(empty.GetBytes(), nullptr);
}

// GetValueText shows binary numbers each followed by a blank, joined by backslashes. UL ffffffff
// shows as -1 and FL/FD use six decimals. AT prints group and element without a trailing blank.
TEST(TagValueText, FormatsByVR)
{
    struct Case {
        uint16_t group, element;
        const char* vr;
        const char* hex;
        const char* text;
    } cases[] = {
        {0x0011, 0x1010, "", "0100", "1"},              // implicit private: a small number
        {0x0011, 0x1010, "", "4142", "AB"},             // printable: shown as text
        {0x0011, 0x1010, "", "0102030405060708", "0"},  // 8 numeric bytes: GetInt gives 0
        {0x0011, 0x1010, "", "414243", "ABC"},
        {0x0028, 0x0010, "US", "00020001", "512 \\256 "},
        {0x0028, 0x0010, "US", "ffff", "65535 "},
        {0x0028, 0x0106, "SS", "ffff", "-1 "},
        {0x0008, 0x0000, "UL", "ffffffff", "-1 "},
        {0x0018, 0x9219, "SL", "feffffff02000000", "-2 \\2 "},
        {0x0018, 0x9087, "FL", "0000c03f", "1.500000 "},
        {0x0018, 0x9087, "FD", "000000000000f83f000000000000e0bf", "1.500000 \\-0.500000 "},
        {0x0020, 0x5000, "AT", "28001000", "0028, 0010"},
        {0x0020, 0x5000, "AT", "2800", ""},  // shorter than one tag: nothing
        {0x0009, 0x0010, "OB", "0102", "0"},
        {0x0009, 0x0010, "OW", "0102", "0"},
        {0x0010, 0x0010, "PN", "446f655e4a20", "Doe^J "},  // trailing blank kept
        {0x0010, 0x0010, "PN", "446f6500787878", "Doe"},   // ends at the first NUL
        {0x0020, 0x0013, "IS", "2031", " 1"},
    };
    // With an empty VR, printable bytes show as text and other bytes as GetInt's result with no
    // trailing blank. GetInt returns 0 for the 8-byte value.
    for (const Case& c : cases) {
        auto tag = Raw(c.group, c.element, c.vr, H(c.hex));
        EXPECT_EQ(tag->GetValueText(""), QString::fromLatin1(c.text)) << c.vr << " " << c.hex;
    }

    CDicomTag sequence(0x0008, 0x1140);
    // An SQ of undefined length shows the placeholder instead of any bytes.
    sequence.SetRawValue(0, kUndefinedLength, nullptr);
    EXPECT_EQ(sequence.GetVR(), "SQ");
    EXPECT_EQ(sequence.GetValueText(""), "(Sequence Data)");

    // 127 bytes decode; 128 bytes are "(Long Size Data)", for an empty VR as for a text VR.
    const QByteArray text127(127, 'x');
    EXPECT_EQ(Raw(0x0010, 0x0010, "PN", text127)->GetValueText(""), QString(text127));
    EXPECT_EQ(Raw(0x0010, 0x0010, "PN", QByteArray(128, 'x'))->GetValueText(""), "(Long Size Data)");
    EXPECT_EQ(Raw(0x0011, 0x1010, "", QByteArray(200, 'x'))->GetValueText(""), "(Long Size Data)");

    // Lengths without bytes: numbers show nothing, nothing is read.
    CDicomTag rows(0x0028, 0x0010);
    // A short length of 2 with no buffer reads nothing: empty text and 0.
    rows.SetRawValue(2, 0, nullptr);
    EXPECT_EQ(rows.GetValueText(""), "");
    EXPECT_EQ(rows.GetInt(), 0);
    CDicomTag pixels(0x7FE0, 0x0010);
    pixels.SetRawValue(0, 512 * 512 * 2, nullptr);
    EXPECT_EQ(pixels.GetValueText(""), "(Frame Data)");  // even without bytes
    EXPECT_EQ(CDicomTag(0x0010, 0x0010).GetValueText(""), "");
}

// GetInt reads binary integers as signed by width, so US ffff gives -1 and a 3-byte value gives 0.
// IS and DS text is parsed to its first value, cut toward zero and clamped to int32, while PN text
// gives 0. GetDouble reads only DS; GetFloat reads only FL with 4 bytes or FD with 8.
TEST(TagNumbers, IntFloatAndDouble)
{
    EXPECT_EQ(Raw(0x0028, 0x0010, "US", H("ffff"))->GetInt(), -1);
    EXPECT_EQ(Raw(0x0028, 0x0010, "US", H("0002"))->GetInt(), 512);
    EXPECT_EQ(Raw(0x0011, 0x1010, "", H("010203"))->GetInt(), 0);
    EXPECT_EQ(Raw(0x0011, 0x1010, "", H("ff"))->GetInt(), -1);
    EXPECT_EQ(Raw(0x0008, 0x0000, "UL", H("78563412"))->GetInt(), 0x12345678);
    EXPECT_EQ(Raw(0x0020, 0x0013, "IS", QByteArray("  12\\34"))->GetInt(), 12);
    EXPECT_EQ(Raw(0x0018, 0x0050, "DS", QByteArray("2.9"))->GetInt(), 2);
    EXPECT_EQ(Raw(0x0018, 0x0050, "DS", QByteArray("-2.9"))->GetInt(), -2);
    EXPECT_EQ(Raw(0x0018, 0x0050, "DS", QByteArray("1e20"))->GetInt(), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(Raw(0x0010, 0x0010, "PN", QByteArray("12"))->GetInt(), 0);
    EXPECT_DOUBLE_EQ(Raw(0x0018, 0x0050, "DS", QByteArray("1.5\\2.5"))->GetDouble(), 1.5);
    EXPECT_DOUBLE_EQ(Raw(0x0018, 0x0050, "IS", QByteArray("1.5"))->GetDouble(), 0.0);
    EXPECT_DOUBLE_EQ(Raw(0x0018, 0x9087, "FL", H("0000c03f"))->GetFloat(), 1.5);
    EXPECT_DOUBLE_EQ(Raw(0x0018, 0x9087, "FD", H("000000000000f83f"))->GetFloat(), 1.5);
    EXPECT_DOUBLE_EQ(Raw(0x0018, 0x9087, "FD", H("0000c03f00"))->GetFloat(), 0.0);
    EXPECT_DOUBLE_EQ(Raw(0x0018, 0x0050, "DS", QByteArray("1.5"))->GetFloat(), 0.0);
}

// Both parsers skip leading blanks, read the longest numeric prefix and stop at anything else,
// giving 0 when there is none. The integer parser accepts a fraction and exponent, cuts toward
// zero ("-1.9" gives -1, "1E3" gives 1000) and clamps to int32.
TEST(TagNumbers, ParsersReadWithoutWriting)
{
    struct IntCase {
        const char* text;
        int32_t value;
    } ints[] = {
        {"  12\\34", 12},
        {"1.9", 1},
        {"1E3", 1000},
        {"-7", -7},
        {"abc", 0},
        {"", 0},
        {"    ", 0},
        {"+5", 5},
        {"12 34", 12},
        {"-", 0},
        {"7x", 7},
        {"-1.9", -1},
        {"99999999999", std::numeric_limits<int32_t>::max()},
        {"-99999999999", std::numeric_limits<int32_t>::min()},
    };
    for (const IntCase& c : ints) {
        std::string text = c.text;
        const std::string before = text;
        EXPECT_EQ(ParseIntegerString(text.c_str()), c.value) << c.text;
        // The buffer must read the same after parsing as before.
        EXPECT_EQ(text, before);
    }
    struct DoubleCase {
        const char* text;
        double value;
    } doubles[] = {
        {"1.5\\2.5", 1.5}, {" -2.5e1", -25.0}, {"", 0.0},   {"abc", 0.0},
        {"+.5", 0.5},      {"3.25mm", 3.25},   {"1e", 1.0}, {"  7", 7.0},
    };
    for (const DoubleCase& c : doubles) {
        std::string text = c.text;
        const std::string before = text;
        EXPECT_DOUBLE_EQ(ParseDecimalString(text.c_str()), c.value) << c.text;
        EXPECT_EQ(text, before);
    }
    EXPECT_EQ(ParseIntegerString(static_cast<const char*>(nullptr)), 0);
    EXPECT_EQ(ParseDecimalString(static_cast<const char*>(nullptr)), 0.0);
    EXPECT_EQ(ParseIntegerString(std::string_view("123", 2)), 12);  // not terminated
    EXPECT_EQ(ParseDecimalString(std::string_view()), 0.0);         // empty view, null data
    EXPECT_EQ(ParseIntegerString(std::string_view()), 0);
    // A long run of digits is no reason to stop early or overrun.
    std::string longRun(200, '0');
    longRun += "1.5";
    // 200 leading zeros and then 1.5 still parse to 1.5.
    EXPECT_DOUBLE_EQ(ParseDecimalString(longRun), 1.5);
}

// SetValue pads odd values to even length: text VRs with a blank, UI with a NUL, and OB, OW and AT
// with a zero byte. UN, binary numbers, an empty VR and unknown VRs stay as given. UT, OB, OW and
// UN put the length in the long field; the others use the short field.
TEST(TagValues, EvenLengthRulesByVR)
{
    struct Case {
        const char* vr;
        QByteArray input;
        QByteArray stored;
        uint16_t shortLength;
        uint32_t longLength;
    } cases[] = {
        {"PN", "Doe^J", "Doe^J ", 6, 0},
        {"PN", "Doe^", "Doe^", 4, 0},
        {"CS", "ABC", "ABC ", 4, 0},
        {"AS", "045Y", "045Y", 4, 0},
        {"AS", "45Y", "45Y ", 4, 0},
        {"UT", "abc", "abc ", 0, 4},
        {"UI", "1.2,3", QByteArray("1.203\0", 6), 6, 0},
        {"UI", "1.2a", "1.20", 4, 0},
        {"OB", H("010203"), H("01020300"), 0, 4},
        {"OW", H("0102"), H("0102"), 0, 2},
        {"OW", H("010203"), H("01020300"), 0, 4},
        {"UN", H("010203"), H("010203"), 0, 3},
        {"AT", H("280010"), H("28001000"), 4, 0},
        {"DA", "20200101\\20210101", "20200101\\2", 10, 0},
        {"DA", "20200101", "20200101", 8, 0},
        {"DA", "2020.01.01", "2020.01.01", 10, 0},
        {"DA", "2020", "2020    ", 8, 0},        // a short date is completed with blanks
        {"US", H("010203"), H("010203"), 3, 0},  // binary numbers are never padded
        {"FL", H("010203"), H("010203"), 3, 0},
        {"", H("010203"), H("010203"), 3, 0},
        {"XY", "abc", "abc", 3, 0},
    };
    // UI turns characters other than digits and dots into '0' ("1.2,3" gives "1.203" plus NUL). A
    // DA longer than 10 bytes is cut to 10, and one shorter than 8 is padded with blanks to 8.
    for (const Case& c : cases) {
        CDicomTag tag(0x0011, 0x1010);
        tag.SetVR(QString::fromLatin1(c.vr));
        ASSERT_TRUE(tag.SetValue(c.input.constData(), uint32_t(c.input.size()))) << c.vr;
        EXPECT_EQ(ValueOf(tag), c.stored) << c.vr << " " << c.input.toStdString();
        EXPECT_EQ(tag.m_Data.m_nShortLength, c.shortLength) << c.vr;
        EXPECT_EQ(tag.m_Data.m_nLongLength, c.longLength) << c.vr;
    }
}

// SetValue returns false for a null pointer or zero length and keeps the old value.
TEST(TagValues, SettersKeepOrReplace)
{
    CDicomTag tag(0x0010, 0x0010);
    ASSERT_TRUE(tag.SetValue("Doe", 3));
    EXPECT_FALSE(tag.SetValue(nullptr, 4));
    EXPECT_FALSE(tag.SetValue("x", 0));
    EXPECT_EQ(ValueOf(tag), QByteArray("Doe "));

    // ReplaceValue(length, bytes) pads like SetValue, so "Smith" becomes "Smith ". A zero length
    // leaves the value as it was.
    tag.ReplaceValue(5, "Smith");
    EXPECT_EQ(ValueOf(tag), QByteArray("Smith "));
    tag.ReplaceValue(0, "x");
    EXPECT_EQ(ValueOf(tag), QByteArray("Smith "));

    // A value set from its own bytes survives.
    ASSERT_TRUE(tag.SetValue(tag.GetBytes(), 5));
    EXPECT_EQ(ValueOf(tag), QByteArray("Smith "));

    // Raw: exactly the lengths given, no padding.
    TagBytes block = MakeTagBytes(3);
    std::memcpy(block.get(), "abc", 3);
    tag.SetRawValue(3, 7, std::move(block));
    EXPECT_EQ(tag.m_Data.m_nShortLength, 3);
    EXPECT_EQ(tag.m_Data.m_nLongLength, 7u);
    EXPECT_EQ(tag.GetLength(), 7u);  // the long length wins

    CDicomTag name(0x0010, 0x0010);
    name.SetValue("Doe^J", 5);
    // GetValueAnsi returns a new NUL-terminated copy: the six value bytes and a terminator.
    TagBytes ansi = name.GetValueAnsi();
    ASSERT_TRUE(ansi);
    EXPECT_STREQ(reinterpret_cast<const char*>(ansi.get()), "Doe^J ");
    CDicomTag noBytes(0x0010, 0x0010);
    noBytes.SetRawValue(4, 0, nullptr);
    // Without a buffer the result is zero-filled; it is checked over length + 1 = 5 bytes.
    ansi = noBytes.GetValueAnsi();
    ASSERT_TRUE(ansi);
    EXPECT_EQ(std::memcmp(ansi.get(), "\0\0\0\0\0", 5), 0);
    CDicomTag undefined(0x7FE0, 0x0010);
    undefined.SetRawValue(0, kUndefinedLength, nullptr);
    // With an undefined length, a buffer is still returned, starting with a NUL.
    ansi = undefined.GetValueAnsi();
    ASSERT_TRUE(ansi);
    EXPECT_EQ(ansi[0], 0);
}

// Values of 64 KiB and more keep their true length: what does not fit the short field goes to
// the long one.
TEST(TagValues, LongValuesKeepTheirLength)
{
    const QByteArray big(70001, 'a');
    CDicomTag text(0x0008, 0x0080);  // LO
    ASSERT_TRUE(text.SetValue(big.constData(), uint32_t(big.size())));
    // 70001 bytes padded to 70002 do not fit the 16-bit short field, so the short field holds 0.
    EXPECT_EQ(text.GetLength(), 70002u);
    EXPECT_EQ(text.m_Data.m_nShortLength, 0);
    EXPECT_EQ(text.m_Data.m_nLongLength, 70002u);
    EXPECT_EQ(text.GetBytes()[70001], ' ');

    CDicomTag privateTag(0x0011, 0x1010);
    // 65536 is already even, so the private element stores it unpadded.
    ASSERT_TRUE(privateTag.SetValue(big.constData(), 65536));
    EXPECT_EQ(privateTag.GetLength(), 65536u);
    EXPECT_EQ(privateTag.m_Data.m_nShortLength, 0);

    // 65535 bytes padded to 65536 moves to the long field rather than wrapping to 0.
    CDicomTag edge(0x0008, 0x0080);
    ASSERT_TRUE(edge.SetValue(big.constData(), 65535));
    EXPECT_EQ(edge.GetLength(), 65536u);

    // The copy constructor keeps the long length and the bytes, and CompareTags finds the two
    // equal.
    CDicomTag copy(&text);
    EXPECT_EQ(copy.GetLength(), 70002u);
    EXPECT_TRUE(CompareTags(&copy, &text));
}

// SetChild stores a copy at its key's place among the children and replaces a child with the same
// key. The copy's parent is the receiving element; the argument stays with the caller.
TEST(TagChildren, SetChildKeepsOrderAndCallerOwnership)
{
    CDicomTag item(0xFFFE, 0xE000);
    item.AddChild(new CDicomTag(0x0008, 0x0016, "1.2", ""));
    item.AddChild(new CDicomTag(0x0008, 0x0018, "1.3", ""));

    CDicomTag middle(0x0008, 0x0017, "1.4", "");
    ASSERT_TRUE(item.SetChild(&middle));
    ASSERT_EQ(item.GetChildCount(), 3u);
    EXPECT_EQ(item.GetChild(1)->GetElement(), 0x0017);
    // A different pointer shows that a copy was stored.
    EXPECT_NE(item.GetChild(1), &middle);
    EXPECT_EQ(item.GetChild(1)->m_pParent, &item);

    CDicomTag replacement(0x0008, 0x0018, "9.9", "");
    ASSERT_TRUE(item.SetChild(&replacement));
    ASSERT_EQ(item.GetChildCount(), 3u);
    // "9.9" is a UI, so it is padded with a NUL to 4 bytes.
    EXPECT_EQ(ValueOf(*item.GetChild(2)), QByteArray("9.9", 4));
    EXPECT_EQ(item.GetChild(2)->m_pParent, &item);
    EXPECT_EQ(ValueOf(replacement), QByteArray("9.9", 4));  // still the caller's

    CDicomTag first(0x0008, 0x0005, "ISO_IR 100", "");
    CDicomTag last(0x0010, 0x0010, "Doe", "");
    item.SetChild(&last);
    item.SetChild(&first);
    // (0008,0005) sorts before every child and (0010,0010) after them, so they land at index 0 and
    // index 4 of five.
    EXPECT_EQ(item.GetChild(0)->GetKey(), MakeTagKey(0x0008, 0x0005));
    EXPECT_EQ(item.GetChild(4)->GetKey(), MakeTagKey(0x0010, 0x0010));
    EXPECT_FALSE(item.SetChild(nullptr));
    // AddChild rejects null, unlike AppendTag on a header.
    EXPECT_FALSE(item.AddChild(static_cast<CDicomTag*>(nullptr)));
}

// The copy constructor copies the whole subtree. Each descendant gets its own value buffer and a
// parent link to its new parent, while the copy itself keeps the source's m_pParent and
// m_nFileOffset.
TEST(TagChildren, DeepCopyLinksParentsAndCompares)
{
    CDicomTag parentOfSequence(0xFFFE, 0xE000);
    auto* sequence = new CDicomTag(0x0008, 0x1140);
    parentOfSequence.AddChild(sequence);
    for (int i = 0; i < 2; ++i) {
        auto* item = new CDicomTag(0xFFFE, 0xE000);
        item->AddChild(new CDicomTag(0x0008, 0x1150, "1.2.840.10008.5.1.4.1.1.2", ""));
        item->AddChild(new CDicomTag(0x0008, 0x1155, QString("1.2.%1").arg(i), ""));
        sequence->AddChild(item);
    }
    sequence->m_nFileOffset = 1234;

    CDicomTag copy(sequence);
    EXPECT_EQ(copy.m_pParent, &parentOfSequence);  // the source's parent
    EXPECT_EQ(copy.m_nFileOffset, 1234u);
    EXPECT_EQ(copy.m_strName, sequence->m_strName);
    ASSERT_EQ(copy.GetChildCount(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        CDicomTag* item = copy.GetChild(i);
        EXPECT_NE(item, sequence->GetChild(i));
        EXPECT_EQ(item->m_pParent, &copy);
        for (size_t j = 0; j < item->GetChildCount(); ++j) {
            EXPECT_EQ(item->GetChild(j)->m_pParent, item);
            EXPECT_NE(item->GetChild(j)->GetBytes(), sequence->GetChild(i)->GetChild(j)->GetBytes());
        }
    }
    EXPECT_TRUE(CompareTags(&copy, sequence));

    copy.GetChild(1)->GetChild(1)->SetValue("1.2.9", 5);
    EXPECT_TRUE(CompareTags(copy.GetChild(0)->GetChild(0), sequence->GetChild(0)->GetChild(0)));
    // Changing one grandchild's value makes the roots differ, so the comparison reaches
    // grandchildren.
    EXPECT_FALSE(CompareTags(&copy, sequence));  // a grandchild's bytes differ
}

// CompareTags is true only when key, VR, length and bytes match. It is false when either side is
// null, including both.
TEST(TagChildren, CompareTagsRules)
{
    auto a = Raw(0x0010, 0x0010, "PN", QByteArray("Doe "));
    auto b = Raw(0x0010, 0x0010, "PN", QByteArray("Doe "));
    EXPECT_TRUE(CompareTags(a.get(), b.get()));
    EXPECT_FALSE(CompareTags(a.get(), nullptr));
    EXPECT_FALSE(CompareTags(nullptr, nullptr));
    EXPECT_FALSE(CompareTags(a.get(), Raw(0x0010, 0x0010, "LO", QByteArray("Doe ")).get()));
    EXPECT_FALSE(CompareTags(a.get(), Raw(0x0010, 0x0010, "PN", QByteArray("Ann ")).get()));
    EXPECT_FALSE(CompareTags(a.get(), Raw(0x0010, 0x0010, "PN", QByteArray("Do")).get()));
    EXPECT_FALSE(CompareTags(a.get(), Raw(0x0010, 0x0020, "PN", QByteArray("Doe ")).get()));

    // Equal keys, VRs and lengths, one without bytes: equal.
    CDicomTag noBytes(0x0010, 0x0010);
    noBytes.SetRawValue(4, 0, nullptr);
    EXPECT_TRUE(CompareTags(a.get(), &noBytes));

    // One child added on only one side makes them differ.
    b->AddChild(new CDicomTag(0x0008, 0x0016));
    EXPECT_FALSE(CompareTags(a.get(), b.get()));
}

// Group lengths and (0028,0008) are not removable. (0028,0101), (0028,0010), (0002,0010),
// (0002,0001) and pixel data are removable but not editable. The SQ, the key without a row and
// (0028,0030) are editable but not text values.
TEST(TagRules, EditableRemovableAndTextValue)
{
    struct Case {
        uint16_t group, element;
        bool editable, removable, textValue;
    } cases[] = {
        {0x0028, 0x0101, false, true, false},  {0x0028, 0x0106, true, true, false},
        {0x0002, 0x0002, true, true, true},    {0x0002, 0x0010, false, true, false},
        {0x0002, 0x0001, false, true, false},  {0x0028, 0x0008, false, false, false},
        {0x0028, 0x0010, false, true, false},  {0x0010, 0x0010, true, true, true},
        {0x0018, 0x0050, true, true, true},    {0x0028, 0x0030, true, true, false},
        {0x0008, 0x1140, true, true, false},  // SQ
        {0x0011, 0x1010, true, true, false},  // no dictionary row
        {0x0008, 0x0000, false, false, false}, {0x7FE0, 0x0010, false, true, false},
        {0x6002, 0x0022, true, true, true},  // overlay description, folded
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsTagEditable(c.group, c.element), c.editable) << std::hex << c.group << "," << c.element;
        EXPECT_EQ(IsTagRemovable(c.group, c.element), c.removable) << std::hex << c.group << "," << c.element;
        EXPECT_EQ(IsTextValueTag(c.group, c.element), c.textValue) << std::hex << c.group << "," << c.element;
    }
}

TEST(TagVR, ClassesAndCase)
{
    for (const char* vr : {"AT", "FL", "FD", "SL", "SS", "UL", "US", "OB", "OW", "SQ"})
        EXPECT_FALSE(IsTextVR(QString::fromLatin1(vr))) << vr;
    for (const char* vr : {"AE", "AS", "CS", "DA", "DS", "DT", "IS", "LO", "LT", "PN",
                           "SH", "ST", "TM", "UI", "UN", "UT", "",   "XX", "ob", "UNKNOWN"})
        EXPECT_TRUE(IsTextVR(QString::fromLatin1(vr))) << vr;
    EXPECT_TRUE(IsDSVR(u"ds"));
    EXPECT_TRUE(IsISVR(u"Is"));
    EXPECT_TRUE(IsFLVR(u"fl"));
    EXPECT_TRUE(IsFDVR(u"FD"));
    EXPECT_TRUE(IsFloatVR(u"fd"));
    EXPECT_FALSE(IsFloatVR(u"DS"));
    EXPECT_TRUE(Is16BitIntegerVR(u"ss"));
    EXPECT_FALSE(Is16BitIntegerVR(u"UL"));
    EXPECT_TRUE(Is32BitIntegerVR(u"sl"));
    EXPECT_TRUE(IsBinaryIntegerVR(u"UL"));
    EXPECT_FALSE(IsBinaryIntegerVR(u"FL"));
    EXPECT_TRUE(IsATVR(u"at"));
    // IsATVR needs the whole string to match, so "ATX" is false.
    EXPECT_FALSE(IsATVR(u"ATX"));

    // CDicomVR stores upper case. SetAscii accepts unknown pairs such as QZ, and Set keeps all
    // characters of a longer string, as with ABC.
    CDicomVR vr;
    vr.Set(u"ob");
    EXPECT_EQ(vr.Get(), "OB");
    EXPECT_TRUE(vr.Equals(u"Ob"));
    EXPECT_FALSE(vr.Equals(u"OW"));
    vr.SetAscii('u', 't');
    EXPECT_EQ(vr.Get(), "UT");
    vr.SetAscii('Q', 'Z');
    EXPECT_EQ(vr.Get(), "QZ");
    vr.Set(QString("abc"));
    EXPECT_EQ(vr.Get(), "ABC");
    vr.SetGroupLengthVR();
    EXPECT_EQ(vr.Get(), "UL");

    // UsesLongLength is true for OB, OW, SQ, UN, UT and for an item, and false for LO.
    CDicomTag tag;
    tag.SetVR(u"ob");
    EXPECT_TRUE(tag.UsesLongLength());
    for (const char* v : {"OW", "SQ", "UN", "UT"}) {
        tag.SetVR(QString::fromLatin1(v));
        EXPECT_TRUE(tag.UsesLongLength()) << v;
    }
    tag.SetVR(u"LO");
    EXPECT_FALSE(tag.UsesLongLength());
    CDicomTag item(0xFFFE, 0xE000);
    EXPECT_TRUE(item.UsesLongLength());
}

TEST(TagHelpers, SwapsFoldersAndAnsi)
{
    uint8_t b[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The swaps reverse 2, 4 or 8 bytes in place. 01 02 becomes 02 01, then the first four become
    // 04 03 01 02, then all eight are reversed.
    SwapBytes16(b);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(b), 8), H("0201030405060708"));
    SwapBytes32(b);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(b), 8), H("0403010205060708"));
    SwapBytes64(b);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(b), 8), H("0807060502010304"));
    SwapBytes32(b + 1);  // unaligned is fine
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(b), 8), H("0802050607010304"));

    struct Case {
        const char* path;
        const char* folder;
    } cases[] = {
        {"/data/study/IM0001.dcm", "/data/study/"},
        {"IM0001.dcm", ""},
        {"/", "/"},
        {"", ""},
        {"/data/a\\b.dcm", "/data/"},  // a backslash is part of a Linux file name
        {"rel/dir/", "rel/dir/"},
    };
    // GetFolderOfPath keeps everything through the last '/', or returns empty when there is none.
    for (const Case& c : cases)
        EXPECT_EQ(GetFolderOfPath(QString::fromLatin1(c.path)), QString::fromLatin1(c.folder)) << c.path;

    // WideToAnsiStatic converts to a single-byte encoding. e plus a combining acute is composed to
    // é (e9), Δ with no byte becomes '?', € maps to 80, and 5000 characters come out as 5000
    // bytes.
    EXPECT_EQ(WideToAnsiStatic(QString::fromUtf8("e\xcc\x81t\xc3\xa9")), H("e974e9"));  // folded
    EXPECT_EQ(WideToAnsiStatic(QString::fromUtf8("a\xce\x94z")), QByteArray("a?z"));
    EXPECT_EQ(WideToAnsiStatic(QString::fromUtf8("\xe2\x82\xac")), H("80"));
    EXPECT_EQ(WideToAnsiStatic(QString()), QByteArray());
    const QByteArray longText = WideToAnsiStatic(QString(5000, u'x'));
    EXPECT_EQ(longText.size(), 5000);
}
