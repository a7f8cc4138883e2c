// Specific Character Set to code page, decoding and encoding of text values. Byte strings come from
// the DICOM standard's examples (PS3.5 annexes H, I, J) and from the character-set sample files
// that pydicom ships; the expected texts are what those files name.
#include "dicom/charset.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <ostream>

void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }
QByteArray H(const char* hex) { return QByteArray::fromHex(hex); }

QString Decode(const QByteArray& bytes, const QString& charset)
{
    return DecodeDicomText(bytes.constData(), charset);
}

}  // namespace

TEST(CharsetCodePage, TableOrderDecidesBetweenTermsThatContainEachOther)
{
    struct Case {
        const char* charset;
        int codePage;
    } cases[] = {
        {"ISO_IR 138", 28598},
        {"ISO_IR 144", 28595},
        {"ISO_IR 13", 932},
        {"ISO_IR 148", 28599},
        {"ISO_IR 149", 949},
        {"ISO_IR 14", 932},
        {"ISO 2022 IR 126", 28597},
        {"ISO_IR 100", 28591},
        {"ISO_IR 101", 28592},
        {"ISO_IR 109", 28593},
        {"ISO_IR 110", 28594},
        {"ISO_IR 127", 28596},
        {"ISO_IR 192", 65001},
        {"GB18030", 54936},
        {"ISO_IR 166", 874},
        {"ISO 2022 IR 87", 50222},
        {"ISO 2022 IR 159", 50222},
        // a multi-valued text matches through any of its values; the earlier row wins
        {"ISO 2022 IR 100\\ISO 2022 IR 126", 28597},
        {"ISO 2022 IR 13\\ISO 2022 IR 87", 932},
        {"\\ISO 2022 IR 149", 949},
        // default repertoire, GB2312, lower case, empty, unknown
        {"ISO_IR 6", 0},
        {"ISO 2022 IR 6", 0},
        {"ISO 2022 IR 58", 0},
        {"iso_ir 100", 0},
        {"", 0},
        {"UTF-8", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetCharsetCodePage(QString::fromLatin1(c.charset)), c.codePage) << c.charset;
}

TEST(CharsetCodePage, TableTextsAndOrder)
{
    ASSERT_EQ(kCharsetCodePageRows, 17);
    EXPECT_STREQ(CharsetCodePageTable[0].text, "ISO_IR 126");
    EXPECT_STREQ(CharsetCodePageTable[0].text2, "ISO 2022 IR 126");
    EXPECT_STREQ(CharsetCodePageTable[11].text, "GB18030");
    EXPECT_STREQ(CharsetCodePageTable[13].text, "ISO_IR 13");
    EXPECT_EQ(CharsetCodePageTable[15].codePage, 50222);
    EXPECT_STREQ(CharsetCodePageTable[16].text2, "ISO 2022 IR 159");
}

// The single-valued samples: decoded whole, and encoded back to the same bytes.
TEST(CharsetText, SingleByteAndUnicodeSamplesRoundTrip)
{
    struct Case {
        const char* file;
        const char* charset;
        const char* hex;
        const char* text;
    } cases[] = {
        {"chrArab", "ISO_IR 127", "e2c8c7e6ea5ee4e6d2c7d120", "قباني^لنزار "},
        {"chrFren", "ISO_IR 100", "4275635e4ae972f46d65", "Buc^Jérôme"},
        {"chrGerm", "ISO_IR 100", "c46e6561735e52fc646967657220", "Äneas^Rüdiger "},
        {"chrGreek", "ISO_IR 126", "c4e9efedf5f3e9eff220", "Διονυσιος "},
        {"chrHbrw", "ISO_IR 138", "f9f8e5ef5ee3e1e5f8e4", "שרון^דבורה"},
        {"chrRuss", "ISO_IR 144", "bbeeda6365dcd17970d3", "Люкceмбypг"},
        {"chrX1", "ISO_IR 192", "57616e675e5869616f446f6e673de78e8b5ee5b08fe69db13d20",
         "Wang^XiaoDong=王^小東= "},
        {"chrX2", "GB18030", "57616e675e5869616f446f6e673dcdf55ed0a1b6ab3d", "Wang^XiaoDong=王^小东="},
        {"Thai", "ISO_IR 166", "e4b7c2", "ไทย"},
        {"Latin-2", "ISO_IR 101", "b15ee8", "ą^č"},
    };
    for (const Case& c : cases) {
        const QString charset = QString::fromLatin1(c.charset);
        const QByteArray bytes = H(c.hex);
        EXPECT_EQ(Decode(bytes, charset), U(c.text)) << c.file;
        EXPECT_EQ(DecodeWithCharset(bytes.constData(), charset), U(c.text)) << c.file;
        EXPECT_EQ(EncodeDicomText(U(c.text), charset), bytes) << c.file;
        EXPECT_EQ(EncodeWithCharset(U(c.text), charset), bytes) << c.file;
    }
}

// PS3.5 H.3.1: first value empty, second ISO 2022 IR 87. The leading '\' sends the whole value
// through the ISO-2022-JP converter, which handles the escapes itself.
TEST(CharsetText, JapaneseKanjiAndHiragana)
{
    const QByteArray bytes = H("59616d6164615e5461726f753d1b24423b3345441b28425e1b244242404f3a1b28423d"
                               "1b24422464245e24401b28425e1b2442243f246d24261b2842");
    const QString text = U("Yamada^Tarou=山田^太郎=やまだ^たろう");
    EXPECT_EQ(Decode(bytes, "\\ISO 2022 IR 87"), text);
    EXPECT_EQ(EncodeDicomText(text, "\\ISO 2022 IR 87"), bytes);

    // ISO 2022 IR 6 first: group 1 goes through the ANSI code page, groups 2 and 3 through 50222.
    QByteArray withAccent = bytes;
    withAccent[1] = char(0xE9);  // 'é' in the ANSI code page
    EXPECT_EQ(Decode(withAccent, "ISO 2022 IR 6\\ISO 2022 IR 87"), U("Yémada^Tarou=山田^太郎=やまだ^たろう"));
    EXPECT_EQ(EncodeDicomText(U("Yémada^Tarou=山田^太郎=やまだ^たろう"), "ISO 2022 IR 6\\ISO 2022 IR 87"),
              withAccent);

    // pydicom's chrJapMultiExplicitIR6: no '=', so the whole text picks the code page (50222).
    EXPECT_EQ(
        Decode(H("1b24422464245e24401b28425e1b2442243f246d24261b284220"), "ISO 2022 IR 6\\ISO 2022 IR 87"),
        U("やまだ^たろう "));
}

// PS3.5 H.3.2: half-width katakana (IR 13) in group 1, kanji and hiragana (IR 87) after.
TEST(CharsetText, JapaneseHalfWidthKatakana)
{
    const QByteArray bytes = H("d4cfc0de5ec0dbb33d1b24423b3345441b284a5e1b244242404f3a1b284a3d"
                               "1b24422464245e24401b284a5e1b2442243f246d24261b284a");
    const QString text = U("ﾔﾏﾀﾞ^ﾀﾛｳ=山田^太郎=やまだ^たろう");
    const QString charset = "ISO 2022 IR 13\\ISO 2022 IR 87";
    EXPECT_EQ(Decode(bytes, charset), text);
    // Encoding returns to ASCII with ESC ( B rather than the sample's ESC ( J: the same text.
    const QByteArray encoded = EncodeDicomText(text, charset);
    EXPECT_EQ(encoded, H("d4cfc0de5ec0dbb33d1b24423b3345441b28425e1b244242404f3a1b28423d"
                         "1b24422464245e24401b28425e1b2442243f246d24261b2842"));
    EXPECT_EQ(Decode(encoded, charset), text);

    // Half-width katakana designated inside the ISO-2022-JP stream (ESC ( I).
    EXPECT_EQ(Decode(H("1b2849313233"), "\\ISO 2022 IR 87"), U("ｱｲｳ"));
    EXPECT_EQ(Decode(EncodeDicomText(U("ｱｲｳ^x"), "\\ISO 2022 IR 87"), "\\ISO 2022 IR 87"), U("ｱｲｳ^x"));
}

// PS3.5 I.2: Korean with ESC $ ) C before each group but the first and after each '^'.
TEST(CharsetText, KoreanEscapesRemovedAndPutBack)
{
    const QByteArray bytes = H("486f6e675e47696c646f6e673d1b242943fbf35e1b242943d1ced4d73d"
                               "1b242943c8ab5e1b242943b1e6b5bf");
    const QString text = U("Hong^Gildong=洪^吉洞=홍^길동");
    EXPECT_EQ(Decode(bytes, "\\ISO 2022 IR 149"), text);
    EXPECT_EQ(EncodeDicomText(text, "\\ISO 2022 IR 149"), bytes);

    // Without '=': after every '^' followed by something, never in front of the first group,
    // never after a delimiter that ends the value.
    EXPECT_EQ(EncodeWithCharset(U("홍^길동^"), "ISO_IR 149"), H("c8ab5e1b242943b1e6b5bf5e"));
    EXPECT_EQ(EncodeWithCharset(U("홍=길동="), "ISO_IR 149"), H("c8ab3d1b242943b1e6b5bf3d"));

    // An ESC among the last four bytes stays (pydicom's chrKoreanMulti ends in ESC ( B and a blank).
    EXPECT_EQ(Decode(H("1b242943b1e8c8f1c1df1b284220"), "\\ISO 2022 IR 149"),
              U("김희중") + QString::fromLatin1("\x1b(B "));
    // Under a multi-valued set whose first value is not empty the groups convert without removal.
    EXPECT_EQ(Decode(H("486f6e673dc8ab"), "ISO 2022 IR 6\\ISO 2022 IR 149"), U("Hong=홍"));
}

TEST(CharsetText, ComponentGroupSeparatorsKept)
{
    const QString set = "ISO 2022 IR 6\\ISO 2022 IR 100";
    struct Case {
        const char* hex;
        const char* text;
    } cases[] = {
        {"446f653d", "Doe="},           // one group and a single '=': exactly one '='
        {"446f653d3d", "Doe=="},        // two '=', empty groups 2 and 3
        {"3d41", "=A"},                 // empty first group
        {"413d423d433d44", "A=B=C=D"},  // further '=' stay inside group 3
        {"413de9", "A=é"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Decode(H(c.hex), set), U(c.text)) << c.text;
        EXPECT_EQ(EncodeDicomText(U(c.text), set), H(c.hex)) << c.text;
    }
    // Values 2 and 3 from a three-valued set; an empty third value takes the second.
    EXPECT_EQ(Decode(H("413dc43de9"), "ISO 2022 IR 6\\ISO 2022 IR 126\\ISO 2022 IR 100"), U("A=Δ=é"));
    EXPECT_EQ(Decode(H("413dc43dc4"), "ISO 2022 IR 6\\ISO 2022 IR 126\\"), U("A=Δ=Δ"));
    // The character-set text is trimmed as a whole before the tests.
    EXPECT_EQ(Decode(H("413dc4"), "  ISO 2022 IR 6\\ISO 2022 IR 126  "), U("A=Δ"));
}

TEST(CharsetText, NullBadAndUnmappable)
{
    EXPECT_TRUE(DecodeDicomText(nullptr, "ISO_IR 100").isEmpty());
    EXPECT_TRUE(DecodeWithCharset(nullptr, "ISO_IR 100").isEmpty());
    // Decoding stops at the first NUL.
    EXPECT_EQ(Decode(QByteArray("AB\0CD", 5), ""), U("AB"));
    EXPECT_EQ(DecodeDicomText("AB\0CD", 5, ""), U("AB"));
    // Code page 0 is windows-1252: 0x80 is the euro sign; an undefined byte shows as U+FFFD.
    EXPECT_EQ(Decode(H("80418141"), ""), U("€A") + QChar(0xFFFD) + U("A"));
    // Invalid UTF-8 in the middle does not lose the rest.
    EXPECT_EQ(Decode(H("41ff42"), "ISO_IR 192"), U("A") + QChar(0xFFFD) + U("B"));
    // A character the code page lacks is written as '?', the rest kept.
    EXPECT_EQ(EncodeDicomText(U("a€bΔc"), "ISO_IR 100"), QByteArray("a?b?c"));
    EXPECT_EQ(EncodeDicomText(U("x😀y"), "ISO_IR 126"), QByteArray("x?y"));
    EXPECT_EQ(EncodeDicomText(U("a€b"), ""), H("618062"));
    EXPECT_EQ(WideToCodePage(0, U("é")), H("e9"));
    EXPECT_EQ(CodePageToWide(28597, "\xc4", 1), U("Δ"));
    // Encoded values stay terminated for callers that take the length up to the NUL.
    const QByteArray encoded = EncodeDicomText(U("Doe^John"), "ISO_IR 100");
    EXPECT_EQ(encoded.constData()[encoded.size()], '\0');
    EXPECT_FALSE(EncodeDicomText(QString(), "ISO_IR 100").isNull());
}
