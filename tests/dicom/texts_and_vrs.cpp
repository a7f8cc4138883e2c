// Files as today's toolkits write them: every VR of the standard read and written with its own
// length form in both byte orders, identifying texts of any length, text inside sequence items
// under the right character set in the dump and through a recoding, and the element model's
// display texts for pixel data and elements read without a VR. dcmdump is the oracle for the files
// we write.

#include "dicom/charset.h"
#include "dicom/dicom_header.h"
#include "dicom/dicom_tag.h"
#include "dicom/header_dump.h"
#include "dicom/pixel_module.h"
#include "dicom/value_representation.h"
#include "dicom/support/data_sets.h"
#include "dicom/support/dicom_bytes.h"
#include "dicom/support/load_helpers.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using kt::DicomBytes;

namespace {

const QString kDir = QStringLiteral(KELVANE_FIXTURE_DIR "/texts_vrs/");

// The texts the fixture script wrote beside its files.
QMap<QString, QString> Expected()
{
    QMap<QString, QString> map;
    QFile f(kDir + "expected.txt");
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << "fixture missing: " << f.fileName().toStdString();
    for (const QByteArray& line : f.readAll().split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq > 0)
            map.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    return map;
}

template <typename T>
std::vector<T> Values(const CDicomTag* tag)
{
    std::vector<T> out;
    if (!tag || !tag->GetBytes())
        return out;
    out.resize(tag->GetLength() / sizeof(T));
    std::memcpy(out.data(), tag->GetBytes(), out.size() * sizeof(T));
    return out;
}

bool WritePart10(CDicomHeader& h, const QString& path)
{
    std::FILE* f = std::fopen(path.toLocal8Bit().constData(), "wb");
    if (!f)
        return false;
    static const uint8_t zeros[128] = {};
    bool ok = std::fwrite(zeros, 1, 128, f) == 128 && std::fwrite("DICM", 1, 4, f) == 4;
    for (size_t i = 0; ok && i < h.GetSize(); ++i)
        ok = h.WriteTag(f, h.GetAt(i));
    return std::fclose(f) == 0 && ok;
}

// dcmdump's output as bytes (values are shown as stored unless a conversion is asked for).
QByteArray Dcmdump(const QString& path, QString* errors)
{
    QProcess dump;
    dump.start("dcmdump", {"-q", "+L", path});
    if (!dump.waitForFinished(20000))
        return QByteArray();
    *errors = QString::fromLocal8Bit(dump.readAllStandardError());
    if (dump.exitCode() != 0)
        errors->append(QStringLiteral(" (exit code %1)").arg(dump.exitCode()));
    return dump.readAllStandardOutput();
}

// What the modern-VR fixtures hold, checked on a data set read in any syntax.
void ExpectModernValues(const CDicomHeader& h, const QMap<QString, QString>& expected, const char* what)
{
    SCOPED_TRACE(what);
    const CDicomTag* url = h.FindTag(0x0008, 0x1190);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->GetVR(), "UR");
    EXPECT_EQ(url->GetFullValueText(QString()).trimmed(), expected["url"]);
    const CDicomTag* code = h.FindTag(0x0008, 0x0119);
    ASSERT_TRUE(code);
    EXPECT_EQ(code->GetVR(), "UC");
    EXPECT_EQ(code->GetFullValueText(QString()).trimmed(), expected["long_code"]);

    EXPECT_EQ(Values<float>(h.FindTag(0x0072, 0x0067)), (std::vector<float>{1.5f, -2.25f}));
    EXPECT_EQ(Values<double>(h.FindTag(0x0072, 0x0073)), (std::vector<double>{3.125}));
    EXPECT_EQ(Values<uint32_t>(h.FindTag(0x0072, 0x0075)), (std::vector<uint32_t>{7, 0x01020304}));
    EXPECT_EQ(Values<uint64_t>(h.FindTag(0x0072, 0x0081)), (std::vector<uint64_t>{0x0102030405060708ull}));
    const CDicomTag* sv = h.FindTag(0x0072, 0x0082);
    const CDicomTag* uv = h.FindTag(0x0072, 0x0083);
    ASSERT_TRUE(sv && uv);
    EXPECT_EQ(sv->GetValueText(QString()), "-5 \\1099511627776 ");
    EXPECT_EQ(uv->GetValueText(QString()), "9223372036854775809 ");
    // The tag an AT value names, whatever the file's byte order.
    const CDicomTag* at = h.FindTag(0x0028, 0x0009);
    ASSERT_TRUE(at);
    EXPECT_EQ(at->GetValueText(QString()), "0018, 1063");
    // The elements after the new VRs are still read.
    EXPECT_EQ(h.GetPatientID(), "FIX050");
    EXPECT_TRUE(h.FindTag(0x7FE0, 0x0010));
}

}  // namespace

TEST(ModernVRs, EverySyntaxLoadsWithEveryLoad)
{
    const QMap<QString, QString> expected = Expected();
    for (const char* name : {"vrs_explicit_le.dcm", "vrs_explicit_be.dcm", "vrs_implicit_le.dcm"}) {
        const QString path = kDir + name;
        CDicomHeader header;
        ASSERT_TRUE(header.LoadHeader(path)) << name;
        EXPECT_EQ(header.m_nFileKind, kFileKindImage) << name;
        CDicomHeader full;
        ASSERT_TRUE(full.LoadFull(path)) << name;
        ExpectModernValues(full, expected, name);
        CDicomTag7FE0* pixels = dynamic_cast<CDicomTag7FE0*>(full.FindTag(0x7FE0, 0x0010));
        ASSERT_TRUE(pixels && pixels->GetFrameBufferCount() == 1) << name;
        uint16_t second = 0;
        std::memcpy(&second, pixels->GetFrameBuffer(0) + 2, 2);
        EXPECT_EQ(second, 200) << name;
        CDicomHeader inMemory;
        ASSERT_TRUE(inMemory.LoadHeaderInMemory(path)) << name;
        EXPECT_EQ(inMemory.GetSize(), header.GetSize()) << name;
    }
}

// Read in one syntax, written in explicit VR (the implicit file) or as read (the big-endian one):
// dcmdump shows every value, and our reader reads the result back as it was.
TEST(ModernVRs, WrittenFilesAreWhatDcmdumpExpects)
{
    const QMap<QString, QString> expected = Expected();
    kt::TempFolder tmp;
    for (const char* name : {"vrs_implicit_le.dcm", "vrs_explicit_be.dcm"}) {
        SCOPED_TRACE(name);
        CDicomHeader h;
        ASSERT_TRUE(h.LoadFull(kDir + name));
        if (!h.m_bExplicitVR) {
            h.m_bExplicitVR = true;
            ASSERT_TRUE(h.SetTag(kt::Tag(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.1").get()));
        }
        const QString path = tmp.path(QStringLiteral("written_%1").arg(name));
        ASSERT_TRUE(WritePart10(h, path));

        QString errors;
        const QString out = QString::fromLatin1(Dcmdump(path, &errors));
        EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
        for (const QString& line :
             {QStringLiteral("(0008,1190) UR [") + expected["url"] + "]",
              QStringLiteral("(0008,0119) UC [") + expected["long_code"] + "]",
              QStringLiteral("(0028,0009) AT (0018,1063)"), QStringLiteral("(0072,0067) OF 1.5\\-2.25"),
              QStringLiteral("(0072,0073) OD 3.125"), QStringLiteral("(0072,0075) OL 7\\16909060"),
              QStringLiteral("(0072,0081) OV 72623859790382856"),
              QStringLiteral("(0072,0082) SV -5\\1099511627776"),
              QStringLiteral("(0072,0083) UV 9223372036854775809"),
              QStringLiteral("(0010,0020) LO [FIX050]")})
            EXPECT_TRUE(out.contains(line)) << line.toStdString() << "\n" << out.toStdString();

        CDicomHeader back;
        ASSERT_TRUE(back.LoadFull(path));
        ExpectModernValues(back, expected, "read back");
        ASSERT_EQ(back.GetSize(), h.GetSize());
        for (size_t i = 0; i < h.GetSize(); ++i) {
            if (h.GetAt(i)->GetGroup() != 0x7FE0) {
                EXPECT_TRUE(CompareTags(h.GetAt(i), back.GetAt(i))) << std::hex << h.GetAt(i)->GetKey();
            }
        }
    }
}

// One element of every VR of the table, written by the writer in each explicit form and read
// by the reader: the length form on the wire is the one the test knows for the VR (a list of its
// own, not the table), the value comes back, and the encoded length agrees with the bytes.
TEST(ModernVRs, EveryVRRoundTripsInBothByteOrders)
{
    int count = 0;
    const VRInfo* table = VRInfoTable(count);
    ASSERT_GE(count, 34);
    kt::TempFolder tmp;
    for (bool little : {true, false}) {
        for (int i = 0; i < count; ++i) {
            const std::string vr(table[i].letters, 2);
            if (vr == "SQ")
                continue;
            SCOPED_TRACE(vr + (little ? " LE" : " BE"));
            // Eight bytes fit every VR's value unit; for AT they name (0018,1063) and (0028,0010).
            const std::string value =
                vr == "AT" ? std::string("\x18\x00\x63\x10\x28\x00\x10\x00", 8) : std::string("20240131");
            auto tag = kt::Tag(0x0009, 0x1010, vr.c_str(), value);
            ASSERT_EQ(tag->GetLength(), 8u);

            CDicomHeader writer;
            writer.m_bExplicitVR = true;
            writer.m_bLittleEndian = little;
            const QString element = tmp.path(QString::fromStdString("el_" + vr));
            std::FILE* f = std::fopen(element.toLocal8Bit().constData(), "wb");
            ASSERT_TRUE(f);
            ASSERT_TRUE(writer.WriteTag(f, tag.get()));
            std::fclose(f);
            const std::vector<uint8_t> written = kt::readFileBytes(element.toStdString());
            const bool longForm = DicomBytes::longFormVR(vr);
            ASSERT_EQ(written.size(), longForm ? 20u : 16u);
            EXPECT_EQ(std::string(written.begin() + 4, written.begin() + 6), vr);
            EXPECT_EQ(writer.GetEncodedLength(tag.get()), written.size());

            DicomBytes b = kt::Part10(little ? "1.2.840.10008.1.2.1" : "1.2.840.10008.1.2.2");
            b.setForm(true, little);
            kt::AddSixElements(b);
            b.raw(written);
            b.element(0x0010, 0x0030, "DA", "19700101");
            CDicomHeader h;
            ASSERT_TRUE(h.LoadFull(tmp.write("in.dcm", b.bytes())));
            const CDicomTag* read = h.FindTag(0x0009, 0x1010);
            ASSERT_TRUE(read);
            EXPECT_EQ(read->GetVR(), QString::fromStdString(vr));
            EXPECT_EQ(kt::ValueString(read), kt::ValueString(tag.get()));
            EXPECT_EQ(read->UsesLongLength(), longForm);
            EXPECT_EQ(h.GetPatientBirthDate(), "19700101");
        }
    }
}

TEST(ModernVRs, ValueTexts)
{
    auto sv = kt::Tag(0x0072, 0x0082, "SV", std::string("\xFB\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8));
    EXPECT_EQ(sv->GetValueText(QString()), "-5 ");
    auto uv = kt::Tag(0x0072, 0x0083, "UV", std::string(8, '\xFF'));
    EXPECT_EQ(uv->GetValueText(QString()), "18446744073709551615 ");
    // Binary VRs show as OB and OW do; text VRs as text.
    auto of = kt::Tag(0x0072, 0x0067, "OF", std::string("\0\0\xC0\x3F", 4));
    EXPECT_EQ(of->GetValueText(QString()), "0");
    EXPECT_FALSE(IsTextVR(u"OD"));
    EXPECT_FALSE(IsTextVR(u"SV"));
    EXPECT_TRUE(IsTextVR(u"UC"));
    EXPECT_TRUE(IsTextVR(u"UR"));
    EXPECT_FALSE(IsTextValueTag(0x0072, 0x0067));  // OF
    EXPECT_FALSE(IsTextValueTag(0x7FE0, 0x0001));  // OV
    EXPECT_TRUE(IsTextValueTag(0x0072, 0x0082));   // SV
    EXPECT_TRUE(IsTextValueTag(0x0008, 0x1190));   // UR
    // A URL is never converted: the bytes are shown as they are under any set.
    auto url = std::make_unique<CDicomTag>(0x0008, 0x1190, QStringLiteral("http://h/a=b^c"),
                                           QStringLiteral("\\ISO 2022 IR 87"));
    EXPECT_EQ(kt::ValueString(url.get()), "http://h/a=b^c");
    EXPECT_EQ(url->GetValueText(QStringLiteral("ISO_IR 192\\ISO 2022 IR 87")), "http://h/a=b^c");
    EXPECT_TRUE(url->UsesLongLength());
}

TEST(LongTexts, GettersReturnTheWholeText)
{
    const QMap<QString, QString> expected = Expected();
    CDicomHeader h;
    ASSERT_TRUE(h.LoadHeader(kDir + "long_utf8.dcm"));
    EXPECT_GE(h.FindTag(0x0008, 0x1030)->GetLength(), 128u);
    EXPECT_EQ(h.GetPatientName(), expected["japanese_name"]);
    EXPECT_EQ(h.GetStudyDescription(), expected["japanese_study"]);
    EXPECT_EQ(h.GetStudyDescriptionText(), expected["japanese_study"]);
    EXPECT_EQ(h.GetSeriesDescription(), expected["japanese_series"]);
    // The element's display text keeps its placeholder.
    EXPECT_EQ(h.FindTag(0x0008, 0x1030)->GetValueText(h.GetSpecificCharacterSet()), "(Long Size Data)");

    // A long Image Orientation is still six numbers.
    CDicomHeader o;
    std::string cosines = "0.99999999999999999999\\0.00000000000000000001\\0.00000000000000000001\\";
    cosines += "0.00000000000000000001\\0.99999999999999999999\\0.00000000000000000001 ";
    ASSERT_GE(cosines.size(), 128u);
    o.AppendTag(kt::Tag(0x0020, 0x0037, "DS", cosines).release());
    OrientationLabels labels;
    ASSERT_TRUE(o.GetOrientationLabels(labels));
    EXPECT_EQ(labels.left, "R");
    EXPECT_EQ(labels.top, "A");
}

TEST(SequenceTexts, DumpDecodesItemsWithTheSetInForce)
{
    const QMap<QString, QString> expected = Expected();
    struct Case {
        const char* file;
        const char* ownSet;  // the set item 2 declares
        QString secondText;
    } cases[] = {
        // Item 1 inherits the data set's ISO_IR 100, item 2 declares ISO_IR 126.
        {"latin1_sequence.dcm", "ISO_IR 126", expected["greek_description"]},
        // Item 1 inherits the data set's UTF-8, item 2 declares ISO_IR 100.
        {"utf8_sequence.dcm", "ISO_IR 100", expected["latin1_description"]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        CDicomHeader h;
        ASSERT_TRUE(h.LoadFull(kDir + c.file));
        const QString charset = h.GetSpecificCharacterSet();
        QString dump;
        for (size_t i = 0; i < h.GetSize(); ++i)
            AppendTagTreeText(dump, h.GetAt(i), -1, charset);
        const QStringList lines = dump.split(QStringLiteral("\r\n"));
        QStringList descriptions;
        for (const QString& line : lines)
            if (line.startsWith(QStringLiteral("\t(0032,1060)")))
                descriptions << line.mid(line.indexOf(QStringLiteral(" Value: ")) + 8).trimmed();
        EXPECT_EQ(descriptions, (QStringList{expected["latin1_description"], c.secondText}))
            << dump.toStdString();
        EXPECT_TRUE(dump.contains(QStringLiteral("Value: %1").arg(c.ownSet))) << dump.toStdString();
        EXPECT_TRUE(dump.contains("Value: Müller^Jürgen")) << dump.toStdString();
    }
}

// Changing the data set's set recodes what follows it and leaves an item that declares a set of
// its own as it is: its values and its declaration still agree, in memory and in the written file.
TEST(SequenceTexts, RecodingKeepsEveryItemConsistent)
{
    const QMap<QString, QString> expected = Expected();
    CDicomHeader h;
    ASSERT_TRUE(h.LoadFull(kDir + "latin1_sequence.dcm"));
    ASSERT_TRUE(h.SetTag(kt::Tag(0x0008, 0x0005, "CS", "ISO_IR 192").get()));
    EXPECT_EQ(kt::ValueString(h.FindTag(0x0010, 0x0010)), "Müller^Jürgen ");

    const CDicomTag* sequence = h.FindTag(0x0040, 0x0275);
    ASSERT_TRUE(sequence);
    const CDicomTag* plain = CDicomHeader::FindTagInItem(sequence, 0, 0x0032, 0x1060);
    const CDicomTag* greek = CDicomHeader::FindTagInItem(sequence, 1, 0x0032, 0x1060);
    const CDicomTag* declared = CDicomHeader::FindTagInItem(sequence, 1, 0x0008, 0x0005);
    ASSERT_TRUE(plain && greek && declared);
    EXPECT_EQ(QString::fromUtf8(kt::ValueString(plain)).trimmed(), expected["latin1_description"]);
    EXPECT_EQ(declared->GetValueText(QString()).trimmed(), "ISO_IR 126");
    EXPECT_EQ(DecodeDicomText(reinterpret_cast<const char*>(greek->GetBytes()), greek->GetLength(),
                              QStringLiteral("ISO_IR 126"))
                  .trimmed(),
              expected["greek_description"]);

    kt::TempFolder tmp;
    const QString path = tmp.path("recoded.dcm");
    ASSERT_TRUE(WritePart10(h, path));
    QString errors;
    const QByteArray out = Dcmdump(path, &errors);
    EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
    EXPECT_TRUE(out.contains("(0008,0005) CS [ISO_IR 192]")) << out.toStdString();
    EXPECT_TRUE(out.contains("(0008,0005) CS [ISO_IR 126]")) << out.toStdString();
    EXPECT_TRUE(out.contains("[" + expected["latin1_description"].toUtf8() + "]")) << out.toStdString();
    const QByteArray greekBytes =
        EncodeDicomText(expected["greek_description"], QStringLiteral("ISO_IR 126"));
    EXPECT_TRUE(out.contains("[" + greekBytes + "]")) << out.toStdString();

    // And what we read back dumps right under the new set.
    CDicomHeader back;
    ASSERT_TRUE(back.LoadFull(path));
    QString dump;
    for (size_t i = 0; i < back.GetSize(); ++i)
        AppendTagTreeText(dump, back.GetAt(i), -1, back.GetSpecificCharacterSet());
    EXPECT_TRUE(dump.contains("Value: " + expected["latin1_description"])) << dump.toStdString();
    EXPECT_TRUE(dump.contains("Value: " + expected["greek_description"])) << dump.toStdString();
}

TEST(ElementDisplay, PixelDataShowsFrameData)
{
    CDicomHeader h;
    ASSERT_TRUE(h.LoadFull(kDir + "vrs_explicit_le.dcm"));
    const CDicomTag* pixels = h.FindTag(0x7FE0, 0x0010);
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->GetValueText(QString()), "(Frame Data)");
    // Encapsulated (undefined length) and inside an item (an icon) too; empty shows nothing.
    auto encapsulated = kt::Container(0x7FE0, 0x0010, "OB", kUndefinedLength);
    EXPECT_EQ(encapsulated->GetValueText(QString()), "(Frame Data)");
    auto icon = kt::Tag(0x7FE0, 0x0010, "OW", std::string("\x01\x02\x03\x04", 4));
    EXPECT_EQ(icon->GetValueText(QString()), "(Frame Data)");
    auto empty = kt::Tag(0x7FE0, 0x0010, "OW");
    EXPECT_EQ(empty->GetValueText(QString()), "");
}

TEST(ElementDisplay, ElementsReadWithoutAVRShowUN)
{
    DicomBytes b(false, true);
    kt::AddSixElements(b);
    b.element(0x0011, 0x0010, "", "PRIVATE CREATOR ");
    b.element(0x0011, 0x1010, "", std::string("\x01\x00", 2));
    kt::TempFolder tmp;
    CDicomHeader h;
    ASSERT_TRUE(h.LoadBareDataSet(tmp.write("bare", b.bytes())));
    const CDicomTag* unknown = h.FindTag(0x0011, 0x1010);
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->GetVR(), "UN");
    EXPECT_TRUE(unknown->m_VR.IsEmpty());
    // Its value is still read as a value without a VR is.
    EXPECT_EQ(unknown->GetValueText(QString()), "1");
    QString dump;
    AppendTagTreeText(dump, unknown, -1, QString());
    EXPECT_TRUE(dump.contains("\tVR: UN\t")) << dump.toStdString();
    // A copy keeps it; an element made in memory has none.
    CDicomTag copy(unknown);
    EXPECT_EQ(copy.GetVR(), "UN");
    CDicomTag fresh(0x0011, 0x1010);
    EXPECT_EQ(fresh.GetVR(), "");
    // The dictionary's VR wins where there is one.
    EXPECT_EQ(h.FindTag(0x0010, 0x0010)->GetVR(), "PN");
}
