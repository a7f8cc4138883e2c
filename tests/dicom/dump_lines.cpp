/*
 * Builds tag trees by hand and checks the text AppendTagTreeText makes from them: one line per
 * element, with tag, name padded or cut to a 48-column field, VR, length and value, separated by
 * tabs and ended by CR LF. Items print no line of their own, and each enclosing sequence adds one
 * leading tab. The charset argument and a (0008,0005) inside an item decide how text values
 * decode. DumpTagTree writes the same text as UTF-16 little endian to a FILE or a QIODevice.
 */
#include "dicom/dicom_tag.h"
#include "dicom/header_dump.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include <cstdio>
#include <memory>
#include <string>

namespace {

// With an empty value only the tag is built; otherwise InitWithValue stores the bytes with their
// count, and the VR is left to the tag (PN for (0010,0010) in the first test).
std::unique_ptr<CDicomTag> makeTag(uint16_t g, uint16_t e, std::string_view value = {})
{
    auto tag = std::make_unique<CDicomTag>(g, e);
    if (!value.empty())
        tag->InitWithValue(g, e, uint32_t(value.size()), value.data());
    return tag;
}

// The VR is set after the value, so it overrides whatever the tag chose for itself.
std::unique_ptr<CDicomTag> makeWithVR(uint16_t g, uint16_t e, const char* vr, std::string_view value)
{
    auto tag = makeTag(g, e, value);
    tag->SetVR(QString::fromLatin1(vr));
    return tag;
}

// The undefined length stored here is what the dump prints as Length: FFFFFFFF.
std::unique_ptr<CDicomTag> makeSequence(uint16_t g, uint16_t e)
{
    auto sq = makeTag(g, e);
    sq->SetVR(u"SQ");
    sq->m_Data.m_nLongLength = kUndefinedLength;
    return sq;
}

// (FFFE,E000) with undefined length; children added to it appear one level deeper in the dump.
std::unique_ptr<CDicomTag> makeItem()
{
    auto item = makeTag(0xFFFE, 0xE000);
    item->m_Data.m_nLongLength = kUndefinedLength;
    return item;
}

QString dump(const CDicomTag* tag, const QString& charset = {})
{
    QString out;
    AppendTagTreeText(out, tag, -1, charset);
    return out;
}

// Names shorter than 48 characters are padded with blanks to fill the name field.
QString padded(const char* name) { return QString::fromLatin1(name).leftJustified(48, u' '); }

}  // namespace

// The value keeps its trailing blank, and Length counts it: "Doe^J " gives 6.
TEST(DumpLines, TopLevelTextElement)
{
    auto pn = makeTag(0x0010, 0x0010, "Doe^J ");
    EXPECT_EQ(dump(pn.get()),
              "(0010,0010)\t" + padded("Patient's Name") + "\tVR: PN\tLength: 6\t Value: Doe^J \r\n");
}

// A name of 47 characters gets one pad blank; one of 48 or more is cut to 45 characters plus
// "...". An empty value ends the line with "\t " and no Value text.
TEST(DumpLines, NameColumnPadCutAndUnknown)
{
    // 47 characters: one blank before the tab.
    auto n47 = makeWithVR(0x0018, 0x9295, "FD", {});
    EXPECT_TRUE(dump(n47.get()).startsWith(
        "(0018,9295)\tChemical Shift Minimum Integration Limit in ppm \tVR: FD\tLength: 0\t \r\n"))
        << dump(n47.get()).toStdString();
    // 48 characters or more: 45 characters and "...".
    auto n50 = makeWithVR(0x0004, 0x1142, "CS", {});
    EXPECT_EQ(dump(n50.get()),
              "(0004,1142)\tSpecific Character Set of File-set Descriptor...\tVR: CS\tLength: 0\t \r\n");
    // A tag with no dictionary row shows "<Unknown Tag>" (13 characters) plus 35 blanks, which
    // fills the 48-column field.
    auto priv = makeWithVR(0x0011, 0x1010, "LO", "ab");
    EXPECT_EQ(dump(priv.get()),
              "(0011,1010)\t<Unknown Tag>" + QString(35, u' ') + "\tVR: LO\tLength: 2\t Value: ab\r\n");
}

// Values are read low byte first: US bytes 34 12 01 00 give 4660 and 1, and a single byte, less
// than one whole value, prints nothing after "Value: ". UL with its top bit set prints as signed.
// OW prints bytes in hex, at most four: six bytes give "a,0,ff,10".
TEST(DumpLines, NumericValues)
{
    struct Case {
        const char* vr;
        std::string bytes;
        std::string value;
    };
    // A huge double prints every digit of its integer part (over 300 characters).
    const double huge = -1e300;
    char hugeText[400];
    // The expected text is built with the same %f format, so the test does not depend on how many
    // digits the platform prints.
    std::snprintf(hugeText, sizeof hugeText, "Value: %f ", huge);
    const Case cases[] = {
        {"US", std::string("\x34\x12\x01\x00", 4), "Value: 4660 1 "},
        {"US", std::string("\x34", 1), "Value: "},  // less than one whole value
        {"SS", std::string("\xFF\xFF", 2), "Value: -1 "},
        {"UL", std::string("\x00\x00\x00\x80", 4), "Value: -2147483648 "},
        {"SL", std::string("\x02\x00\x00\x00", 4), "Value: 2 "},
        {"FL", std::string("\x00\x00\xC0\x3F", 4), "Value: 1.500000 "},
        {"FD", std::string("\x00\x00\x00\x00\x00\x00\x04\x40", 8), "Value: 2.500000 "},
        {"FD", std::string(reinterpret_cast<const char*>(&huge), 8), hugeText},
        {"OW", std::string("\x0A\x00\xFF\x10\x22\x33", 6), "Value: a,0,ff,10"},
        {"OW", std::string("\x0A\x0B", 2), "Value: a,b"},  // only the bytes it holds
    };
    for (const Case& c : cases) {
        CDicomTag tag;
        tag.Init(0x0009, 0x1001);
        tag.SetVR(QString::fromLatin1(c.vr));
        // The block is moved into the tag, which then owns it.
        TagBytes block = MakeTagBytes(c.bytes.size());
        std::memcpy(block.get(), c.bytes.data(), c.bytes.size());
        // OW carries its size in the 32-bit length and others in the 16-bit one, with the other
        // set to 0; both feed the Length column.
        const bool isLong = std::string_view(c.vr) == "OW";
        tag.SetRawValue(isLong ? 0 : uint16_t(c.bytes.size()), isLong ? uint32_t(c.bytes.size()) : 0,
                        std::move(block));
        const QString line = dump(&tag);
        const QString expectedTail =
            QString("Length: %1\t ").arg(c.bytes.size()) + QString::fromStdString(c.value) + "\r\n";
        EXPECT_TRUE(line.endsWith(expectedTail)) << c.vr << ": " << line.toStdString();
    }
}

TEST(DumpLines, NestingDepthAndItemCharset)
{
    // (0008,1115) { item { (0008,0005) ISO_IR 100, (0008,114A) { item { (0010,0010) } } } }
    auto outer = makeSequence(0x0008, 0x1115);
    auto item = makeItem();
    item->AddChild(makeTag(0x0008, 0x0005, "ISO_IR 100").release());
    auto inner = makeSequence(0x0008, 0x114A);
    auto innerItem = makeItem();
    // 0xE9 is e-acute in ISO 8859-1 and in windows-1252 alike; 0x80 is the euro sign only in the latter.
    innerItem->AddChild(makeTag(0x0010, 0x0010, "\xE9\x80").release());
    inner->AddChild(innerItem.release());
    item->AddChild(inner.release());
    outer->AddChild(item.release());

    // ISO_IR 192 is passed for the whole tree, but the outer item's own (0008,0005) takes over for
    // everything below it.
    const QStringList lines = dump(outer.get(), QStringLiteral("ISO_IR 192")).split("\r\n");
    ASSERT_EQ(lines.size(), 5);  // 4 lines and the empty rest after the last "\r\n"
    EXPECT_TRUE(lines[0].startsWith("(0008,1115)\t")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith("\tVR: SQ\tLength: FFFFFFFF\t ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("\t(0008,0005)\t"));
    EXPECT_TRUE(lines[2].startsWith("\t(0008,114A)\t"));
    EXPECT_TRUE(lines[3].startsWith("\t\t(0010,0010)\t"));
    // The inner item has no (0008,0005) of its own: its elements decode with the set of the item
    // that holds it, ISO_IR 100 (neither the empty set's euro sign nor UTF-8's replacement).
    EXPECT_TRUE(lines[3].endsWith(QString::fromUtf8("Value: \u00E9\u0080"))) << lines[3].toStdString();
    EXPECT_TRUE(lines[4].isEmpty());
}

TEST(DumpLines, ItemCharsetAppliesToItsElements)
{
    // No charset argument is passed here, so only the item's (0008,0005) can make the two bytes
    // decode to the Cyrillic letters expected.
    auto seq = makeSequence(0x0008, 0x1115);
    auto item = makeItem();
    item->AddChild(makeTag(0x0008, 0x0005, "ISO_IR 144").release());  // Cyrillic
    item->AddChild(makeTag(0x0010, 0x0010, "\xB0\xB1").release());
    seq->AddChild(item.release());
    const QStringList lines = dump(seq.get()).split("\r\n");
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines[2].endsWith(QString::fromUtf8("Value: \u0410\u0411"))) << lines[2].toStdString();
}

TEST(DumpLines, WritesUtf16LittleEndianToFileAndDevice)
{
    auto pn = makeTag(0x0010, 0x0020, "ID7 ");
    const QString expected = dump(pn.get());

    // Each QChar is written as two bytes, so the file's size is twice the length of the text.
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(DumpTagTree(f, pn.get(), -1, QString()));
    const long size = std::ftell(f);
    ASSERT_EQ(size, long(expected.size() * 2));
    std::rewind(f);
    std::string bytes(size_t(size), '\0');
    ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
    // '(' followed by a zero byte shows the low byte comes first.
    EXPECT_EQ(bytes[0], '(');
    EXPECT_EQ(bytes[1], '\0');
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.data()), expected.size()), expected);

    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(DumpTagTree(&buffer, pn.get(), -1, QString()));
    // The device gets the same bytes as the FILE.
    EXPECT_EQ(buffer.data(), QByteArray(bytes.data(), qsizetype(bytes.size())));

    EXPECT_TRUE(DumpTagTree(&buffer, nullptr, -1, QString()));  // a missing element writes nothing
    EXPECT_EQ(buffer.data().size(), qsizetype(bytes.size()));
}
