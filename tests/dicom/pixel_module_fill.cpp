// Pixel-module values taken from a data set: compression names, frame counts, aspect ratio, window,
// rescale, the VR fix-up, palettes and the pixel-data element's frame buffers.

#include "dicom/dicom_header.h"
#include "dicom/support/data_sets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using kt::Tag;
using kt::TagU16s;

// A header holding the given elements (appended in the order given), filled.
struct Filled {
    CDicomHeader h;
    // Elements are appended in list order and Fill runs over them once. Its results depend on that
    // order (see the group-above-0028 case below).
    explicit Filled(std::vector<std::unique_ptr<CDicomTag>> tags)
    {
        for (auto& t : tags)
            h.AppendTag(std::move(t));
        h.Fill(h.GetTags());
    }
};

// Collects up to four elements in argument order and drops the null defaults.
std::vector<std::unique_ptr<CDicomTag>> List(std::unique_ptr<CDicomTag> a,
                                             std::unique_ptr<CDicomTag> b = nullptr,
                                             std::unique_ptr<CDicomTag> c = nullptr,
                                             std::unique_ptr<CDicomTag> d = nullptr)
{
    std::vector<std::unique_ptr<CDicomTag>> v;
    for (auto* p : {&a, &b, &c, &d})
        if (*p)
            v.push_back(std::move(*p));
    return v;
}

}  // namespace

TEST(PixelModuleFill, CompressionNames)
{
    {
        // Without a transfer syntax element the name is NONE. An empty (0002,0010) gives UNKNOWN
        // instead.
        CDicomHeader h;
        h.AppendTag(TagU16s(0x0028, 0x0010, "US", {8}));
        h.Fill(h.GetTags());
        EXPECT_STREQ(h.GetCompressionName(), "NONE");
    }
    {
        CDicomHeader h;
        h.AppendTag(Tag(0x0002, 0x0010, "UI"));
        h.Fill(h.GetTags());
        EXPECT_STREQ(h.GetCompressionName(), "UNKNOWN");
    }
    struct Row {
        const char* uid;
        const char* name;
    };
    // Padding spaces on either side are ignored. Besides the plain syntaxes, ".1.2.1.99" and
    // ".1.20" also give NONE, and ".4.65" gives JPEG Lossless while ".4.67", ".4.59.1" and
    // ".4.100" give UNKNOWN.
    const Row rows[] = {
        {"1.2.840.10008.1.2", "NONE"},
        {"1.2.840.10008.1.2.1", "NONE"},
        {"1.2.840.10008.1.2.1.99", "NONE"},
        {"1.2.840.10008.1.2.2", "NONE"},
        {"1.2.840.10008.1.20", "NONE"},
        {"1.2.840.10008.1.2.4.50", "JPEG"},
        {"1.2.840.10008.1.2.4.56", "JPEG"},
        {"1.2.840.10008.1.2.4.60", "JPEG"},
        {"1.2.840.10008.1.2.4.64", "JPEG"},
        {"1.2.840.10008.1.2.4.57", "JPEG Lossless"},
        {"1.2.840.10008.1.2.4.66", "JPEG Lossless"},
        {"1.2.840.10008.1.2.4.70", "JPEG Lossless"},
        {"1.2.840.10008.1.2.4.80 ", "JPEG-LS Lossless"},
        {"1.2.840.10008.1.2.4.81", "JPEG-LS Lossy"},
        {"1.2.840.10008.1.2.4.90", "JPEG2000 Lossless"},
        {"1.2.840.10008.1.2.4.91", "JPEG2000 Lossy"},
        {"1.2.840.10008.1.2.5", "RLE"},
        {" 1.2.840.10008.1.2.5 ", "RLE"},
        {"1.2.840.10008.1.2.4.100", "UNKNOWN"},
        {"1.2.840.10008.1.2.4.59.1", "UNKNOWN"},
        {"1.2.840.10008.1.2.4.65", "JPEG Lossless"},
        {"1.2.840.10008.1.2.4.67", "UNKNOWN"},
    };
    for (const Row& row : rows) {
        CDicomHeader h;
        h.AppendTag(Tag(0x0002, 0x0010, "UI", row.uid));
        h.Fill(h.GetTags());
        EXPECT_STREQ(h.GetCompressionName(), row.name) << row.uid;
    }
}

TEST(PixelModuleFill, FrameCountsAndMatrix)
{
    {
        Filled f(List(TagU16s(0x0028, 0x0010, "US", {512}), TagU16s(0x0028, 0x0011, "US", {256})));
        EXPECT_EQ(f.h.m_nNumberOfFrames, 1);
        EXPECT_EQ(f.h.m_nRows, 512);
        EXPECT_EQ(f.h.m_nColumns, 256);
    }
    {
        // Without rows the frame count stays 0. With rows and no (0028,0008) it is 1, as above.
        Filled f(List(TagU16s(0x0028, 0x0011, "US", {256})));
        EXPECT_EQ(f.h.m_nNumberOfFrames, 0);
    }
    {
        // The number of frames is IS text with a trailing space, parsed to 3.
        Filled f(List(Tag(0x0028, 0x0008, "IS", "3 "), TagU16s(0x0028, 0x0010, "US", {4}),
                      TagU16s(0x0028, 0x0100, "US", {16}), TagU16s(0x0028, 0x0103, "US", {1})));
        EXPECT_EQ(f.h.m_nNumberOfFrames, 3);
        EXPECT_EQ(f.h.m_nBitsAllocated, 16);
        EXPECT_EQ(f.h.m_nPixelRepresentation, 1);
    }
    {
        // The fill stops at the first element whose group is above 0028.
        Filled f(List(Tag(0x0020, 0x0013, "IS", "7 "), Tag(0x0040, 0x0001, "AE", "X "),
                      TagU16s(0x0028, 0x0010, "US", {512})));
        EXPECT_EQ(f.h.m_nInstanceNumber, 7);
        // Rows come after the group 0040 element in the list, so Fill never reaches them and
        // m_nRows stays 0.
        EXPECT_EQ(f.h.m_nRows, 0);
    }
    {
        // Frame time is taken only from a binary float.
        const float ft = 33.5f;
        // The float's four raw bytes in machine order, as an FL value holds them.
        Filled f(List(Tag(0x0018, 0x1063, "FL", std::string_view(reinterpret_cast<const char*>(&ft), 4))));
        EXPECT_DOUBLE_EQ(f.h.m_dFrameTime, 33.5);
        Filled g(List(Tag(0x0018, 0x1063, "DS", "33.5")));
        // A DS text frame time is ignored and leaves the field at 0.
        EXPECT_EQ(g.h.m_dFrameTime, 0);
    }
}

TEST(PixelModuleFill, PixelAspectRatio)
{
    struct Row {
        const char* text;
        double ratio;
    };
    // The ratio is the first value over the second. "1\9" is kept while "1\10" and "10\1" give 0,
    // as does a slash separator, a single value, an empty, zero or negative part. A trailing space
    // is accepted.
    const Row rows[] = {
        {"4\\3", 4.0 / 3.0}, {"1\\10", 0}, {"10\\1", 0}, {"4/3", 0},     {"1", 0},
        {"\\3", 0},          {"0\\3", 0},  {"3\\0", 0},  {"2\\1 ", 2.0}, {"-4\\3", 0},
        {"1\\9", 1.0 / 9.0},
    };
    for (const Row& row : rows) {
        Filled f(List(Tag(0x0028, 0x0034, "IS", row.text)));
        EXPECT_NEAR(f.h.m_dPixelAspectRatio, row.ratio, 1e-12) << row.text;
    }
    // A rejected value leaves an earlier one.
    CDicomHeader h;
    // Fill does not clear the aspect ratio before reading the element, so a value set beforehand
    // survives a rejected one.
    h.m_dPixelAspectRatio = 1.5;
    h.AppendTag(Tag(0x0028, 0x0034, "IS", "4/3"));
    h.Fill(h.GetTags());
    EXPECT_EQ(h.m_dPixelAspectRatio, 1.5);
}

TEST(PixelModuleFill, WindowAndRescale)
{
    {
        // Multi-valued window elements take their first values. Fill leaves initialCentre at 0.
        Filled f(List(Tag(0x0028, 0x1050, "DS", "40\\400"), Tag(0x0028, 0x1051, "DS", "350\\1500")));
        EXPECT_TRUE(f.h.m_bWindowPresent);
        EXPECT_EQ(f.h.m_Window.centre, 40);
        EXPECT_EQ(f.h.m_Window.width, 350);
        EXPECT_EQ(f.h.GetWindowCenter(), 40);
        EXPECT_EQ(f.h.GetWindowWidth(), 350);
        EXPECT_EQ(f.h.m_Window.initialCentre, 0);
    }
    {
        // -600.7 truncates towards zero to -600. With no width element the width reads 0.
        Filled f(List(Tag(0x0028, 0x1050, "DS", "-600.7")));
        EXPECT_EQ(f.h.m_Window.centre, -600);
        EXPECT_EQ(f.h.GetWindowCenter(), -600);
        EXPECT_EQ(f.h.GetWindowWidth(), 0);
    }
    {
        // A slope of 0 is replaced by 1. Together with an intercept of 0 it counts as no rescale.
        Filled f(List(Tag(0x0028, 0x1052, "DS", "0"), Tag(0x0028, 0x1053, "DS", "0")));
        EXPECT_EQ(f.h.m_dRescaleSlope, 1.0);
        EXPECT_FALSE(f.h.m_bRescalePresent);
        EXPECT_FALSE(f.h.m_bWindowPresent);
    }
    {
        Filled f(List(Tag(0x0028, 0x1052, "DS", "-1024"), Tag(0x0028, 0x1053, "DS", "1"),
                      Tag(0x0028, 0x1054, "LO", "HU")));
        EXPECT_EQ(f.h.m_dRescaleIntercept, -1024.0);
        EXPECT_TRUE(f.h.m_bRescalePresent);
        // A rescale type of "HU" leaves m_nRescaleType at 0.
        EXPECT_EQ(f.h.m_nRescaleType, 0);
    }
    {
        // A slope alone, with no intercept, is enough to mark the rescale as present.
        Filled f(List(Tag(0x0028, 0x1053, "DS", "2.5")));
        EXPECT_TRUE(f.h.m_bRescalePresent);
        EXPECT_EQ(f.h.m_dRescaleSlope, 2.5);
    }
}

TEST(PixelModuleFill, PixelValueVRFollowsPixelRepresentation)
{
    struct Row {
        int representation;
        const char* vr;
        const char* expected;
    };
    // With pixel representation 1, a US value becomes SS. With 0, OW or an empty VR becomes US. SS
    // and OB stay as they are, whatever the representation.
    const Row rows[] = {
        {1, "US", "SS"}, {1, "SS", "SS"}, {1, "OB", "OB"}, {0, "SS", "SS"},
        {0, "US", "US"}, {0, "OW", "US"}, {0, "", "US"},
    };
    for (const Row& row : rows) {
        Filled f(List(TagU16s(0x0028, 0x0103, "US", {uint16_t(row.representation)}),
                      TagU16s(0x0028, 0x0106, row.vr, {5}), TagU16s(0x0028, 0x0112, row.vr, {5})));
        EXPECT_EQ(f.h.FindTag(0x0028, 0x0106)->GetVR(), QString::fromLatin1(row.expected))
            << row.representation << " " << row.vr;
        // Outside (0028,0104)..(0028,0111) nothing changes.
        EXPECT_EQ(f.h.FindTag(0x0028, 0x0112)->GetVR(), QString::fromLatin1(row.vr));
    }
}

// ---------------------------------------------------------------------------------------------
// Palettes

namespace {

std::string Bytes(size_t n, int start = 0, int step = 1)
{
    // n bytes counting from start by step, wrapping modulo 256; for example Bytes(3, 254) gives FE
    // FF 00.
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = char((start + int(i) * step) & 0xFF);
    return s;
}

// Appends one descriptor to all three colours (0028,1101..1103) first, then one data table each at
// dataElementBase..+2. Because descriptors come first, the tables are checked against them.
void AddPalette(CDicomHeader& h, std::vector<uint16_t> descriptor, const std::string& data,
                uint16_t dataElementBase = 0x1201)
{
    for (uint16_t c = 0; c < 3; ++c)
        h.AppendTag(TagU16s(0x0028, uint16_t(0x1101 + c), "US", descriptor));
    for (uint16_t c = 0; c < 3; ++c)
        h.AppendTag(Tag(0x0028, uint16_t(dataElementBase + c), "OW", data));
}

}  // namespace

TEST(PixelModuleFill, PaletteBitsDerivation)
{
    struct Row {
        std::vector<uint16_t> descriptor;
        size_t dataBytes;
        bool ok;
        int bits;
        int count;
    };
    // Descriptor bits of 16 with one byte an entry (256 bytes for 256 entries) drop to 8 bits.
    // 1,024 bytes for 256 entries fail. With a count of 0 at 16 bits the count is derived from the
    // data: 128 / 2 = 64. All-zero descriptors derive nothing.
    const Row rows[] = {
        {{256, 0, 16}, 512, true, 16, 256}, {{256, 0, 16}, 256, true, 8, 256},
        {{256, 0, 8}, 256, true, 8, 256},   {{256, 0, 8}, 300, true, 8, 256},
        {{256, 0, 16}, 1024, false, 0, 0},  {{0, 0, 16}, 128, true, 16, 64},  // the count comes from the data
        {{0, 0, 0}, 100, true, 0, 0},                                         // nothing to derive or compare
    };
    for (const Row& row : rows) {
        CDicomHeader h;
        AddPalette(h, row.descriptor, Bytes(row.dataBytes));
        EXPECT_EQ(h.LoadPalettes(h.GetTags()), row.ok) << row.descriptor[0] << "/" << row.dataBytes;
        if (!row.ok)
            continue;
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(h.m_PaletteDescriptor[c].bits, row.bits);
            EXPECT_EQ(h.m_PaletteDescriptor[c].count, row.count);
            EXPECT_EQ(h.m_PaletteData[c].length, row.dataBytes);
        }
    }
}

TEST(PixelModuleFill, PaletteFailures)
{
    {
        CDicomHeader h;  // descriptor of 4 bytes
        h.AppendTag(TagU16s(0x0028, 0x1101, "US", {256, 0}));
        EXPECT_FALSE(h.LoadPalettes(h.GetTags()));
    }
    {
        CDicomHeader h;  // empty data
        h.AppendTag(TagU16s(0x0028, 0x1101, "US", {256, 0, 8}));
        h.AppendTag(Tag(0x0028, 0x1201, "OW"));
        EXPECT_FALSE(h.LoadPalettes(h.GetTags()));
    }
    {
        CDicomHeader h;  // counts differ
        h.AppendTag(TagU16s(0x0028, 0x1101, "US", {256, 0, 8}));
        h.AppendTag(TagU16s(0x0028, 0x1102, "US", {128, 0, 8}));
        h.AppendTag(TagU16s(0x0028, 0x1103, "US", {256, 0, 8}));
        EXPECT_FALSE(h.LoadPalettes(h.GetTags()));
    }
    {
        CDicomHeader h;  // no palette at all: three counts of 0
        // No palette elements at all still succeed, but no 8-bit table is built.
        h.AppendTag(TagU16s(0x0028, 0x0010, "US", {4}));
        EXPECT_TRUE(h.LoadPalettes(h.GetTags()));
        EXPECT_EQ(h.GetRedPalette8(), nullptr);
    }
}

TEST(PixelModuleFill, LargeAndSegmentedDataReplacePlainData)
{
    CDicomHeader h;
    AddPalette(h, {4, 0, 8}, "abcd");
    for (uint16_t c = 0; c < 3; ++c)
        h.AppendTag(Tag(0x0028, uint16_t(0x1221 + c), "OW", "SEGMENTS"));
    ASSERT_TRUE(h.LoadPalettes(h.GetTags()));
    // 8 bytes for 4 entries: two bytes an entry.
    EXPECT_EQ(h.m_PaletteDescriptor[kPaletteRed].bits, 16);
    EXPECT_EQ(h.m_PaletteData[kPaletteGreen].length, 8u);
    EXPECT_EQ(std::memcmp(h.m_PaletteData[kPaletteBlue].bytes.get(), "SEGMENTS", 8), 0);

    // Without any count the bytes are taken as they are.
    CDicomHeader g;
    for (uint16_t c = 0; c < 3; ++c)
        g.AppendTag(Tag(0x0028, uint16_t(0x1211 + c), "OW", "xyz "));
    ASSERT_TRUE(g.LoadPalettes(g.GetTags()));
    EXPECT_EQ(g.m_PaletteData[kPaletteRed].length, 4u);
    EXPECT_EQ(g.m_PaletteDescriptor[kPaletteRed].count, 0);
}

TEST(PixelModuleFill, EightBitPaletteTables)
{
    {
        // 16-bit entries all below 256: the low bytes.
        CDicomHeader h;
        std::string data;
        for (int i = 0; i < 4; ++i)
            data += std::string{char(10 + i), '\0'};
        // Each 16-bit entry is little endian, low byte first: 10 0, 11 0, 12 0, 13 0.
        AddPalette(h, {4, 0, 16}, data);
        ASSERT_TRUE(h.LoadPalettes(h.GetTags()));
        auto t = h.GetGreenPalette8();
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(std::vector<int>(t.get(), t.get() + 4), (std::vector<int>{10, 11, 12, 13}));
    }
    {
        // One entry of 256 or more: the high bytes of all.
        CDicomHeader h;
        // Read little endian, the entries are 0x0010, 0x0100, 0xFEFF and 0x0020. 0x0100 is 256, so
        // each entry gives its high byte: 0, 1, 0xFE, 0.
        const std::string data{char(0x10), char(0x00), char(0x00), char(0x01),
                               char(0xFF), char(0xFE), char(0x20), char(0x00)};
        AddPalette(h, {4, 0, 16}, data);
        ASSERT_TRUE(h.LoadPalettes(h.GetTags()));
        auto t = h.GetBluePalette8();
        EXPECT_EQ(std::vector<int>(t.get(), t.get() + 4), (std::vector<int>{0, 1, 0xFE, 0}));
    }
    {
        // 300 bytes for 256 8-bit entries: the first 256 bytes.
        CDicomHeader h;
        AddPalette(h, {256, 0, 8}, Bytes(300, 7));
        ASSERT_TRUE(h.LoadPalettes(h.GetTags()));
        auto t = h.GetRedPalette8();
        EXPECT_EQ(t[0], 7);
        EXPECT_EQ(t[255], uint8_t(7 + 255));
    }
    {
        // Other depths give a ramp.
        CDicomHeader h;
        // The 8-bit table is not built from 12-bit data: entry i is i mod 256, so entry 299 is 43.
        AddPalette(h, {300, 0, 12}, Bytes(450));
        ASSERT_TRUE(h.LoadPalettes(h.GetTags()));
        auto t = h.GetRedPalette8();
        EXPECT_EQ(t[5], 5);
        EXPECT_EQ(t[299], 299 % 256);
    }
}

TEST(PixelModuleFill, ShortPaletteTablesAreReadOnlyAsFarAsTheyGo)
{
    // Tables met before their descriptors are taken unchecked, so they can be shorter than the
    // count promises: the rest is 0, and nothing past a table is read.
    CDicomHeader h;
    h.AppendTag(Tag(0x0028, 0x1201, "OW", Bytes(10, 1)));
    h.AppendTag(Tag(0x0028, 0x1202, "OW", Bytes(20, 1)));
    h.AppendTag(Tag(0x0028, 0x1203, "OW", Bytes(10, 1)));
    h.AppendTag(TagU16s(0x0028, 0x1101, "US", {256, 0, 8}));
    h.AppendTag(TagU16s(0x0028, 0x1102, "US", {256, 0, 16}));
    h.AppendTag(TagU16s(0x0028, 0x1103, "US", {256, 0, 8}));
    ASSERT_TRUE(h.LoadPalettes(h.GetTags()));
    auto red = h.GetRedPalette8();
    auto green = h.GetGreenPalette8();
    ASSERT_TRUE(red && green);
    // Red's ten bytes 1..10 fill entries 0..9 at 8 bits, and entries 10..255 stay 0.
    EXPECT_EQ(red[9], 10);
    EXPECT_EQ(red[10], 0);
    EXPECT_EQ(red[255], 0);
    // Green's 20 bytes give ten 16-bit entries. Entry 0 is 0x0201, above 255, so the high bytes
    // are taken: entry 9 is 20.
    EXPECT_EQ(green[9], 20);  // high bytes: entry i is the bytes 2i+1, 2i+2
    EXPECT_EQ(green[10], 0);
    EXPECT_EQ(green[255], 0);
}

TEST(PixelModuleFill, ResetFreesAndZeroes)
{
    CDicomHeader h;
    AddPalette(h, {4, 0, 8}, "abcd");
    h.AppendTag(TagU16s(0x0028, 0x0010, "US", {4}));
    h.AppendTag(Tag(0x0028, 0x1053, "DS", "2"));
    h.Fill(h.GetTags());
    ASSERT_TRUE(h.LoadPalettes(h.GetTags()));
    // Calls the pixel-module base Reset directly. It zeroes fields rather than restoring defaults,
    // so the slope becomes 0 and the window all zeros. A default-constructed WindowLevelState, by
    // contrast, holds the values on the next line.
    h.CPixelModule::Reset();
    EXPECT_EQ(h.m_PaletteData[kPaletteRed].bytes, nullptr);
    EXPECT_EQ(h.m_PaletteDescriptor[kPaletteBlue].count, 0);
    EXPECT_EQ(h.m_nRows, 0);
    EXPECT_EQ(h.m_dRescaleSlope, 0.0);
    EXPECT_STREQ(h.GetCompressionName(), "");
    EXPECT_EQ(h.m_Window, (WindowLevelState{0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(WindowLevelState{}, (WindowLevelState{128, 128, 0, 255, 256, 256, 0, 256}));
}

TEST(PixelModuleFill, PixelDataElementCopy)
{
    CDicomTag7FE0 a;
    EXPECT_EQ(a.GetGroup(), 0x7FE0);
    EXPECT_EQ(a.GetElement(), 0x0010);
    TagBytes f = MakeTagBytes(3);
    std::memcpy(f.get(), "xyz", 3);
    a.AddFrameBuffer(std::move(f), 3);
    a.AddFrameBuffer(MakeTagBytes(5), 5);
    // The long length is set by hand to the total of the two buffers, 3 + 5.
    a.m_Data.m_nLongLength = 8;

    CDicomTag7FE0 b;
    b.AddFrameBuffer(MakeTagBytes(1), 1);
    // CopyFrom replaces b's one buffer with copies of a's two in their own memory, and copies the
    // long length too.
    ASSERT_TRUE(b.CopyFrom(&a));
    ASSERT_EQ(b.GetFrameBufferCount(), 2u);
    EXPECT_EQ(b.GetFrameBufferLength(0), 3u);
    EXPECT_EQ(b.GetFrameBufferLength(1), 5u);
    // An index past the last buffer gives length 0 rather than failing.
    EXPECT_EQ(b.GetFrameBufferLength(7), 0u);
    EXPECT_EQ(std::memcmp(b.GetFrameBuffer(0), "xyz", 3), 0);
    EXPECT_NE(b.GetFrameBuffer(0), a.GetFrameBuffer(0));
    EXPECT_EQ(b.m_Data.m_nLongLength, 8u);
    EXPECT_EQ(b.GetFrameBuffersTotal(), 8u);

    // ReleaseFrameBuffer hands over the bytes and nulls the slot, but the recorded length of 3
    // stays.
    TagBytes taken = b.ReleaseFrameBuffer(0);
    EXPECT_NE(taken, nullptr);
    EXPECT_EQ(b.GetFrameBuffer(0), nullptr);
    EXPECT_EQ(b.GetFrameBufferLength(0), 3u);
}
