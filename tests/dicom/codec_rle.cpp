// RLE Lossless: PackBits runs, segment placement for 8- and 16-bit frames, and fragments whose
// header cannot be trusted.

#include "dicom/codecs/rle_decoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Stores v little-endian in the four bytes from pos, so 0x40 at pos 4 becomes 40 00 00 00; b must
// already hold pos + 4 bytes, because nothing is appended.
void PutLE32(Bytes& b, size_t pos, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[pos + size_t(i)] = uint8_t(v >> (8 * i));
}

// A fragment: the 64-byte header with the segments' offsets, then the segments.
Bytes Fragment(const std::vector<Bytes>& segments)
{
    // The zeroed 64-byte header holds the segment count in word 0 and the segments' offsets in
    // words 1 and on, so it has room for fifteen offsets.
    Bytes out(64, 0);
    PutLE32(out, 0, uint32_t(segments.size()));
    for (size_t s = 0; s < segments.size(); ++s) {
        // The offset is taken before the insert, so it is where this segment's first byte lands:
        // 64 for the first segment, 64 plus its length for the second.
        PutLE32(out, 4 * (s + 1), uint32_t(out.size()));
        out.insert(out.end(), segments[s].begin(), segments[s].end());
    }
    return out;
}

// Defaults to one sample per pixel in planar order; DecodeRleFragment reads the frame's geometry
// from this.
RleFrameLayout Layout(uint64_t pixels, int bits, int samples = 1, bool interleaved = false)
{
    RleFrameLayout layout;
    layout.pixels = pixels;
    layout.bitsAllocated = bits;
    layout.samplesPerPixel = samples;
    layout.interleaved = interleaved;
    return layout;
}

}  // namespace

// PackBits code bytes as the rows use them: 0 to 127 copy the next n + 1 bytes, 0x81 to 0xFF
// repeat the next byte 1 - n times (0xFD is -3, a run of four), and 0x80 writes nothing.
TEST(RlePackBits, CodeBytes)
{
    struct Row {
        const char* what;
        Bytes in;
        size_t count;
        Bytes expected;
    };
    const Row rows[] = {
        {"literal of three", {2, 10, 11, 12}, 3, {10, 11, 12}},
        {"run of four", {0xFD, 7}, 4, {7, 7, 7, 7}},
        {"-128 adds nothing", {0x80, 0, 5, 0x80, 0xFF, 6}, 3, {5, 6, 6}},
        {"run cut at the target", {0x81, 9}, 5, {9, 9, 9, 9, 9}},
        {"literal cut at the target", {3, 1, 2, 3, 4}, 2, {1, 2}},
        {"input ends inside a literal", {5, 1, 2}, 6, {1, 2}},
        {"input ends after a run code", {0xFE}, 3, {}},
        {"last run a one-byte literal", {0xFE, 4, 0, 8}, 4, {4, 4, 4, 8}},
    };
    for (const Row& row : rows) {
        // Four guard bytes of 0xEE sit past the target count, so out[count] still holding 0xEE
        // shows the decoder stopped at count even when a run or literal asks for more.
        Bytes out(row.count + 4, 0xEE);
        // The return value is the number of bytes written, which is less than count when the input
        // runs out, as in the last three rows.
        const size_t n = DecodePackBits(row.in, out.data(), row.count, 1);
        EXPECT_EQ(n, row.expected.size()) << row.what;
        EXPECT_TRUE(std::equal(row.expected.begin(), row.expected.end(), out.begin())) << row.what;
        EXPECT_EQ(out[row.count], 0xEE) << row.what << ": wrote past the target";
    }
}

TEST(RlePackBits, StrideWritesEveryOtherByte)
{
    Bytes out(8, 0);
    // With stride 2 from out + 1 the bytes land at 1, 3, 5 and 7: literal 1, 2, then 0xFE's run of
    // three 3s is cut to two by the count of 4.
    EXPECT_EQ(DecodePackBits(Bytes{1, 1, 2, 0xFE, 3}, out.data() + 1, 4, 2), 4u);
    EXPECT_EQ(out, (Bytes{0, 1, 0, 2, 0, 3, 0, 3}));
}

TEST(RleFragment, EightBitGreyFillsTheLastByte)
{
    // 2 x 3 pixels: a run of five, then a one-byte literal for the last pixel.
    const Bytes fragment = Fragment({{0xFC, 50, 0, 99}});
    // 0xFC is -4, a run of five 50s; then code 0 is a one-byte literal, 99, which fills the sixth
    // byte.
    Bytes out(6, 0);
    ASSERT_TRUE(DecodeRleFragment(fragment, Layout(6, 8), out.data(), out.size()));
    EXPECT_EQ(out, (Bytes{50, 50, 50, 50, 50, 99}));
}

TEST(RleFragment, ColourSegmentsStartAtTheirOwnOffsets)
{
    // Three pixels. The red segment has odd length and ends with a pad byte that, read as a code
    // byte, would start a literal: green and blue must still come from their offsets.
    const Bytes red = {2, 1, 2, 3, 0};
    const Bytes green = {0xFE, 20};
    const Bytes blue = {2, 31, 32, 33};
    const Bytes fragment = Fragment({red, green, blue});

    // Planar output puts each segment's samples in its own consecutive block: three reds, then
    // three greens, then three blues.
    Bytes planar(9, 0);
    ASSERT_TRUE(DecodeRleFragment(fragment, Layout(3, 8, 3, false), planar.data(), planar.size()));
    EXPECT_EQ(planar, (Bytes{1, 2, 3, 20, 20, 20, 31, 32, 33}));

    Bytes interleaved(9, 0);
    // Interleaved output takes the same segments as R, G, B per pixel, so each plane is written
    // with stride 3.
    ASSERT_TRUE(DecodeRleFragment(fragment, Layout(3, 8, 3, true), interleaved.data(), interleaved.size()));
    EXPECT_EQ(interleaved, (Bytes{1, 20, 31, 2, 20, 32, 3, 20, 33}));
}

TEST(RleFragment, SixteenBitHighThenLowSegment)
{
    const Bytes high = {1, 0x12, 0xFF};
    const Bytes low = {0xFF, 0x34};
    Bytes out(4, 0);
    // The first segment gives the high bytes (literal 0x12, 0xFF), the second the low bytes (a run
    // of two 0x34), and each pixel is stored low byte first: 0x1234 as 34 12, 0xFF34 as 34 FF.
    ASSERT_TRUE(DecodeRleFragment(Fragment({high, low}), Layout(2, 16), out.data(), out.size()));
    EXPECT_EQ(out, (Bytes{0x34, 0x12, 0x34, 0xFF}));
}

TEST(RleFragment, NothingIsWrittenPastTheBuffer)
{
    // Segments longer than the frame, and a buffer smaller than the frame.
    const Bytes fragment = Fragment({{0x81, 1}, {0x81, 2}, {0x81, 3}});
    Bytes out(12, 0xEE);
    // Each 0x81 is a run of 128 against a 4-pixel frame; with only 10 bytes of buffer the third
    // plane gets two bytes, and the call still returns true.
    ASSERT_TRUE(DecodeRleFragment(fragment, Layout(4, 8, 3, false), out.data(), 10));
    EXPECT_EQ(out, (Bytes{1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 0xEE, 0xEE}));
    Bytes out16(6, 0xEE);
    // At 16 bits with a 5-byte buffer only two whole pixels are written; byte 4, the low half of a
    // third pixel, is left at 0xEE as well.
    ASSERT_TRUE(DecodeRleFragment(Fragment({{0x81, 1}, {0x81, 2}}), Layout(4, 16), out16.data(), 5));
    EXPECT_EQ(out16, (Bytes{2, 1, 2, 1, 0xEE, 0xEE}));
}

TEST(RleFragment, UntrustworthyHeadersFail)
{
    const Bytes good = Fragment({{0x81, 1}, {0x81, 2}});
    struct Row {
        const char* what;
        uint32_t field;  // header word index
        uint32_t value;
        int bits;
    };
    const Row rows[] = {
        {"no segments", 0, 0, 8},
        {"sixteen segments", 0, 16, 8},
        {"count 200", 0, 200, 8},
        {"three segments at 16 bits", 0, 3, 16},
        {"one segment at 16 bits", 0, 1, 16},
        {"first offset inside the header", 1, 12, 8},
        {"offset past the fragment", 2, 1000, 8},
        {"offset at the fragment's end", 2, uint32_t(good.size()), 8},
        {"offsets descending", 2, 64, 8},
    };
    for (const Row& row : rows) {
        Bytes fragment = good;
        // Overwrites header word field (byte offset 4 * field) of the intact two-segment fragment:
        // word 0 is the count, words 1 and 2 the offsets of the first and second segment.
        PutLE32(fragment, 4 * row.field, row.value);
        Bytes out(8, 0);
        EXPECT_FALSE(DecodeRleFragment(fragment, Layout(4, row.bits), out.data(), out.size())) << row.what;
    }
    Bytes out(8, 0);
    // 63 bytes, one short of the 64-byte header.
    EXPECT_FALSE(DecodeRleFragment(Bytes(good.begin(), good.begin() + 63), Layout(4, 8), out.data(), 8))
        << "fragment shorter than its header";
    // Of the bit depths tried here, only 8 and 16 are accepted.
    EXPECT_FALSE(DecodeRleFragment(good, Layout(4, 12), out.data(), 8)) << "12 bits allocated";
    EXPECT_FALSE(DecodeRleFragment(good, Layout(4, 32), out.data(), 8)) << "32 bits allocated";
    // Two segments at 16 bits are one sample's high and low bytes, so the unpatched fragment
    // decodes.
    EXPECT_TRUE(DecodeRleFragment(good, Layout(4, 16), out.data(), 8)) << "the intact fragment";
}
