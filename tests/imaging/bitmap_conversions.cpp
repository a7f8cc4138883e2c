// Depth conversions, quantisers, resampling, canvas and cropping of packed DIBs.

#include "imaging/bitmap.h"
#include "imaging/image_buffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Deleter for the Dib handle: each block it holds is released with std::free.
struct DibFree {
    void operator()(unsigned char* p) const { std::free(p); }
};
using Dib = std::unique_ptr<unsigned char, DibFree>;

uint32_t stride(const unsigned char* d) { return MCBitmap::GetDibStride(d); }

// Stored row r (bottom-up) of a DIB.
unsigned char* row(const unsigned char* d, uint32_t r)
{
    // Row r starts r strides past the pixel bits; the product is taken in 64 bits so large
    // pictures do not wrap.
    return MCBitmap::GetDibBits(d) + uint64_t(r) * stride(d);
}
// Row y counted from the top.
unsigned char* top(const unsigned char* d, uint32_t y) { return row(d, MCBitmap::GetDibHeight(d) - 1 - y); }

// A 24-bit DIB from B, G, R triples, rows given top-down.
Dib dib24(int w, int h, const std::vector<uint8_t>& bgr)
{
    // Each row of bgr is copied into the stored row counted from the top, so callers give rows in
    // reading order; only 3*w bytes are written, and the row padding stays as CreateDib24 left it.
    Dib d(MCBitmap::CreateDib24(w, h));
    for (int y = 0; y < h; ++y)
        std::memcpy(top(d.get(), uint32_t(y)), bgr.data() + size_t(3 * w * y), size_t(3 * w));
    return d;
}

// An 8-bit DIB of indices (rows top-down) with the gray ramp or a colour table.
Dib dib8(int w, int h, const std::vector<uint8_t>& idx, bool colourTable = false)
{
    // Indices are copied row by row in reading order, w bytes per row, like dib24.
    Dib d(MCBitmap::CreateDib8(w, h));
    for (int y = 0; y < h; ++y)
        std::memcpy(top(d.get(), uint32_t(y)), idx.data() + size_t(w * y), size_t(w));
    // The colour table starts right after the 40-byte info header, one 4-byte entry each in blue,
    // green, red order; entry i becomes (i, 255-i, 0), so entry 200 reads (200, 55, 0), and the
    // fourth byte is left as created.
    if (colourTable) {
        for (int i = 0; i < 256; ++i) {
            d.get()[40 + 4 * i] = uint8_t(i);
            d.get()[40 + 4 * i + 1] = uint8_t(255 - i);
            d.get()[40 + 4 * i + 2] = 0;
        }
    }
    return d;
}

// A picture of width x height, 24 bits, black with a white rectangle from (x0, y0) to (x1, y1).
Dib boxPicture(int w, int h, int x0, int y0, int x1, int y1)
{
    // Black everywhere, then each pixel in the inclusive rectangle is set to 255 on all three
    // channels; x1 below x0, as in the all-black picture further down, leaves it black.
    std::vector<uint8_t> bgr(size_t(3 * w * h), 0);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            std::memset(&bgr[size_t(3 * (y * w + x))], 255, 3);
    return dib24(w, h, bgr);
}

}  // namespace

TEST(DibConvert, SixteenBitWordsToTwentyFourAndThirtyTwo)
{
    Dib d(MCBitmap::CreateDib16(3, 1));
    // Words in 5-5-5 layout: all channels full; only blue (bits 0-4) full; and only red (bits
    // 10-14) full, with bit 15 also set.
    const uint16_t words[] = {0x7FFF, 0x001F, uint16_t(0x1F << 10 | 0x8000)};
    std::memcpy(MCBitmap::GetDibBits(d.get()), words, 6);
    Dib a(MCBitmap::Convert16To24(d.get()));
    Dib b(MCBitmap::Convert16To32(d.get()));
    ASSERT_TRUE(a && b);
    // Each 5-bit field of 31 expands to 248 (31 << 3) and an empty one to 0; bit 15 of the third
    // word changes nothing, and at 32 bits each pixel gains a fourth byte of 0.
    const uint8_t want24[] = {248, 248, 248, 248, 0, 0, 0, 0, 248};
    EXPECT_EQ(std::memcmp(MCBitmap::GetDibBits(a.get()), want24, 9), 0);
    const uint8_t want32[] = {248, 248, 248, 0, 248, 0, 0, 0, 0, 0, 248, 0};
    EXPECT_EQ(std::memcmp(MCBitmap::GetDibBits(b.get()), want32, 12), 0);

    // Back to 16 bits: the top five bits of each channel, bit 15 clear.
    Dib c = dib24(2, 1, {255, 255, 255, 8, 16, 200});
    Dib w(MCBitmap::Convert24To16(c.get()));
    ASSERT_TRUE(w);
    uint16_t out[2];
    std::memcpy(out, MCBitmap::GetDibBits(w.get()), 4);
    EXPECT_EQ(out[0], 0x7FFF);
    // The second pixel is B 8, G 16, R 200: 200>>3 = 25 goes to bits 10-14, 16>>3 = 2 to bits 5-9
    // and 8>>3 = 1 to bits 0-4.
    EXPECT_EQ(out[1], (200 >> 3) << 10 | (16 >> 3) << 5 | (8 >> 3));
}

TEST(DibConvert, PaletteDepthsThroughTheirColourTable)
{
    Dib d4(MCBitmap::CreateDib4(3, 1));
    // Entry i is (i, 2i, 3i) with a fourth byte of 9, so each converted pixel names its index.
    for (int i = 0; i < 16; ++i) {
        d4.get()[40 + 4 * i] = uint8_t(i);
        d4.get()[40 + 4 * i + 1] = uint8_t(2 * i);
        d4.get()[40 + 4 * i + 2] = uint8_t(3 * i);
        d4.get()[40 + 4 * i + 3] = 9;
    }
    MCBitmap::GetDibBits(d4.get())[0] = 0x1F;  // left pixel in the high nibble
    MCBitmap::GetDibBits(d4.get())[1] = 0x20;
    // Bytes 0x1F, 0x20 hold indices 1, 15 and 2, which look up (1,2,3), (15,30,45) and (2,4,6),
    // the bytes expected below.
    Dib a(MCBitmap::Convert4To24(d4.get()));
    Dib b(MCBitmap::Convert4To32(d4.get()));
    ASSERT_TRUE(a && b);
    const uint8_t want[] = {1, 2, 3, 15, 30, 45, 2, 4, 6};
    EXPECT_EQ(std::memcmp(MCBitmap::GetDibBits(a.get()), want, 9), 0);
    // Pixel 1 of the 32-bit result starts at byte 4: its red is entry 15's 45, and its fourth byte
    // is 0 although the entry's is 9.
    EXPECT_EQ(MCBitmap::GetDibBits(b.get())[4 + 2], 45);
    EXPECT_EQ(MCBitmap::GetDibBits(b.get())[4 + 3], 0);  // fourth byte 0 from 4 bits

    Dib d8 = dib8(2, 1, {3, 200}, true);
    // Entry 200 gets a fourth byte of 77, so the 8-bit conversion can be seen carrying it over,
    // unlike the 4-bit one above.
    d8.get()[40 + 4 * 200 + 3] = 77;
    Dib c(MCBitmap::Convert8To32(d8.get()));
    ASSERT_TRUE(c);
    const uint8_t want32[] = {3, 252, 0, 0, 200, 55, 0, 77};  // all four bytes of the entry
    EXPECT_EQ(std::memcmp(MCBitmap::GetDibBits(c.get()), want32, 8), 0);

    // The wrong source depth gives null.
    EXPECT_EQ(MCBitmap::Convert8To24(d4.get()), nullptr);
    EXPECT_EQ(MCBitmap::Convert24To16(d8.get()), nullptr);
    EXPECT_EQ(MCBitmap::Quantize24To8(d8.get()), nullptr);
}

TEST(DibObject, ConvertToKeepsTheDibOnFailureAndTracksTheSize)
{
    // The 8-bit DIB is handed over to the bitmap through release(), so the bitmap owns it from
    // here on.
    MCBitmap b(dib8(3, 2, {1, 2, 3, 4, 5, 6}).release());
    const uint32_t s24 = b.ConvertTo24();
    EXPECT_EQ(b.GetBitCount(), 24);
    // Three pixels at 24 bits are 9 bytes, padded to a 12-byte stride: 2 rows plus the 40-byte
    // header, and no colour table remains.
    EXPECT_EQ(s24, 40u + 2 * 12u);
    EXPECT_EQ(b.GetSize(), s24);
    EXPECT_EQ(b.ConvertTo24(), s24);
    // At 32 bits, 3 pixels need exactly 12 bytes, so the size matches the 24-bit one.
    EXPECT_EQ(b.ConvertTo32(), 40u + 2 * 12u);
    EXPECT_EQ(b.GetBitCount(), 32);
    EXPECT_EQ(b.ConvertTo32(), 40u + 2 * 12u);  // 32 bits: copied through Convert32To32
    // Byte 4 of the top row is the second pixel's blue: index 2 through the gray ramp gives 2.
    EXPECT_EQ(top(b.GetDib(), 0)[4], 2);

    // A bitmap holding no DIB reports size 0 from a conversion, and a canvas change on it fails.
    MCBitmap empty(static_cast<unsigned char*>(nullptr));
    EXPECT_EQ(empty.ConvertTo24(), 0u);
    EXPECT_FALSE(empty.ResizeCanvas(4, 4, 0, 0));
}

TEST(DibQuantize, FewCellsPadWithBlackInAscendingOrder)
{
    // Three cells, none black: 13 black entries, then the three colours in ascending cell order.
    // Cells: (B>>4)*256 + (G>>4)*16 + (R>>4).
    Dib d = dib24(4, 1, {0x10, 0x20, 0x30, 0x00, 0x00, 0xF0, 0x10, 0x20, 0x30, 0x55, 0x05, 0x05});
    // The four pixels fall in cells 0x123, 0x00F, 0x123 and 0x500; sorted, these take entries 13
    // to 15, and each entry is its cell's nibbles shifted back up, so 0x55 comes out as 0x50.
    Dib q(MCBitmap::Quantize24To4(d.get()));
    ASSERT_TRUE(q);
    const unsigned char* t = q.get() + 40;
    for (int e = 0; e < 13; ++e)
        EXPECT_EQ(t[4 * e] | t[4 * e + 1] | t[4 * e + 2], 0) << e;
    const uint8_t entries[3][3] = {{0x00, 0x00, 0xF0}, {0x10, 0x20, 0x30}, {0x50, 0x00, 0x00}};
    for (int e = 0; e < 3; ++e) {
        EXPECT_EQ(t[4 * (13 + e)], entries[e][0]) << e;
        EXPECT_EQ(t[4 * (13 + e) + 1], entries[e][1]) << e;
        EXPECT_EQ(t[4 * (13 + e) + 2], entries[e][2]) << e;
    }
    uint32_t used;
    // biClrUsed, at offset 32 of the info header, counts all 16 entries, the black padding
    // included.
    std::memcpy(&used, q.get() + 32, 4);
    EXPECT_EQ(used, 16u);
    const unsigned char* px = MCBitmap::GetDibBits(q.get());
    EXPECT_EQ(px[0], (14 << 4) | 13);  // two pixels a byte, the even one high
    EXPECT_EQ(px[1], (14 << 4) | 15);
}

TEST(DibQuantize, TiedCountsGoToTheLowerCellAndOthersToTheNearestEntry)
{
    // 16 entries: 15 cells of 2 pixels, then cells 0x001 and 0x002 of one pixel each (the higher
    // one first in the picture): the lower cell wins the last entry.
    std::vector<uint8_t> bgr;
    // Cells (c+1)*0x100 + 0x88 for c = 0..14, each used by two pixels, so all 15 outrank the two
    // single-pixel cells that follow.
    for (int c = 0; c < 15; ++c) {
        const uint8_t b = uint8_t(0x10 * (c + 1));
        for (int k = 0; k < 2; ++k)
            bgr.insert(bgr.end(), {b, 0x80, 0x80});
    }
    bgr.insert(bgr.end(), {0x00, 0x00, 0x20});  // cell 0x002
    bgr.insert(bgr.end(), {0x00, 0x00, 0x10});  // cell 0x001
    Dib d = dib24(32, 1, bgr);
    Dib q(MCBitmap::Quantize24To4(d.get()));
    ASSERT_TRUE(q);
    const unsigned char* t = q.get() + 40;
    EXPECT_EQ(t[0], 0x00);
    EXPECT_EQ(t[2], 0x10);  // entry 0 is cell 0x001
    // Cell 0x002 maps to its nearest entry, cell 0x001 (distance 1).
    const unsigned char* px = MCBitmap::GetDibBits(q.get());
    // Byte 15 holds pixels 30 and 31 (cells 0x002 and 0x001), and both land on entry 0.
    EXPECT_EQ(px[15] >> 4, 0);
    EXPECT_EQ(px[15] & 15, 0);

    // 8-bit quantiser: 256 entries, the occurring cells after the black padding.
    Dib q8(MCBitmap::Quantize24To8(d.get()));
    ASSERT_TRUE(q8);
    EXPECT_EQ(MCBitmap::GetDibBitCount(q8.get()), 8);
    EXPECT_EQ(q8.get()[40 + 4 * 239 + 2], 0x10);  // 17 cells: 239 black entries, then cell 0x001
}

TEST(DibResize, NearestSourceColumns)
{
    struct Case {
        int from, to;
        std::vector<int> cols;
    };
    // Each case lists which source column the first output columns read; since the source index
    // equals its column, each output value names its source.
    const Case cases[] = {
        {2, 3, {0, 1, 1}}, {100, 50, {0, 2, 4, 6}}, {4, 2, {0, 2}}, {3, 7, {0, 0, 1, 1, 2, 2, 2}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.from << "->" << k.to);
        std::vector<uint8_t> idx(size_t(k.from));
        for (int i = 0; i < k.from; ++i)
            idx[size_t(i)] = uint8_t(i);
        Dib d = dib8(k.from, 1, idx);
        // Height 2 from a one-row source: both output rows must show the same columns.
        Dib r(MCBitmap::ResizeNearest(d.get(), k.to, 2));
        ASSERT_TRUE(r);
        for (size_t j = 0; j < k.cols.size(); ++j) {
            EXPECT_EQ(top(r.get(), 0)[j], k.cols[j]) << j;
            EXPECT_EQ(top(r.get(), 1)[j], k.cols[j]) << j;
        }
        // The same columns at 4 bits, nibble by nibble.
        Dib d4(MCBitmap::CreateDib4(k.from, 1));
        for (int i = 0; i < k.from; ++i) {
            // Pixel i goes in byte i/2, the even one in the high nibble, and the other nibble of
            // the byte is kept.
            unsigned char& b = MCBitmap::GetDibBits(d4.get())[i / 2];
            b = uint8_t(i % 2 == 0 ? (b & 0x0F) | ((i & 15) << 4) : (b & 0xF0) | (i & 15));
        }
        Dib r4(MCBitmap::ResizeNearest(d4.get(), k.to, 1));
        ASSERT_TRUE(r4);
        for (size_t j = 0; j < k.cols.size(); ++j) {
            const uint8_t b = MCBitmap::GetDibBits(r4.get())[j / 2];
            // Compared modulo 16 because a 4-bit pixel cannot hold a larger source index; the
            // 100-column case still reads 0, 2, 4, 6.
            EXPECT_EQ(j % 2 == 0 ? b >> 4 : b & 15, k.cols[j] & 15) << j;
        }
    }
    // A zero or negative width or height gives null.
    Dib d = dib8(2, 2, {1, 2, 3, 4});
    EXPECT_EQ(MCBitmap::ResizeNearest(d.get(), 0, 3), nullptr);
    EXPECT_EQ(MCBitmap::ResizeNearest(d.get(), 3, -1), nullptr);
    EXPECT_EQ(MCBitmap::ResizeBilinear(d.get(), -3, 1), nullptr);
}

TEST(DibResize, BilinearRepeatsTheEdgeAndTruncates)
{
    Dib g = dib8(2, 1, {10, 11});
    Dib r(MCBitmap::ResizeBilinear(g.get(), 4, 1));
    ASSERT_TRUE(r);
    const uint8_t want[] = {10, 10, 11, 11};
    // In the gray case, output column 2 already reads 11.
    EXPECT_EQ(std::memcmp(top(r.get(), 0), want, 4), 0);
    // The 1024-byte gray table of the source is carried over unchanged.
    EXPECT_EQ(std::memcmp(r.get() + 40, g.get() + 40, 1024), 0);

    Dib c = dib24(2, 1, {10, 0, 200, 11, 255, 100});
    Dib rc(MCBitmap::ResizeBilinear(c.get(), 4, 1));
    ASSERT_TRUE(rc);
    // At 24 bits, output column 2 lies halfway between the two sources: (10+11)/2, 255/2 and
    // (200+100)/2 truncate to 10, 127 and 150, and column 3 repeats the last source pixel.
    const uint8_t want24[] = {10, 0, 200, 10, 127, 150, 11, 255, 100, 11, 255, 100};
    EXPECT_EQ(std::memcmp(top(rc.get(), 0), want24, 12), 0);

    // Vertically too: rows counted in stored order.
    Dib v = dib24(1, 2, {0, 0, 0, 100, 100, 100});
    Dib rv(MCBitmap::ResizeBilinear(v.get(), 1, 4));
    ASSERT_TRUE(rv);
    // Stored row 0 is the bottom picture row (100), and output stored row 1 lies halfway, at 50.
    EXPECT_EQ(row(rv.get(), 0)[0], 100);
    EXPECT_EQ(row(rv.get(), 1)[0], 50);
    EXPECT_EQ(row(rv.get(), 2)[0], 0);

    // 16 bits go through 24 and back; 4 bits through 24 and a new 16-colour table.
    Dib w16(MCBitmap::CreateDib16(2, 1));
    const uint16_t words[] = {0, 0x7FFF};
    std::memcpy(MCBitmap::GetDibBits(w16.get()), words, 4);
    Dib r16(MCBitmap::ResizeBilinear(w16.get(), 4, 1));
    ASSERT_TRUE(r16);
    EXPECT_EQ(MCBitmap::GetDibBitCount(r16.get()), 16);
    uint16_t out[4];
    std::memcpy(out, MCBitmap::GetDibBits(r16.get()), 8);
    // White expands to 248 per channel and column 1 lies halfway, at 124; 124>>3 = 15, and 0x421
    // places that value in all three 5-bit fields.
    EXPECT_EQ(out[1], (124 >> 3) * 0x421);
    EXPECT_EQ(out[3], 0x7FFF);
    Dib d4(MCBitmap::CreateDib4(2, 1));
    // The 4-bit source is only checked for coming back at 4 bits.
    Dib r4(MCBitmap::ResizeBilinear(d4.get(), 5, 3));
    ASSERT_TRUE(r4);
    EXPECT_EQ(MCBitmap::GetDibBitCount(r4.get()), 4);
}

TEST(DibResize, BilinearOfAColourTableFallsBackToNearest)
{
    std::vector<uint8_t> idx(35);
    // Indices step by 41 modulo 256, so neighbouring pixels have far-apart table entries that
    // blending would mix.
    for (size_t i = 0; i < idx.size(); ++i)
        idx[i] = uint8_t(i * 41);
    Dib c = dib8(7, 5, idx, true);
    Dib a(MCBitmap::ResizeBilinear(c.get(), 11, 9));
    Dib b(MCBitmap::ResizeNearest(c.get(), 11, 9));
    ASSERT_TRUE(a && b);
    ASSERT_EQ(MCBitmap::GetDibSize(a.get()), MCBitmap::GetDibSize(b.get()));
    EXPECT_EQ(std::memcmp(a.get(), b.get(), MCBitmap::GetDibSize(a.get())), 0);
}

TEST(DibCanvas, AnchorsPlaceAndCutThePicture)
{
    // A 4x2 picture with distinct columns on a 6x4 canvas: where does column 0, row 0 land?
    std::vector<uint8_t> bgr;
    // Blue 10x+1 names the column and green y+1 the row, while red 9 marks every picture pixel so
    // the fill of 0 can be told apart.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            bgr.insert(bgr.end(), {uint8_t(10 * x + 1), uint8_t(y + 1), 9});
    Dib d = dib24(4, 2, bgr);
    struct Case {
        int anchor;
        int x, y;
    };
    // Anchors 0 to 8 form a 3x3 grid read left to right, then top to bottom: anchor%3 and anchor/3
    // set the offset to none, half or all of the spare 2 columns and 2 rows, that is 0, 1 or 2.
    const Case grow[] = {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 0, 1}, {4, 1, 1},
                         {5, 2, 1}, {6, 0, 2}, {7, 1, 2}, {8, 2, 2}};
    for (const Case& k : grow) {
        SCOPED_TRACE(k.anchor);
        Dib c(MCBitmap::ResizeDibCanvas(d.get(), 6, 4, k.anchor, 0));
        ASSERT_TRUE(c);
        EXPECT_EQ(top(c.get(), uint32_t(k.y))[3 * k.x], 1);
        EXPECT_EQ(top(c.get(), uint32_t(k.y))[3 * k.x + 1], 1);
        // The pixel one row down and three columns right must be picture column 3, blue 31, which
        // shows the picture is not mirrored or cut.
        EXPECT_EQ(top(c.get(), uint32_t(k.y + 1))[3 * (k.x + 3)], 31);
        int filled = 0;
        for (uint32_t y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x)
                filled += top(c.get(), y)[3 * x + 2] == 9;
        EXPECT_EQ(filled, 8);
    }
    // Smaller canvases: anchor 8 keeps the bottom-right part, anchor 4 cuts both sides.
    Dib br(MCBitmap::ResizeDibCanvas(d.get(), 2, 1, 8, 0));
    ASSERT_TRUE(br);
    // Anchor 8 on a 2x1 canvas keeps picture columns 2 and 3 of row 1, so its first pixel has blue
    // 21 and green 2.
    EXPECT_EQ(top(br.get(), 0)[0], 21);
    EXPECT_EQ(top(br.get(), 0)[1], 2);
    Dib mid(MCBitmap::ResizeDibCanvas(d.get(), 1, 2, 4, 0));
    ASSERT_TRUE(mid);
    EXPECT_EQ(top(mid.get(), 0)[0], 11);  // 3 columns cut: 1 on the left, 2 on the right

    // Anchor above 8: an unchanged copy.
    Dib same(MCBitmap::ResizeDibCanvas(d.get(), 50, 50, 9, 0xFFFFFF));
    ASSERT_TRUE(same);
    ASSERT_EQ(MCBitmap::GetDibSize(same.get()), MCBitmap::GetDibSize(d.get()));
    EXPECT_EQ(std::memcmp(same.get(), d.get(), MCBitmap::GetDibSize(d.get())), 0);
    // Width 0 gives null even with a valid anchor.
    EXPECT_EQ(MCBitmap::ResizeDibCanvas(d.get(), 0, 5, 4, 0), nullptr);
}

TEST(DibCanvas, CentredPictureOfTheUsualSizes)
{
    Dib d = boxPicture(100, 100, 0, 0, 99, 99);
    // The five spare columns split as 2 on the left and 3 on the right, so white runs from column
    // 2 to column 101.
    Dib wide(MCBitmap::ResizeDibCanvas(d.get(), 105, 100, 4, 0));
    ASSERT_TRUE(wide);
    EXPECT_EQ(top(wide.get(), 50)[3 * 1], 0);
    EXPECT_EQ(top(wide.get(), 50)[3 * 2], 255);  // the picture starts at column 2
    EXPECT_EQ(top(wide.get(), 50)[3 * 101], 255);
    EXPECT_EQ(top(wide.get(), 50)[3 * 102], 0);
    std::vector<uint8_t> bgr;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            bgr.insert(bgr.end(), {uint8_t(x), 0, 0});
    Dib cols = dib24(100, 100, bgr);
    // Ten columns are cut, 5 from each side: canvas column 0 is source column 5 and column 89 is
    // source column 94, with blue holding the source column.
    Dib narrow(MCBitmap::ResizeDibCanvas(cols.get(), 90, 100, 4, 0));
    ASSERT_TRUE(narrow);
    EXPECT_EQ(top(narrow.get(), 0)[0], 5);
    EXPECT_EQ(top(narrow.get(), 0)[3 * 89], 94);
}

TEST(DibCanvas, FillByDepth)
{
    struct Case {
        int bits;
        uint32_t fill;
        std::vector<uint8_t> pixel;
    };
    // The fill is read as 0xRRGGBB with a top byte: at 24 bits the top byte is dropped, at 32 it
    // becomes the fourth byte, and at 16 each channel keeps its top five bits (red 0xF8 gives 31
    // in bits 10-14, green 0x08 gives 1 in bits 5-9, hence 0x7C20).
    const Case cases[] = {
        {24, 0, {0, 0, 0}},
        {24, 0x00102030, {0x30, 0x20, 0x10}},
        {24, 0xFF000000, {0, 0, 0}},
        {32, 0x40102030, {0x30, 0x20, 0x10, 0x40}},
        {32, 0x40000000, {0, 0, 0, 0}},
        {16, 0, {0, 0}},
        {16, 0x00F80800, {0x20, 0x7C}},  // red 0xF8, green 0x08: 0x7C20
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.bits << " " << std::hex << k.fill);
        unsigned char* src = k.bits == 16   ? MCBitmap::CreateDib16(1, 1)
                             : k.bits == 24 ? MCBitmap::CreateDib24(1, 1)
                                            : MCBitmap::CreateDib32(1, 1);
        // The single source pixel is 0x11 in every byte; anchor 0 keeps it at the top left, and
        // the pixels checked at (1,0) and (2,1) are both fill.
        std::memset(MCBitmap::GetDibBits(src), 0x11, size_t(k.bits / 8));
        MCBitmap b(src);
        ASSERT_TRUE(b.ResizeCanvas(3, 2, 0, k.fill));
        EXPECT_EQ(b.GetSize(), MCBitmap::GetDibSize(b.GetDib()));
        EXPECT_EQ(top(b.GetDib(), 0)[0], 0x11);
        EXPECT_EQ(std::memcmp(top(b.GetDib(), 0) + k.bits / 8, k.pixel.data(), k.pixel.size()), 0);
        EXPECT_EQ(std::memcmp(top(b.GetDib(), 1) + 2 * (k.bits / 8), k.pixel.data(), k.pixel.size()), 0);
    }
    // 8 bits: through 24 bits and a rebuilt table.
    Dib d = dib8(2, 1, {0, 255});
    // The picture takes columns 0 and 1 and the white fill column 2; the rebuilt table is read
    // through that pixel's index.
    Dib c(MCBitmap::ResizeDibCanvas(d.get(), 3, 1, 0, 0xFFFFFF));
    ASSERT_TRUE(c);
    EXPECT_EQ(MCBitmap::GetDibBitCount(c.get()), 8);
    const unsigned char* e = c.get() + 40 + 4 * top(c.get(), 0)[2];
    EXPECT_EQ(e[0], 0xF0);  // white becomes its cell's colour
    // A failed canvas leaves the bitmap without a DIB.
    MCBitmap b(dib8(2, 1, {0, 1}).release());
    // The canvas call fails on width -1, and the held DIB is gone afterwards.
    EXPECT_FALSE(b.ResizeCanvas(-1, 4, 0, 0));
    EXPECT_EQ(b.GetDib(), nullptr);
}

TEST(DibCrop, RectangleClippedToThePicture)
{
    // Each index is 10*row + column counted from the top, so a crop's corner values show where it
    // came from.
    std::vector<uint8_t> idx(6 * 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            idx[size_t(6 * y + x)] = uint8_t(10 * y + x);
    Dib d = dib8(6, 4, idx);
    struct Case {
        int x, y, w, h;
        int outW, outH, first;
    };
    // The rectangle at (-2,-1), 4x3, covers columns -2..1 and rows -1..1; clipping leaves columns
    // 0..1 and rows 0..1, a 2x2 crop starting at index 0.
    const Case cases[] = {
        {1, 1, 2, 2, 2, 2, 11},
        {4, 2, 10, 10, 2, 2, 24},  // cut to the picture
        {-2, -1, 4, 3, 2, 2, 0},   // negative origins clipped
        {0, 0, 6, 4, 6, 4, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.x << "," << k.y << " " << k.w << "x" << k.h);
        Dib c(MCBitmap::CropDib(d.get(), k.x, k.y, k.w, k.h));
        ASSERT_TRUE(c);
        EXPECT_EQ(MCBitmap::GetDibWidth(c.get()), k.outW);
        EXPECT_EQ(int(MCBitmap::GetDibHeight(c.get())), k.outH);
        EXPECT_EQ(top(c.get(), 0)[0], k.first);
        EXPECT_EQ(top(c.get(), uint32_t(k.outH - 1))[k.outW - 1], k.first + 10 * (k.outH - 1) + k.outW - 1);
    }
    // Nothing left: null.
    for (auto [x, y, w, h] :
         {std::array{6, 0, 2, 2}, std::array{0, 4, 1, 1}, std::array{-5, 0, 3, 2}, std::array{1, 1, 0, 3}}) {
        // Each of these rectangles lies wholly outside the 6x4 picture or has width 0.
        EXPECT_EQ(MCBitmap::CropDib(d.get(), x, y, w, h), nullptr) << x << "," << y << " " << w << "x" << h;
    }
    // 4 bits from an odd column: nibbles joined across bytes.
    Dib d4(MCBitmap::CreateDib4(5, 1));
    const uint8_t packed[] = {0x12, 0x34, 0x50};
    std::memcpy(MCBitmap::GetDibBits(d4.get()), packed, 3);
    d4.get()[40 + 4 * 3] = 33;
    // Source columns 1 to 3 are 2, 3 and 4, repacked as 0x23 and then 4 in the high nibble; entry
    // 3's blue of 33 shows the colour table is copied.
    Dib c4(MCBitmap::CropDib(d4.get(), 1, 0, 3, 1));
    ASSERT_TRUE(c4);
    EXPECT_EQ(MCBitmap::GetDibBits(c4.get())[0], 0x23);
    EXPECT_EQ(MCBitmap::GetDibBits(c4.get())[1] >> 4, 4);
    EXPECT_EQ(c4.get()[40 + 4 * 3], 33);
}

TEST(DibCrop, BlackBorderMargins)
{
    struct Case {
        const char* name;
        int x0, y0, x1, y1;
        int left, top, right, bottom;
    };
    // Picture 60 x 40; the margin of 5 is added only where it fits.
    const Case cases[] = {
        {"content 3 from the left keeps that edge", 3, 10, 30, 20, 3, 5, 35, 25},
        {"content 10 from the left gets 5", 10, 10, 30, 20, 5, 5, 35, 25},
        {"content ending 2 before the right edge keeps it", 10, 10, 57, 20, 5, 5, 57, 25},
        {"content ending 20 before it gets 5 more", 10, 10, 39, 20, 5, 5, 44, 25},
        {"exactly 5 from the top stays", 10, 5, 30, 37, 5, 5, 35, 37},
        {"touching every edge", 0, 0, 59, 39, 0, 0, 59, 39},
    };
    // A gap of 5 or less keeps its edge (x0 = 3 stays 3, y0 = 5 stays 5, x1 = 57 stays 57), while
    // a wider gap moves the edge 5 further out, as x0 = 10 gives 5 and x1 = 39 gives 44.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Dib d = boxPicture(60, 40, k.x0, k.y0, k.x1, k.y1);
        unsigned char* c = MCBitmap::CropBlackBorder(d.get());
        ASSERT_NE(c, nullptr);
        ASSERT_NE(c, d.get());  // a new block even when nothing is taken away
        Dib crop(c);
        EXPECT_EQ(MCBitmap::GetDibWidth(c), k.right - k.left + 1);
        EXPECT_EQ(int(MCBitmap::GetDibHeight(c)), k.bottom - k.top + 1);
        // The content's top-left pixel sits at (x0 - left, y0 - top).
        EXPECT_EQ(top(c, uint32_t(k.y0 - k.top))[3 * (k.x0 - k.left)], 255);
        if (k.x0 - k.left > 0) {
            EXPECT_EQ(top(c, uint32_t(k.y0 - k.top))[3 * (k.x0 - k.left - 1)], 0);
        }
    }
    // With no pixel other than black, the source pointer itself comes back rather than a copy, so
    // only the black handle owns it.
    Dib black = boxPicture(8, 8, 0, 0, -1, -1);
    EXPECT_EQ(MCBitmap::CropBlackBorder(black.get()), black.get());
    // Other depths are cropped at their own depth.
    Dib idx = dib8(20, 20, std::vector<uint8_t>(400, 0));
    // A single index-7 pixel at (15, 12): the bottom gap of 7 takes the 5-pixel margin, while the
    // right gap of 4 does not.
    top(idx.get(), 12)[15] = 7;
    Dib c8(MCBitmap::CropBlackBorder(idx.get()));
    ASSERT_TRUE(c8);
    EXPECT_EQ(MCBitmap::GetDibBitCount(c8.get()), 8);
    EXPECT_EQ(MCBitmap::GetDibWidth(c8.get()), 6);     // 10..15: 20 would lie outside
    EXPECT_EQ(MCBitmap::GetDibHeight(c8.get()), 11u);  // 7..17
}

TEST(DibToImage, TopDownRedGreenBlueWithTheDefaultWindow)
{
    Dib d = dib24(2, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    std::unique_ptr<MCImage> img(MCBitmap::ToImage(d.get()));
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->GetData()->bitsPerPixel(), 24);
    EXPECT_EQ(img->GetWidth(), 2u);
    EXPECT_EQ(img->GetHeight(), 2u);
    EXPECT_EQ(img->GetData()->windowCenter(), 128);
    EXPECT_EQ(img->GetData()->windowWidth(), 256);
    // dib24 took rows top-down, so the image keeps the row order and reverses the three bytes of
    // each pixel.
    const uint8_t want[] = {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10};
    EXPECT_EQ(std::memcmp(img->GetBits(), want, 12), 0);

    Dib d32(MCBitmap::CreateDib32(1, 2));
    const uint8_t px[] = {1, 2, 3, 4, 5, 6, 7, 8};  // stored bottom row first
    std::memcpy(MCBitmap::GetDibBits(d32.get()), px, 8);
    std::unique_ptr<MCImage> i32(MCBitmap::ToImage(d32.get()));
    ASSERT_NE(i32, nullptr);
    // The top row (stored second) comes first, with its first three bytes reversed and the fourth
    // kept in place.
    const uint8_t want32[] = {7, 6, 5, 8, 3, 2, 1, 4};
    EXPECT_EQ(std::memcmp(i32->GetBits(), want32, 8), 0);

    // Lower depths come out as 32-bit images of their colours.
    Dib g = dib8(1, 1, {200}, true);
    std::unique_ptr<MCImage> i8(MCBitmap::ToImage(g.get()));
    ASSERT_NE(i8, nullptr);
    EXPECT_EQ(i8->GetData()->bitsPerPixel(), 32);
    // Index 200 in dib8's table is blue 200, green 55, red 0; after reversal, blue is byte 2.
    EXPECT_EQ(i8->GetBits()[2], 200);
    EXPECT_EQ(MCBitmap::ToImage(nullptr), nullptr);
}
