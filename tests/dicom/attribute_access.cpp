// Typed attribute access: identifying texts, transfer-syntax and photometric tests, geometry,
// orientation labels, the Modality LUT and the file kind.

#include "dicom/dicom_header.h"
#include "dicom/support/data_sets.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>
#include <vector>

namespace {

using kt::Tag;
using kt::TagU16s;

}  // namespace

// With the character set ISO_IR 100, byte 0xFC must read as ü. The description is trimmed at both
// ends, and missing attributes give an empty QString.
TEST(AttributeAccess, IdentifyingTexts)
{
    CDicomHeader h;
    h.AppendTag(Tag(0x0008, 0x0005, "CS", "ISO_IR 100"));
    h.AppendTag(Tag(0x0008, 0x0060, "CS", "CT"));
    h.AppendTag(Tag(0x0008, 0x1030, "LO", "  Head study "));
    h.AppendTag(Tag(0x0010, 0x0010, "PN", std::string_view("M\xfcller^Hans", 11)));
    h.AppendTag(Tag(0x0010, 0x0040, "CS", "M "));
    h.AppendTag(Tag(0x0020, 0x0011, "IS", "4"));
    EXPECT_EQ(h.GetSpecificCharacterSet(), QStringLiteral("ISO_IR 100"));
    EXPECT_EQ(h.GetModality(), QStringLiteral("CT"));
    EXPECT_EQ(h.GetStudyDescription(), QStringLiteral("Head study"));
    EXPECT_EQ(h.GetStudyDescriptionText(), QStringLiteral("Head study"));
    EXPECT_EQ(h.GetPatientName(), QString::fromUtf8("M\u00fcller^Hans"));
    EXPECT_EQ(h.GetPatientSex(), QStringLiteral("M"));
    EXPECT_EQ(h.GetSeriesNumber(), QStringLiteral("4"));
    EXPECT_EQ(h.GetPatientID(), QString());
    EXPECT_EQ(h.GetSeriesDescription(), QString());

    CDicomHeader g;
    g.AppendTag(Tag(0x0010, 0x0040, "CS", "MALE"));
    // A sex text other than the accepted codes reads as "O". A missing one is empty.
    EXPECT_EQ(g.GetPatientSex(), QStringLiteral("O"));
    EXPECT_EQ(g.GetSpecificCharacterSet(), QString());
    CDicomHeader empty;
    EXPECT_EQ(empty.GetPatientSex(), QString());

    // The character set text is not trimmed.
    CDicomHeader raw;
    raw.AppendTag(Tag(0x0008, 0x0005, "CS", "ISO_IR 192  "));
    EXPECT_EQ(raw.GetSpecificCharacterSet(), QStringLiteral("ISO_IR 192  "));
}

// Each compressed UID makes exactly one predicate true and IsUncompressed false. IsUncompressed
// turns true once m_bLittleEndian is false. The first UID's trailing space must not stop the
// match.
TEST(AttributeAccess, TransferSyntaxTests)
{
    using Test = bool (CDicomHeader::*)() const;
    struct Row {
        const char* uid;
        Test test;
    };
    const Row rows[] = {
        {"1.2.840.10008.1.2.4.70 ", &CDicomHeader::IsJpegLossless},
        {"1.2.840.10008.1.2.4.57", &CDicomHeader::IsJpegLossless},
        {"1.2.840.10008.1.2.4.51", &CDicomHeader::IsJpeg},
        {"1.2.840.10008.1.2.4.64", &CDicomHeader::IsJpeg},
        {"1.2.840.10008.1.2.4.80", &CDicomHeader::IsJpegLsLossless},
        {"1.2.840.10008.1.2.4.81", &CDicomHeader::IsJpegLsLossy},
        {"1.2.840.10008.1.2.4.90", &CDicomHeader::IsJpeg2000Lossless},
        {"1.2.840.10008.1.2.4.91", &CDicomHeader::IsJpeg2000Lossy},
        {"1.2.840.10008.1.2.5", &CDicomHeader::IsRle},
    };
    const Test all[] = {
        &CDicomHeader::IsJpeg,        &CDicomHeader::IsJpegLossless,     &CDicomHeader::IsJpegLsLossless,
        &CDicomHeader::IsJpegLsLossy, &CDicomHeader::IsJpeg2000Lossless, &CDicomHeader::IsJpeg2000Lossy,
        &CDicomHeader::IsRle};
    for (const Row& row : rows) {
        CDicomHeader h;
        h.AppendTag(Tag(0x0002, 0x0010, "UI", row.uid));
        for (Test t : all)
            EXPECT_EQ((h.*t)(), t == row.test) << row.uid;
        EXPECT_FALSE(h.IsUncompressed()) << row.uid;
        h.m_bLittleEndian = false;
        EXPECT_TRUE(h.IsUncompressed()) << row.uid;
    }
    // Unknown, plain and empty UIDs all read as uncompressed, with every compression predicate
    // false.
    for (const char* uid : {"1.2.840.10008.1.2.1.99", "1.2.840.10008.1.2.4.100", "1.2.840.10008.1.2", ""}) {
        CDicomHeader h;
        h.AppendTag(Tag(0x0002, 0x0010, "UI", uid));
        EXPECT_TRUE(h.IsUncompressed()) << uid;
        for (Test t : all)
            EXPECT_FALSE((h.*t)()) << uid;
    }
    CDicomHeader none;
    EXPECT_TRUE(none.IsUncompressed());
    EXPECT_FALSE(none.IsRle());
}

TEST(AttributeAccess, PhotometricTests)
{
    {
        CDicomHeader h;
        // A leading space still counts as RGB. Lower-case "rgb " does not, and when the tag is
        // present samples per pixel is not consulted.
        h.AppendTag(Tag(0x0028, 0x0004, "CS", " RGB"));
        EXPECT_TRUE(h.IsRGB());
        EXPECT_FALSE(h.IsMonochrome2());
    }
    {
        CDicomHeader h;
        h.AppendTag(Tag(0x0028, 0x0004, "CS", "rgb "));
        h.m_nSamplesPerPixel = 3;
        EXPECT_FALSE(h.IsRGB());  // present: no fallback, and the case counts
    }
    {
        CDicomHeader h;
        h.AppendTag(Tag(0x0028, 0x0004, "CS", "MONOCHROME1 "));
        EXPECT_TRUE(h.IsMonochrome1());
        EXPECT_TRUE(h.IsMonochrome());
        EXPECT_FALSE(h.IsMonochrome2());
        // The tag is removed, then set anew. YBR_FULL_422 must not also count as YBR_FULL.
        h.RemoveTag(0x0028, 0x0004);
        h.SetTag(Tag(0x0028, 0x0004, "CS", "YBR_FULL_422").get());
        EXPECT_TRUE(h.IsYbrFull422());
        EXPECT_FALSE(h.IsYbrFull());
    }
    // Fallbacks when (0028,0004) is absent.
    {
        // Without (0028,0004), 3 samples give RGB and 4 give ARGB rather than RGBA.
        CDicomHeader h;
        h.m_nSamplesPerPixel = 3;
        EXPECT_TRUE(h.IsRGB());
        h.m_nSamplesPerPixel = 4;
        EXPECT_TRUE(h.IsARGB());
        EXPECT_FALSE(h.IsRGBA());
    }
    {
        CDicomHeader h;
        h.m_nBitsAllocated = 16;
        h.m_nSamplesPerPixel = 1;
        // One sample with a nonzero bits-allocated falls back to MONOCHROME2; bits 0 does not.
        EXPECT_TRUE(h.IsMonochrome2());
        EXPECT_FALSE(h.IsMonochrome1());
        h.m_nBitsAllocated = 0;
        EXPECT_FALSE(h.IsMonochrome2());
    }
    {
        CDicomHeader h;
        h.m_nBitsAllocated = 8;
        h.m_nSamplesPerPixel = 1;
        EXPECT_TRUE(h.IsMonochrome2());
        EXPECT_FALSE(h.IsPaletteColor());
        // Descriptor (0028,1101..1103) and data (0028,1201..1203) for three channels. Once
        // LoadPalettes succeeds, palette colour replaces the monochrome fallback.
        for (uint16_t c = 0; c < 3; ++c) {
            h.AppendTag(TagU16s(0x0028, uint16_t(0x1101 + c), "US", {4, 0, 8}));
            h.AppendTag(Tag(0x0028, uint16_t(0x1201 + c), "OW", "abcd"));
        }
        ASSERT_TRUE(h.LoadPalettes(h.GetTags()));
        EXPECT_TRUE(h.IsPaletteColor());
        EXPECT_FALSE(h.IsMonochrome2());
    }
}

TEST(AttributeAccess, KnownVRs)
{
    // The match ignores case ("cs", "Ds", "ow"). Texts that are not two letters, and the codes
    // listed below, are rejected.
    for (const char* vr : {"AS", "cs", "Ds", "UN", "ut", "SQ", "ow", "AT", "FD"})
        EXPECT_TRUE(IsKnownVR(vr)) << vr;
    for (const char* vr : {"AE", "OF", "UC", "", "U", "USX", "  "})
        EXPECT_FALSE(IsKnownVR(vr)) << vr;
}

// The source follows the modality: CT reads (0028,0030), while DX and lower-case "mg" read
// (0018,1164). The wrong source leaves both outputs at −1. A single value serves both axes. A
// zero, 20000, "abc" or "nan" row fails with row 0, while a valid column is still written.
TEST(AttributeAccess, PixelSpacing)
{
    struct Row {
        const char* modality;
        uint16_t group, element;
        const char* value;
        bool ok;
        double row, col;
    };
    const Row rows[] = {
        {"CT", 0x0028, 0x0030, "0.25\\0.3", true, 0.25, 0.3},
        {"CT", 0x0028, 0x0030, "0.25", true, 0.25, 0.25},
        {"CT", 0x0028, 0x0030, "0\\0.3", false, 0, 0.3},
        {"CT", 0x0028, 0x0030, "20000\\0.3", false, 0, 0.3},
        {"CT", 0x0028, 0x0030, " 1.5e-1\\+2", true, 0.15, 2},
        {"CT", 0x0028, 0x0030, "abc\\0.5", false, 0, 0.5},
        {"CT", 0x0028, 0x0030, "nan\\0.5", false, 0, 0.5},
        {"DX", 0x0018, 0x1164, "0.1\\0.2", true, 0.1, 0.2},
        {"mg", 0x0018, 0x1164, "0.1\\0.2", true, 0.1, 0.2},
        {"CT", 0x0018, 0x1164, "0.1\\0.2", false, -1, -1},  // the wrong source for CT
        {"DX", 0x0028, 0x0030, "0.1\\0.2", false, -1, -1},  // and for DX
    };
    for (const Row& row : rows) {
        CDicomHeader h;
        h.AppendTag(Tag(0x0008, 0x0060, "CS", row.modality));
        h.AppendTag(Tag(row.group, row.element, "DS", row.value));
        double r = -1, c = -1;
        EXPECT_EQ(h.GetPixelSpacing(r, c), row.ok) << row.modality << " " << row.value;
        EXPECT_DOUBLE_EQ(r, row.row) << row.value;
        EXPECT_DOUBLE_EQ(c, row.col) << row.value;
    }
}

TEST(AttributeAccess, NumbersParseInTheCLocaleAndStayInsideTheValue)
{
    // A decimal-comma locale must not change how values read.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous ? previous : "C";
    const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;

    CDicomHeader h;
    h.AppendTag(Tag(0x0018, 0x0050, "DS", "1.25"));
    h.AppendTag(Tag(0x0028, 0x0030, "DS", "0.5\\0.75"));
    double t = 0, r = 0, c = 0;
    EXPECT_TRUE(h.GetSliceThickness(t));
    EXPECT_DOUBLE_EQ(t, 1.25);
    EXPECT_TRUE(h.GetPixelSpacing(r, c));
    EXPECT_DOUBLE_EQ(r, 0.5);
    EXPECT_DOUBLE_EQ(c, 0.75);
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (!german)
        GTEST_LOG_(INFO) << "no de_DE locale here: checked in the C locale only";

    // A value whose bytes are all digits (no terminator, no padding): the number ends with the
    // value, whatever lies behind it in memory.
    CDicomHeader g;
    // A two-byte value "12" with no terminator or padding must parse as 12, not run on into the
    // following memory.
    auto thickness = Tag(0x0018, 0x0050, "DS");
    TagBytes digits = MakeTagBytes(2);
    std::memcpy(digits.get(), "12", 2);
    thickness->SetRawValue(2, 0, std::move(digits));
    g.AppendTag(std::move(thickness));
    double value = 0;
    ASSERT_TRUE(g.GetSliceThickness(value));
    EXPECT_EQ(value, 12.0);

    // A missing attribute returns false and leaves the output at its value of 7.
    CDicomHeader absent;
    double untouched = 7;
    EXPECT_FALSE(absent.GetSliceThickness(untouched));
    EXPECT_EQ(untouched, 7);
}

TEST(AttributeAccess, ImageOrientation)
{
    struct Row {
        const char* value;
        bool ok;
    };
    // Exactly six backslash-separated numbers are needed, and surrounding spaces are allowed.
    // Five, seven, or a trailing empty field fail, yet v[0] and v[4] are still written as 1.
    const Row rows[] = {
        {"1\\0\\0\\0\\1\\0", true},     {" 1\\0\\0\\0\\1\\0 ", true}, {"1\\0\\0\\0\\1", false},
        {"1\\0\\0\\0\\1\\0\\0", false}, {"1\\0\\0\\0\\1\\", false},
    };
    for (const Row& row : rows) {
        CDicomHeader h;
        h.AppendTag(Tag(0x0020, 0x0037, "DS", row.value));
        double v[6] = {9, 9, 9, 9, 9, 9};
        EXPECT_EQ(h.GetImageOrientation(v[0], v[1], v[2], v[3], v[4], v[5]), row.ok) << row.value;
        EXPECT_EQ(v[0], 1.0);
        EXPECT_EQ(v[4], 1.0);
    }
    CDicomHeader none;
    double v[6];
    EXPECT_FALSE(none.GetImageOrientation(v[0], v[1], v[2], v[3], v[4], v[5]));
}

TEST(AttributeAccess, OrientationLabels)
{
    struct Row {
        const char* orientation;
        const char* patient;
        bool ok;
        const char* labels[4];
    };
    // A 0.0019 component is ignored and 0.002 is kept, giving "RA". When the orientation is absent
    // or fails, (0020,0020) is used, and a single value fills only left and right. With neither,
    // false is returned and the labels stay "x"; 1e300 still yields labels.
    const Row rows[] = {
        {"1\\0\\0\\0\\1\\0", nullptr, true, {"R", "L", "A", "P"}},
        {"-1\\0\\0\\0\\0\\-1", nullptr, true, {"L", "R", "H", "F"}},
        {"0.7\\0.7\\0\\0\\0\\-1", nullptr, true, {"RA", "LP", "H", "F"}},
        {"0.0019\\1\\0\\0\\0\\-1", nullptr, true, {"A", "P", "H", "F"}},
        {"0.002\\1\\0\\0\\0\\-1", nullptr, true, {"RA", "LP", "H", "F"}},
        {"1\\0\\0\\0\\1", "L\\P", true, {"R", "L", "A", "P"}},
        {nullptr, "AF/hR", true, {"PH", "AF", "L", "R"}},
        {nullptr, "L", true, {"R", "L", "", ""}},
        {"1\\0\\0\\0\\1", nullptr, false, {"x", "x", "x", "x"}},
        {"1e300\\0\\0\\0\\1\\0", nullptr, true, {"R", "L", "A", "P"}},
    };
    for (const Row& row : rows) {
        CDicomHeader h;
        if (row.patient)
            h.AppendTag(Tag(0x0020, 0x0020, "CS", row.patient));
        if (row.orientation)
            h.AppendTag(Tag(0x0020, 0x0037, "DS", row.orientation));
        OrientationLabels labels{"x", "x", "x", "x"};
        EXPECT_EQ(h.GetOrientationLabels(labels), row.ok);
        const QString got[4] = {labels.left, labels.right, labels.top, labels.bottom};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(got[i], QString::fromLatin1(row.labels[i]))
                << (row.orientation ? row.orientation : "-") << " / " << (row.patient ? row.patient : "-")
                << " #" << i;
    }
}

TEST(AttributeAccess, ModalityLut)
{
    // Wraps a descriptor and data, plus LUT type "HU", in one item of a (0028,3000) sequence; a
    // null argument leaves that element out.
    auto makeHeader = [](std::unique_ptr<CDicomTag> descriptor, std::unique_ptr<CDicomTag> data) {
        auto h = std::make_unique<CDicomHeader>();
        auto sq = Tag(0x0028, 0x3000, "SQ");
        auto item = std::make_unique<CDicomTag>(0xFFFE, 0xE000);
        if (descriptor)
            item->AddChild(descriptor.release());
        if (data)
            item->AddChild(data.release());
        item->AddChild(Tag(0x0028, 0x3004, "LO", "HU").release());
        sq->AddChild(item.release());
        h->AppendTag(std::move(sq));
        return h;
    };
    {
        auto h = makeHeader(TagU16s(0x0028, 0x3002, "US", {3, 100, 16}),
                            TagU16s(0x0028, 0x3006, "US", {0xFFFF, 1, 2}));
        // The 42 shows the table is replaced, not appended to. The US descriptor's first value is
        // 100, and data 0xFFFF stays unsigned as 65535.
        std::vector<int32_t> lut{42};
        int32_t first = 0;
        ASSERT_TRUE(h->HasModalityLut());
        ASSERT_TRUE(h->GetModalityLut(lut, first));
        EXPECT_EQ(first, 100);
        EXPECT_EQ(lut, (std::vector<int32_t>{65535, 1, 2}));
    }
    {
        // With SS, the first-mapped 0xFFF6 reads as −10 and data 0xFFFF as −1.
        auto h = makeHeader(TagU16s(0x0028, 0x3002, "SS", {3, 0xFFF6, 16}),
                            TagU16s(0x0028, 0x3006, "SS", {0xFFFF, 1}));
        std::vector<int32_t> lut;
        int32_t first = 0;
        ASSERT_TRUE(h->GetModalityLut(lut, first));
        EXPECT_EQ(first, -10);
        EXPECT_EQ(lut, (std::vector<int32_t>{-1, 1}));
    }
    {
        // An odd trailing byte is ignored; OW data is unsigned.
        auto data = Tag(0x0028, 0x3006, "OW");
        // Five OW bytes give two entries: 0xFFFF → 65535 and 0x0002 → 2.
        TagBytes bytes = MakeTagBytes(5);
        std::memcpy(bytes.get(), "\xFF\xFF\x02\x00\x07", 5);
        data->SetRawValue(0, 5, std::move(bytes));
        auto h = makeHeader(TagU16s(0x0028, 0x3002, "US", {2, 0, 16}), std::move(data));
        std::vector<int32_t> lut;
        int32_t first = 1;
        ASSERT_TRUE(h->GetModalityLut(lut, first));
        EXPECT_EQ(lut, (std::vector<int32_t>{65535, 2}));
    }
    {
        // A two-value descriptor with one data entry fails, and lut and first keep the values they
        // had.
        auto h = makeHeader(TagU16s(0x0028, 0x3002, "US", {3, 100}), TagU16s(0x0028, 0x3006, "US", {1}));
        EXPECT_FALSE(h->HasModalityLut());
        std::vector<int32_t> lut{5};
        int32_t first = 3;
        EXPECT_FALSE(h->GetModalityLut(lut, first));
        EXPECT_EQ(lut, std::vector<int32_t>{5});
    }
    EXPECT_FALSE(makeHeader(TagU16s(0x0028, 0x3002, "US", {3, 100, 16}), nullptr)->HasModalityLut());
    // An OW descriptor or OB data is rejected, as is a missing data element or an empty sequence.
    EXPECT_FALSE(makeHeader(TagU16s(0x0028, 0x3002, "OW", {3, 100, 16}), TagU16s(0x0028, 0x3006, "US", {1}))
                     ->HasModalityLut());
    EXPECT_FALSE(makeHeader(TagU16s(0x0028, 0x3002, "US", {3, 100, 16}), TagU16s(0x0028, 0x3006, "OB", {1}))
                     ->HasModalityLut());
    CDicomHeader emptySequence;
    emptySequence.AppendTag(Tag(0x0028, 0x3000, "SQ"));
    EXPECT_FALSE(emptySequence.HasModalityLut());
}

TEST(AttributeAccess, FileKind)
{
    struct Row {
        const char* name;
        bool waveform;
        int waveformLength;
        bool records;
        int recordsLength;
        int kind;
    };
    // The whole file name is compared, so "sub/DICOMDIR" falls back to 1, while "DICOMDIR" and
    // "dicomdir.old" give 3. Among "a.dcm" rows, records and waveform both nonzero give 2, nonzero
    // records with a zero-length waveform give 3, and the rest give 1.
    const Row rows[] = {
        {"dicomdir.old", false, 0, false, 0, 3}, {"DICOMDIR", true, 4, false, 0, 3},
        {"a.dcm", true, 4, true, 4, 2},          {"a.dcm", true, 0, false, 0, 1},
        {"a.dcm", true, 0, true, 4, 3},          {"a.dcm", false, 0, true, 0, 1},
        {"a.dcm", false, 0, false, 0, 1},        {"sub/DICOMDIR", false, 0, false, 0, 1},
    };
    for (const Row& row : rows) {
        CDicomHeader h;
        h.m_strFileName = QString::fromLatin1(row.name);
        if (row.records) {
            auto sq = Tag(0x0004, 0x1220, "SQ");
            sq->m_Data.m_nLongLength = uint32_t(row.recordsLength);
            h.AppendTag(std::move(sq));
        }
        if (row.waveform) {
            auto sq = Tag(0x5400, 0x0100, "SQ");
            sq->m_Data.m_nLongLength = uint32_t(row.waveformLength);
            h.AppendTag(std::move(sq));
        }
        h.DetectFileKind();
        EXPECT_EQ(h.m_nFileKind, row.kind) << row.name << " " << row.waveform << row.records;
    }
}

TEST(AttributeAccess, PathGetters)
{
    // The getters return the stored fields unchanged, with no joining or trimming.
    CDicomHeader h;
    h.m_strFileName = QStringLiteral("a.dcm");
    h.m_strFolder = QStringLiteral("/data/");
    h.m_strPathName = QStringLiteral("/data/a.dcm");
    EXPECT_EQ(h.GetFileName(), QStringLiteral("a.dcm"));
    EXPECT_EQ(h.GetFolder(), QStringLiteral("/data/"));
    EXPECT_EQ(h.GetPathName(), QStringLiteral("/data/a.dcm"));
}
