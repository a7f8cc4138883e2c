// Rendering images through their window into DIBs, and copying pictures.

#include "imaging/bitmap.h"
#include "imaging/color_maps.h"
#include "imaging/image_buffer.h"

#include <gtest/gtest.h>

#include <QImage>

#include <climits>
#include <memory>
#include <vector>

namespace {

// Pixel x of image row y (top-down) in a rendered bottom-up DIB.
const uint8_t* at(const MCBitmap& b, uint32_t x, uint32_t y)
{
    // Rows are stored bottom-up, so image row y is stored row h - 1 - y: with h = 2, row 0 is read
    // from stored row 1.
    const uint32_t h = b.GetHeight();
    // Bytes per pixel: 1, 3 or 4 for 8, 24 or 32 bits; the max keeps it at least 1.
    const int n = std::max(1, b.GetBitCount() / 8);
    // The offset is formed in 64 bits so that row times stride cannot overflow 32 bits.
    return b.GetBits() + uint64_t(h - 1 - y) * MCBitmap::GetDibStride(b.GetDib()) + uint64_t(x) * n;
}

// Reads colour-table entry i, which follows a 40-byte header with 4 bytes per entry; byte 0 is
// blue and byte 2 red.
const uint8_t* colorEntry(const MCBitmap& b, int i) { return b.GetDib() + 40 + 4 * i; }

// Builds a one-row 16-bit image; signed samples are stored as their 16-bit two's-complement
// pattern. The range set here replaces the image's own, and colour map -1 keeps the gray ramp.
std::unique_ptr<MCImage> gray16(const std::vector<int>& v, bool isSigned, int32_t centre, int32_t width,
                                int32_t mn, int32_t mx)
{
    std::vector<uint16_t> px;
    for (int s : v)
        px.push_back(uint16_t(s));
    auto img = std::make_unique<MCImage>(px.data(), uint32_t(px.size()), 1, 16, isSigned, centre, width);
    img->GetData()->setMinimum(mn);
    img->GetData()->setMaximum(mx);
    img->SetColorMap(-1);
    return img;
}

}  // namespace

TEST(RenderWindow, BoundsOfTheWindow)
{
    struct Case {
        int32_t c, w, mn, mx;
        int64_t lower, upper;
    };
    // The expected values fit lower = centre - width/2 + 1 and upper = centre + width/2, in 64
    // bits: 100/4 gives 99 and 102. Width 0 still gives 100 and 101. A lower bound not below the
    // maximum becomes maximum - 1, and an upper bound not above the minimum becomes minimum + 1.
    // In the last case both apply: INT32_MIN - 1 and INT32_MAX + 1.
    const Case cases[] = {
        {100, 0, 0, 4095, 100, 101},
        {100, 1, 0, 4095, 100, 101},
        {100, 2, 0, 4095, 100, 101},
        {100, 4, 0, 4095, 99, 102},
        {40, 400, -1024, 3071, -159, 240},
        {1000, 400, 0, 700, 699, 1200},  // lower pulled below the maximum
        {-5000, 10, 0, 700, -5004, 1},   // upper pushed above the minimum
        {100, -4, 0, 4095, 98, 103},     // a negative width swaps the ends
        {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MAX, int64_t(INT32_MAX) - 1073741823 + 1,
         int64_t(INT32_MAX) + 1073741823},
        {INT32_MIN, 2, INT32_MAX, INT32_MIN, int64_t(INT32_MIN) - 1, int64_t(INT32_MAX) + 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.c << "/" << k.w << " range " << k.mn << ".." << k.mx);
        int64_t lo = 0, hi = 0;
        MCBitmap::GetWindowBounds(k.c, k.w, k.mn, k.mx, &lo, &hi);
        EXPECT_EQ(lo, k.lower);
        EXPECT_EQ(hi, k.upper);
        // Every case ends with a window at least one value wide.
        EXPECT_LT(lo, hi);
    }
}

TEST(RenderGray16, LevelsAtTheBoundsAndTheRangeClamp)
{
    // Window 1000/400 on 0..2000: lower 801, upper 1200.
    const std::vector<int> v = {0, 801, 1000, 1200, 2000, 2500, 700};
    struct Case {
        const char* name;
        int32_t mn, mx;
        bool invert;
        std::vector<int> want;
    };
    const Case cases[] = {
        {"plain", 0, 2000, false, {0, 0, 127, 255, 255, 255, 0}},
        {"inverted", 0, 2000, true, {255, 255, 128, 0, 0, 0, 255}},
        // Pixels outside minimum..maximum take the level of the nearer end.
        {"range 900..1100", 900, 1100, false, {63, 63, 127, 191, 191, 191, 63}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto img = gray16(v, false, 1000, 400, k.mn, k.mx);
        MCBitmap b(img.get(), k.invert);
        ASSERT_NE(b.GetDib(), nullptr);
        EXPECT_EQ(b.GetBitCount(), 8);
        EXPECT_FALSE(b.IsTopDown());
        // The size the bitmap reports matches the size worked out from its own DIB header.
        EXPECT_EQ(b.GetSize(), MCBitmap::GetDibSize(b.GetDib()));
        for (size_t i = 0; i < v.size(); ++i) {
            EXPECT_EQ(*at(b, uint32_t(i), 0), k.want[i]) << i;
        }
        // Colour-map index -1: the colour table stays the gray ramp.
        EXPECT_EQ(colorEntry(b, 200)[0], 200);
        EXPECT_EQ(colorEntry(b, 200)[2], 200);
    }
    // Signed samples, and widths 0 and 1 as a step at the centre.
    auto s = gray16({-2000, -101, -100, -99, 3000}, true, -100, 1, -2000, 3000);
    MCBitmap sb(s.get(), false);
    const int want[] = {0, 0, 0, 255, 255};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(*at(sb, uint32_t(i), 0), want[i]) << i;
    // A range far beyond what 16 bits hold: the table still covers only the sample domain.
    auto wide = gray16({0, 1000, 65535}, false, 1000, 400, INT32_MIN, INT32_MAX);
    MCBitmap wb(wide.get(), false);
    ASSERT_NE(wb.GetDib(), nullptr);
    EXPECT_EQ(*at(wb, 0, 0), 0);
    EXPECT_EQ(*at(wb, 1, 0), 127);
    EXPECT_EQ(*at(wb, 2, 0), 255);
    // Maximum below minimum: the bounds are pushed out to -1 and 501 and serve as the range.
    auto e = gray16({0, 100, 200, 65535}, false, 100, 100, 500, 0);
    MCBitmap eb(e.get(), false);
    EXPECT_EQ(*at(eb, 0, 0), 1);
    EXPECT_EQ(*at(eb, 2, 0), 102);
    EXPECT_EQ(*at(eb, 3, 0), 255);
}

TEST(RenderGray16, ColourMapIndexSelectsTheColourTable)
{
    auto img = gray16({0, 4095}, false, 2048, 4096, 0, 4095);
    for (int index : {0, 4, 7, 11}) {
        img->SetColorMap(index);
        MCBitmap b(img.get(), false);
        ASSERT_NE(b.GetDib(), nullptr);
        for (int i : {0, 100, 255}) {
            const uint8_t* e = colorEntry(b, i);
            const ColorMap& m = ColorMapTable[size_t(index)];
            // The map holds R, G, B per entry; the DIB entry holds B, G, R and then 0.
            EXPECT_EQ(e[0], m[size_t(4 * i + 2)]) << index << " " << i;
            EXPECT_EQ(e[1], m[size_t(4 * i + 1)]) << index << " " << i;
            EXPECT_EQ(e[2], m[size_t(4 * i)]) << index << " " << i;
            EXPECT_EQ(e[3], 0);
        }
    }
}

// Two palette entries: indices 2 and 60000 have no entry and are expected to render black,
// whichever way invert is set.
TEST(RenderPalette16, PaletteThroughTheWindowNeverInvertedAndUnknownValuesBlack)
{
    const uint8_t r[] = {255, 10}, g[] = {128, 20}, b[] = {0, 30};
    const uint16_t px[] = {0, 1, 2, 60000};
    MCImage img(px, 4, 1, 2, r, g, b);
    for (bool invert : {false, true}) {
        SCOPED_TRACE(invert);
        MCBitmap bm(&img, invert);
        ASSERT_NE(bm.GetDib(), nullptr);
        EXPECT_EQ(bm.GetBitCount(), 24);
        // Window 128/256 with the range 0..0 of a palette image: lower -1, upper 256; B, G, R order.
        const uint8_t* p0 = at(bm, 0, 0);
        EXPECT_EQ(p0[0], 1);
        EXPECT_EQ(p0[1], 128);
        EXPECT_EQ(p0[2], 254);
        const uint8_t* p1 = at(bm, 1, 0);
        EXPECT_EQ(p1[0], 31);
        EXPECT_EQ(p1[1], 21);
        EXPECT_EQ(p1[2], 11);
        for (uint32_t x : {2u, 3u}) {
            EXPECT_EQ(at(bm, x, 0)[0] | at(bm, x, 0)[1] | at(bm, x, 0)[2], 0) << x;
        }
    }
}

TEST(Render8, GrayThroughTheWindowColourPaletteAsItIs)
{
    const uint8_t px[] = {0, 100, 200, 255};
    // Window 100/50 gives 76..125, so 100 maps to 125 and 200 and 255 clamp to 255.
    MCImage gray(px, 4, 1, 8, false, 100, 50);  // lower 76, upper 125
    gray.SetColorMap(-1);
    MCBitmap g(&gray, false);
    ASSERT_NE(g.GetDib(), nullptr);
    EXPECT_EQ(g.GetBitCount(), 8);
    const int want[] = {0, 125, 255, 255};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(*at(g, uint32_t(i), 0), want[i]) << i;
    MCBitmap gi(&gray, true);
    EXPECT_EQ(*at(gi, 0, 0), 255);

    // A colour palette: the pixels stay indices, the table is the palette with red and blue swapped.
    MCImage colour(px, 4, 1, 8, false, 100, 50);
    unsigned char* pal = colour.GetData()->palette();
    pal[4 * 200] = 11;
    pal[4 * 200 + 1] = 22;
    pal[4 * 200 + 2] = 33;
    colour.SetColorMap(-1);
    MCBitmap c(&colour, true);
    ASSERT_NE(c.GetDib(), nullptr);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(*at(c, uint32_t(i), 0), px[i]);
    EXPECT_EQ(colorEntry(c, 200)[0], 33);
    EXPECT_EQ(colorEntry(c, 200)[1], 22);
    EXPECT_EQ(colorEntry(c, 200)[2], 11);

    // The 32-bit rendering windows and inverts even a colour palette, and shows gray for index -1.
    MCBitmap c32(&colour, true, true);
    ASSERT_NE(c32.GetDib(), nullptr);
    EXPECT_EQ(c32.GetBitCount(), 32);
    const uint8_t* p = at(c32, 2, 0);  // 200 -> level 255, inverted 0
    EXPECT_EQ(p[0] | p[1] | p[2], 0);
    const uint8_t* q = at(c32, 0, 0);  // 0 -> level 0, inverted 255, gray ramp
    EXPECT_EQ(q[0], 255);
    EXPECT_EQ(q[1], 255);
    EXPECT_EQ(q[2], 255);
}

TEST(RenderColour, ChannelsSwappedThroughTheTableFourthByteKept)
{
    const uint8_t rgb[] = {10, 20, 30, 200, 100, 0};
    // The window 1..256 takes each channel value v to v - 1, with 0 staying 0, and the pixels come
    // out in B, G, R order.
    MCImage img24(rgb, 2, 1, 24, false, 0, 0);  // window 128/256
    MCBitmap b(&img24, false);
    ASSERT_NE(b.GetDib(), nullptr);
    EXPECT_EQ(b.GetBitCount(), 24);
    const uint8_t want[] = {29, 19, 9, 0, 99, 199};
    EXPECT_EQ(std::memcmp(at(b, 0, 0), want, 6), 0);
    MCBitmap inv(&img24, true);
    EXPECT_EQ(at(inv, 0, 0)[0], 255 - 29);

    const uint8_t rgba[] = {10, 20, 30, 77};
    MCImage img32(rgba, 1, 1, 32, false, 0, 0);
    MCBitmap b32(&img32, false);
    ASSERT_NE(b32.GetDib(), nullptr);
    EXPECT_EQ(b32.GetBitCount(), 32);
    EXPECT_EQ(at(b32, 0, 0)[2], 9);
    // The fourth byte passes through unchanged, not windowed.
    EXPECT_EQ(at(b32, 0, 0)[3], 77);
}

TEST(RenderGeometry, RowsBottomUpAndPixelAspectStretch)
{
    // Each row holds its own row number, so image rows differ while every pixel within a row is
    // the same.
    std::vector<uint8_t> px(100 * 100);
    for (int y = 0; y < 100; ++y)
        std::memset(px.data() + 100 * y, y, 100);
    struct Case {
        double ratio;
        uint32_t w, h;
    };
    // A ratio of 2.0 doubles the height, 0.5 doubles the width instead, 1.5 gives 150 rows, and 0
    // or a negative ratio leaves 100 by 100.
    for (const Case& k : {Case{0.0, 100, 100}, Case{2.0, 100, 200}, Case{0.5, 200, 100}, Case{1.0, 100, 100},
                          Case{-3.0, 100, 100}, Case{1.5, 100, 150}}) {
        SCOPED_TRACE(k.ratio);
        MCImage img(px.data(), 100, 100, 8, false, 128, 256);
        img.GetData()->setPixelAspect(k.ratio);
        MCBitmap b(&img, false);
        ASSERT_NE(b.GetDib(), nullptr);
        EXPECT_EQ(b.GetWidth(), k.w);
        EXPECT_EQ(b.GetHeight(), k.h);
        EXPECT_EQ(b.GetSize(), MCBitmap::GetDibSize(b.GetDib()));
        // Image row 0 is the last stored row.
        EXPECT_EQ(*at(b, 0, 0), *at(b, k.w - 1, 0));
        // Row 0 holds the smallest value, so a smaller level at image row 0 than at the last row
        // shows that row 0 was read from the end of the stored data.
        EXPECT_LT(*at(b, 0, 0), *at(b, 0, k.h - 1));
    }
    MCImage huge(px.data(), 100, 100, 8, false, 128, 256);
    // A ratio this large yields no bitmap at all.
    huge.GetData()->setPixelAspect(1e300);
    MCBitmap none(&huge, false);
    EXPECT_EQ(none.GetDib(), nullptr);
}

TEST(RenderEmpty, NullImagesAndImagesWithoutData)
{
    MCBitmap a(static_cast<const MCImage*>(nullptr), false);
    EXPECT_EQ(a.GetDib(), nullptr);
    EXPECT_EQ(a.GetSize(), 0u);
    MCImage empty(static_cast<MCImageData*>(nullptr));
    // The third argument, the 32-bit form, also yields no DIB when the image has no data.
    MCBitmap b(&empty, true, true);
    EXPECT_EQ(b.GetDib(), nullptr);
}

TEST(FromPicture, RowsBottomUpInBlueGreenRedOrder)
{
    // Every source format, whether 32-bit, 24-bit or indexed, is copied into a 24-bit bottom-up
    // DIB.
    for (QImage::Format f :
         {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_RGB888, QImage::Format_Indexed8}) {
        SCOPED_TRACE(int(f));
        QImage q(3, 2, QImage::Format_RGB32);
        q.setPixel(0, 0, qRgb(1, 2, 3));
        q.setPixel(2, 1, qRgb(200, 100, 50));
        QImage src = f == QImage::Format_RGB32 ? q : q.convertToFormat(f);
        MCBitmap b(&src);
        ASSERT_NE(b.GetDib(), nullptr);
        EXPECT_EQ(b.GetBitCount(), 24);
        EXPECT_EQ(b.GetWidth(), 3u);
        EXPECT_EQ(b.GetHeight(), 2u);
        EXPECT_FALSE(b.IsTopDown());
        // Pixel (0, 0) is checked only for the non-indexed formats.
        if (f != QImage::Format_Indexed8) {
            const uint8_t* p = at(b, 0, 0);
            EXPECT_EQ(p[0], 3);
            EXPECT_EQ(p[1], 2);
            EXPECT_EQ(p[2], 1);
        }
        const uint8_t* r = at(b, 2, 1);
        EXPECT_EQ(r[0], 50);
        EXPECT_EQ(r[2], 200);
    }
    // A null pointer and a null QImage both yield no DIB.
    MCBitmap none(static_cast<const QImage*>(nullptr));
    EXPECT_EQ(none.GetDib(), nullptr);
    QImage nullImage;
    MCBitmap none2(&nullImage);
    EXPECT_EQ(none2.GetDib(), nullptr);
}
