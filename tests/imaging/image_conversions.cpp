// Depth conversions, quantisation, resampling, canvas and paste of the image block.

#include "imaging/color_maps.h"
#include "imaging/image_buffer.h"
#include "imaging/image_conversions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <vector>

namespace {

// Deleter for Block, so every data block detached from an MCImage in these tests is released
// through MCImage::FreeData rather than plain delete.
struct BlockFree {
    void operator()(MCImageData* d) const { MCImage::FreeData(d); }
};
using Block = std::unique_ptr<MCImageData, BlockFree>;

// Reads the 16-bit sample at column x, row y, with rows of width() samples at two bytes each. The
// index is formed in 64 bits so y * width cannot wrap. memcpy keeps the read independent of the
// pointer's alignment, and the value comes back in host byte order.
uint16_t px16(const MCImageData* d, uint32_t x, uint32_t y)
{
    uint16_t v;
    std::memcpy(&v, MCImage::GetDataBits(d) + 2 * (uint64_t(y) * d->width() + x), 2);
    return v;
}

// Returns the first byte of pixel (x, y), using bitsPerPixel() / 8 bytes per pixel. For example,
// in a 2-wide 24-bit image, pixel (1, 1) starts at byte (1 * 2 + 1) * 3 = 9.
const unsigned char* px(const MCImageData* d, uint32_t x, uint32_t y)
{
    return MCImage::GetDataBits(d) + (uint64_t(y) * d->width() + x) * (d->bitsPerPixel() / 8);
}

// Builds a 16-bit gray block from v, with an optional signed flag and window centre c and width
// ww. Detaching hands ownership to the Block, so the data outlives the temporary MCImage.
Block gray16(const std::vector<uint16_t>& v, uint32_t w, uint32_t h, bool isSigned = false, int32_t c = 0,
             int32_t ww = 0)
{
    MCImage img(v.data(), w, h, 16, isSigned, c, ww);
    return Block(img.DetachData());
}

// Same as gray16 for packed 24-bit pixels, three bytes each.
Block rgb24(const std::vector<uint8_t>& v, uint32_t w, uint32_t h)
{
    MCImage img(v.data(), w, h, 24, false, 0, 0);
    return Block(img.DetachData());
}

// An 8-bit image whose palette is not gray: entry i = (i, 255 - i, i / 2).
Block colour8(const std::vector<uint8_t>& v, uint32_t w, uint32_t h)
{
    MCImage img(v.data(), w, h, 8, false, 0, 0);
    // Each palette entry takes four bytes; only the first three are set here, and the fourth keeps
    // whatever the constructor left.
    unsigned char* p = img.GetData()->palette();
    for (int i = 0; i < 256; ++i) {
        p[4 * i] = uint8_t(i);
        p[4 * i + 1] = uint8_t(255 - i);
        p[4 * i + 2] = uint8_t(i / 2);
    }
    return Block(img.DetachData());
}

}  // namespace

// Checks WindowLevel against fixed expectations. With centre 40 and width 400, samples at or below
// -159 give 0, 40 gives 127, and samples at or above 240 give 255. The rows below pin the small,
// zero, negative and extreme widths.
TEST(WindowMapping, LevelsAtAndAroundTheWindow)
{
    struct Case {
        int64_t sample;
        int32_t centre, width;
        int level;
    };
    const Case cases[] = {
        {-159, 40, 400, 0},
        {240, 40, 400, 255},
        {40, 40, 400, 127},
        {-500, 40, 400, 0},
        {5000, 40, 400, 255},
        {0, 128, 256, 0},
        {255, 128, 256, 254},
        {256, 128, 256, 255},
        {128, 128, 256, 127},
        // Width 2: lower = centre, upper = centre + 1.
        {10, 10, 2, 0},
        {11, 10, 2, 255},
        // Widths 0, 1 and negative are a threshold at the centre, never a division by -1.
        {10, 10, 1, 0},
        {11, 10, 1, 255},
        {9, 10, 0, 0},
        {11, 10, 0, 255},
        {10, 10, -7, 0},
        {11, 10, -7, 255},
        {-32768, 0, INT32_MIN, 0},
        {32767, 0, INT32_MIN, 255},
        // Extreme windows stay within 64-bit arithmetic.
        {0, -1, 4, 170},
        {0, INT32_MAX, INT32_MAX, 0},
        {65535, INT32_MIN, 2, 255},
        {-32768, INT32_MAX, 4, 0},
    };
    // SCOPED_TRACE labels each failure with its sample, centre and width, so a failing row in the
    // table can be identified.
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.sample << " c" << k.centre << " w" << k.width);
        EXPECT_EQ(image_ops::WindowLevel(k.sample, k.centre, k.width), k.level);
    }
}

// WindowTable16 must give, for every one of the 65536 raw values, exactly what WindowLevel gives
// for that value read as signed or unsigned. The cases include windows far outside the 16-bit
// range and degenerate widths.
TEST(WindowMapping, TableOfEveryStoredValueMatchesTheMapping)
{
    struct Case {
        int32_t centre, width;
    };
    const Case cases[] = {{40, 400},     {-600, 1500},   {30000, 10},    {-32768, 3},
                          {0, 1},        {-5, 0},        {100, -30},     {70000, 100},
                          {-70000, 100}, {0, INT32_MAX}, {INT32_MIN, 2}, {32767, 65536}};
    std::vector<uint8_t> table(65536);
    for (const Case& k : cases) {
        for (bool isSigned : {false, true}) {
            SCOPED_TRACE(testing::Message() << k.centre << "/" << k.width << (isSigned ? " signed" : ""));
            image_ops::WindowTable16(k.centre, k.width, isSigned, table.data());
            for (uint32_t raw = 0; raw < 65536; ++raw) {
                // In signed mode the raw bits are read back as int16, so raw 65535 is checked as
                // -1 and raw 32768 as -32768.
                const int64_t s = isSigned ? int16_t(uint16_t(raw)) : int64_t(raw);
                ASSERT_EQ(table[raw], image_ops::WindowLevel(s, k.centre, k.width)) << raw;
            }
        }
    }
}

TEST(Convert16, GrayThroughTheWindowAndPaletteIndicesPastThePaletteAreBlack)
{
    // uint16_t(-159) stores -159 in two's complement, which the signed flag reads back. With
    // window 40/400 the four samples give 0, 255, 127 and 255; 1000 is far above the window.
    Block g = gray16({uint16_t(-159), 240, 40, 1000}, 2, 2, true, 40, 400);
    Block to24(MCImage::Convert16To24(g.get()));
    Block to8(MCImage::Convert16To8(g.get()));
    ASSERT_TRUE(to24 && to8);
    const int expect[] = {0, 255, 127, 255};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(px(to24.get(), i % 2, i / 2)[0], expect[i]);
        EXPECT_EQ(px(to24.get(), i % 2, i / 2)[1], expect[i]);
        EXPECT_EQ(px(to24.get(), i % 2, i / 2)[2], expect[i]);
        EXPECT_EQ(*px(to8.get(), i % 2, i / 2), expect[i]);
    }
    // Both results are unsigned 8-bit data with a fixed window of 128/256 and a range of 0..255,
    // whatever the source's window was.
    for (const MCImageData* d : {to24.get(), to8.get()}) {
        EXPECT_EQ(d->isSigned(), 0);
        EXPECT_EQ(d->windowCenter(), 128);
        EXPECT_EQ(d->windowWidth(), 256);
        EXPECT_EQ(d->minimum(), 0);
        EXPECT_EQ(d->maximum(), 255);
    }
    EXPECT_EQ(to24->kind(), uint32_t(kImageRgb24));
    EXPECT_EQ(to8->kind(), uint32_t(kImageGray8));

    const uint8_t r[] = {255, 0, 10}, gr[] = {0, 255, 20}, b[] = {0, 0, 30};
    const uint16_t idx[] = {0, 1, 2, 3, 65535, 2};
    // A three-entry palette image. Indices 3 and 65535 lie past the palette and are expected to
    // come out black, while index 2 appears twice.
    MCImage pal(idx, 3, 2, 3, r, gr, b);
    Block c24(MCImage::Convert16To24(pal.GetData()));
    Block c8(MCImage::Convert16To8(pal.GetData()));
    ASSERT_TRUE(c24 && c8);
    const uint8_t* gray = GrayLevelTable();
    const uint8_t want[][3] = {{255, 0, 0}, {0, 255, 0}, {10, 20, 30}, {0, 0, 0}, {0, 0, 0}, {10, 20, 30}};
    for (uint32_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(px(c24.get(), i % 3, i / 3)[0], want[i][0]);
        EXPECT_EQ(px(c24.get(), i % 3, i / 3)[1], want[i][1]);
        EXPECT_EQ(px(c24.get(), i % 3, i / 3)[2], want[i][2]);
        // The 8-bit result of palette data is the gray level of the entry's colour, taken from the
        // same shared table that GrayLevelOf reads.
        EXPECT_EQ(*px(c8.get(), i % 3, i / 3), GrayLevelOf(gray, want[i][0], want[i][1], want[i][2]));
    }
}

TEST(Convert, EightAndThirtyTwoBitsToTwentyFour)
{
    Block c8 = colour8({0, 7, 200, 255}, 2, 2);
    // Through colour8's palette, index 255 at (1, 1) gives (255, 0, 127) because 255 / 2 truncates
    // to 127. Index 200 at (0, 1) gives green 255 - 200 = 55.
    Block a(MCImage::Convert8To24(c8.get()));
    ASSERT_TRUE(a);
    EXPECT_EQ(px(a.get(), 1, 1)[0], 255);
    EXPECT_EQ(px(a.get(), 1, 1)[1], 0);
    EXPECT_EQ(px(a.get(), 1, 1)[2], 127);
    EXPECT_EQ(px(a.get(), 0, 1)[1], 55);

    const uint8_t rgba[] = {1, 2, 3, 4, 5, 6, 7, 8};
    MCImage img32(rgba, 2, 1, 32, false, 0, 0);
    img32.SetColorMap(3);
    // ConvertTo24 drops each pixel's fourth byte. It returns the new data size: 50 fixed bytes
    // plus 2 pixels of 3 bytes, which the object's own size bookkeeping must match.
    const uint32_t size = img32.ConvertTo24();
    EXPECT_EQ(size, 50u + 6u);
    EXPECT_EQ(img32.GetDataSizeBytes(), size);
    // The colour map value set before the conversion survives it.
    EXPECT_EQ(img32.GetColorMap(), 3);
    const uint8_t want[] = {1, 2, 3, 5, 6, 7};
    EXPECT_EQ(std::memcmp(img32.GetBits(), want, 6), 0);
    // Already 24 bits: unchanged, the current size answered.
    unsigned char* before = img32.GetBits();
    EXPECT_EQ(img32.ConvertTo24(), size);
    EXPECT_EQ(img32.GetBits(), before);
    // Wrong depths give null.
    EXPECT_EQ(MCImage::Convert8To24(img32.GetData()), nullptr);
    EXPECT_EQ(MCImage::Convert16To24(img32.GetData()), nullptr);
    EXPECT_EQ(MCImage::QuantizeTo8(c8.get()), nullptr);
}

TEST(ConvertToGray8, ColourByTableColourPaletteReplacedGrayKept)
{
    const uint8_t* gray = GrayLevelTable();
    // Pure red, green and blue map to 76, 150 and 29 through the gray table, and the mixed pixel
    // is checked against the table directly.
    Block c = rgb24({255, 0, 0, 0, 255, 0, 0, 0, 255, 12, 200, 99}, 2, 2);
    Block g(MCImage::ConvertToGray8(c.get()));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->bitsPerPixel(), 8);
    EXPECT_EQ(*px(g.get(), 0, 0), 76);
    EXPECT_EQ(*px(g.get(), 1, 0), 150);
    EXPECT_EQ(*px(g.get(), 0, 1), 29);
    EXPECT_EQ(*px(g.get(), 1, 1), GrayLevelOf(gray, 12, 200, 99));

    Block c8 = colour8({0, 7, 200, 255}, 2, 2);
    Block g8(MCImage::ConvertToGray8(c8.get()));
    ASSERT_TRUE(g8);
    // A non-gray 8-bit palette is dropped, not converted: the pixel bytes stay as they were, and
    // the result no longer counts as palette data.
    EXPECT_FALSE(MCImage::IsPaletteData(g8.get()));
    EXPECT_EQ(std::memcmp(MCImage::GetDataBits(g8.get()), MCImage::GetDataBits(c8.get()), 4), 0);

    Block s16 = gray16({1, 2, 3, 4}, 2, 2);
    Block same(MCImage::ConvertToGray8(s16.get()));
    ASSERT_TRUE(same);
    // 16-bit data comes back as a separate block that is equal byte for byte over its whole size,
    // descriptive fields included.
    EXPECT_EQ(std::memcmp(same.get(), s16.get(), MCImage::GetDataSize(s16.get())), 0);
}

TEST(ApplyPalette, ReplacesThePaletteAndKeepsTheResultsKind)
{
    unsigned char pal[1024];
    for (int i = 0; i < 256; ++i) {
        pal[4 * i] = uint8_t(i);
        pal[4 * i + 1] = 0;
        pal[4 * i + 2] = uint8_t(255 - i);
        // The fourth byte is set to 9 so the memcmp over all 1024 bytes shows that every byte of
        // each entry is taken.
        pal[4 * i + 3] = 9;  // all four bytes are copied
    }
    struct Case {
        int bits;
        uint32_t kind;
    };
    // Sources of 8 and 16 bits end as kImageGray8, while 24 and 32 bits end as kImageQuantized8.
    // All become 8-bit palette data of 50 + 1024 + 12 bytes for a 4x3 image.
    for (const Case& k : {Case{8, kImageGray8}, Case{16, kImageGray8}, Case{24, kImageQuantized8},
                          Case{32, kImageQuantized8}}) {
        SCOPED_TRACE(k.bits);
        MCImage img(nullptr, 4, 3, k.bits, false, 0, 0);
        ASSERT_TRUE(img.ApplyPalette(pal));
        ASSERT_NE(img.GetData(), nullptr);
        EXPECT_EQ(img.GetData()->bitsPerPixel(), 8);
        EXPECT_EQ(img.GetData()->kind(), k.kind);
        EXPECT_EQ(std::memcmp(img.GetData()->palette(), pal, 1024), 0);
        EXPECT_TRUE(img.IsPaletteColor());
        EXPECT_EQ(img.GetDataSizeBytes(), 50u + 1024u + 12u);
    }
}

TEST(Resize, AnUnknownModeLeavesNoData)
{
    MCImage img(nullptr, 4, 4, 16, false, 0, 0);
    // Mode 3 is not a resampling mode. Resize fails and leaves the image empty, with its recorded
    // size back at zero.
    EXPECT_FALSE(img.Resize(8, 8, 3));
    EXPECT_EQ(img.GetData(), nullptr);
    EXPECT_EQ(img.GetDataSizeBytes(), 0u);
}

TEST(Resize, ZeroOrNegativeTargetsAndEmptySourcesGiveNull)
{
    Block g = gray16({1, 2, 3, 4}, 2, 2);
    Block empty = gray16({}, 0, 3);
    for (int mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE(mode);
        // Each call gets its own copy, since a failed Resize can leave the image without data, as
        // the previous test shows.
        MCImage img(MCImage::CopyData(g.get()));
        EXPECT_FALSE(img.Resize(0, 5, mode));
        MCImage img2(MCImage::CopyData(g.get()));
        EXPECT_FALSE(img2.Resize(5, -1, mode));
        MCImage img3(MCImage::CopyData(empty.get()));
        // A zero-width source fails in every mode even though its target size is valid.
        EXPECT_FALSE(img3.Resize(5, 5, mode));
    }
}

TEST(ResizeNearest, SourceColumnsAndCarriedHeader)
{
    struct Case {
        uint32_t from, to;
        std::vector<uint16_t> cols;
    };
    // Source column picked for each target column. For example, widening 2 to 3 uses columns 0, 1
    // and 1, and shrinking 5 to 1 keeps only column 0.
    const Case cases[] = {
        {2, 3, {0, 1, 1}},
        {100, 50, {0, 2, 4, 6, 8}},
        {3, 6, {0, 1, 1, 2, 2, 2}},
        {5, 1, {0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.from << "->" << k.to);
        std::vector<uint16_t> row(k.from);
        for (uint32_t i = 0; i < k.from; ++i)
            row[i] = uint16_t(1000 + i);
        Block g = gray16(row, k.from, 1, false, 7, 9);
        // The monochrome1 flag and the window 7/9 set on the source must reach the result.
        g->setMonochrome1(1);
        // The target height is 2 from a 1-row source, so both result rows repeat that row and are
        // checked alike.
        Block r(MCImage::ResizeNearest(g.get(), int(k.to), 2));
        ASSERT_TRUE(r);
        for (size_t j = 0; j < k.cols.size(); ++j) {
            EXPECT_EQ(px16(r.get(), uint32_t(j), 0), 1000 + k.cols[j]) << j;
            EXPECT_EQ(px16(r.get(), uint32_t(j), 1), 1000 + k.cols[j]) << j;
        }
        EXPECT_EQ(r->windowCenter(), 7);
        EXPECT_EQ(r->windowWidth(), 9);
        EXPECT_EQ(r->monochrome1(), 1);
    }
    // Palette data keep their palette, kind and indices.
    const uint8_t rr[] = {1, 2, 3}, gg[] = {4, 5, 6}, bb[] = {7, 8, 9};
    const uint16_t idx[] = {0, 1, 2, 1};
    MCImage pal(idx, 2, 2, 3, rr, gg, bb);
    ASSERT_TRUE(pal.Resize(4, 4, 1));  // bilinear falls back to nearest on palette data
    const MCImageData* d = pal.GetData();
    EXPECT_EQ(d->kind(), uint32_t(kImagePalette16));
    EXPECT_EQ(d->paletteCount(), 3u);
    EXPECT_EQ(d->palette()[4 * 2 + 2], 9);
    // The result keeps all three palette entries. Its 50 + 12 + 32 bytes are fixed bytes, three
    // 4-byte entries, and 4x4 two-byte indices.
    EXPECT_EQ(pal.GetDataSizeBytes(), 50u + 12u + 32u);
    // Target column 3 of 4 comes from source column 1, giving index 1; target row 3 comes from
    // source row 1, giving index 2.
    EXPECT_EQ(px16(d, 3, 0), 1);
    EXPECT_EQ(px16(d, 0, 3), 2);
}

TEST(ResizeBilinear, ColourPaletteEightBitEqualsNearest)
{
    std::vector<uint8_t> v(7 * 5);
    // i * 37 wraps modulo 256, so the 35 indices are spread over the palette instead of forming a
    // ramp.
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = uint8_t(i * 37);
    Block c8 = colour8(v, 7, 5);
    Block a(MCImage::ResizeBilinear(c8.get(), 11, 3));
    Block b(MCImage::ResizeNearest(c8.get(), 11, 3));
    ASSERT_TRUE(a && b);
    ASSERT_EQ(MCImage::GetDataSize(a.get()), MCImage::GetDataSize(b.get()));
    // The two blocks are compared whole, fields included, so bilinear on colour-palette 8-bit data
    // must be exactly nearest.
    EXPECT_EQ(std::memcmp(a.get(), b.get(), MCImage::GetDataSize(a.get())), 0);
}

TEST(ResizeBilinear, InterpolatesWithoutHalfPixelOffsetAndRepeatsTheEdge)
{
    Block g = gray16({1000, 1100}, 2, 1);
    Block r(MCImage::ResizeBilinear(g.get(), 4, 1));
    ASSERT_TRUE(r);
    // Target column j samples source position j * 2 / 4, which is 0, 0.5, 1 and 1.5. At 1.5 the
    // right tap is clamped to the last column, so the edge value 1100 repeats.
    const uint16_t want[] = {1000, 1050, 1100, 1100};
    for (uint32_t j = 0; j < 4; ++j)
        EXPECT_EQ(px16(r.get(), j, 0), want[j]) << j;

    // Truncation toward zero on signed data.
    Block s = gray16({uint16_t(-10), uint16_t(-11)}, 2, 1, true);
    Block rs(MCImage::ResizeBilinear(s.get(), 4, 1));
    ASSERT_TRUE(rs);
    EXPECT_EQ(int16_t(px16(rs.get(), 1, 0)), -10);  // -10.5 truncates to -10
    EXPECT_EQ(rs->isSigned(), 1);
    // The result stays signed, and its minimum is -11, the source's lowest sample.
    EXPECT_EQ(rs->minimum(), -11);

    // 24-bit, channel by channel.
    Block c = rgb24({10, 0, 200, 11, 255, 100}, 2, 1);
    Block rc(MCImage::ResizeBilinear(c.get(), 4, 1));
    ASSERT_TRUE(rc);
    // The second target pixel lies halfway between (10, 0, 200) and (11, 255, 100). That gives
    // 10.5, 127.5 and 150, truncated to 10, 127 and 150. The last pixel repeats the edge, so green
    // is 255.
    EXPECT_EQ(px(rc.get(), 1, 0)[0], 10);
    EXPECT_EQ(px(rc.get(), 1, 0)[1], 127);
    EXPECT_EQ(px(rc.get(), 1, 0)[2], 150);
    EXPECT_EQ(px(rc.get(), 3, 0)[1], 255);

    // 8-bit gray: through colour and back; the source's window is kept.
    std::vector<uint8_t> ramp = {0, 100};
    MCImage g8(ramp.data(), 2, 1, 8, false, 60, 30);
    ASSERT_TRUE(g8.Resize(4, 1, 1));
    EXPECT_EQ(g8.GetData()->bitsPerPixel(), 8);
    // Halfway between 0 and 100 gives 50. The data come back as unsigned 8-bit with the source's
    // 60/30 window.
    EXPECT_EQ(g8.GetBits()[1], 50);
    EXPECT_EQ(g8.GetData()->windowCenter(), 60);
    EXPECT_EQ(g8.GetData()->windowWidth(), 30);
    EXPECT_EQ(g8.GetData()->isSigned(), 0);
}

TEST(ResizeSmooth, ResultsStayWithinTheSourceRange)
{
    // A fixed seed keeps the random images the same on every run. Signed samples lie in
    // -2000..1999 and unsigned ones in 300..3299.
    std::mt19937 rng(7);
    for (bool isSigned : {false, true}) {
        std::vector<uint16_t> v(13 * 9);
        for (auto& s : v)
            s = uint16_t(isSigned ? int16_t(int(rng() % 4000) - 2000) : uint16_t(300 + rng() % 3000));
        Block g = gray16(v, 13, 9, isSigned);
        for (int mode : {1, 2}) {
            for (auto [w, h] : {std::pair{29, 17}, std::pair{5, 4}, std::pair{13, 40}}) {
                SCOPED_TRACE(testing::Message() << isSigned << " mode " << mode << " " << w << "x" << h);
                MCImage img(MCImage::CopyData(g.get()));
                ASSERT_TRUE(img.Resize(w, h, mode));
                const MCImageData* d = img.GetData();
                // Neither smooth mode may report a range wider than the source's, whether
                // enlarging, shrinking or stretching one axis.
                EXPECT_GE(d->minimum(), g->minimum());
                EXPECT_LE(d->maximum(), g->maximum());
                EXPECT_EQ(d->isSigned(), g->isSigned());
            }
        }
    }
    // Values all below 255: the result's range is 0..255 again.
    Block low = gray16({3, 200, 17, 90}, 2, 2);
    for (int mode = 0; mode < 3; ++mode) {
        MCImage img(MCImage::CopyData(low.get()));
        // For every mode, a source whose values all lie below 255 gives a result whose range is
        // recorded as 0..255.
        ASSERT_TRUE(img.Resize(5, 5, mode));
        EXPECT_EQ(img.GetData()->minimum(), 0);
        EXPECT_EQ(img.GetData()->maximum(), 255);
    }
}

TEST(ResizeBilinear, EverySampleFollowsTheFormula)
{
    // The formula written out plainly, against the resampler on random data of both signs.
    std::mt19937 rng(11);
    for (bool isSigned : {false, true}) {
        const uint32_t w = 17, h = 11;
        std::vector<uint16_t> v(w * h);
        // Signed data take values in -30000..29999 and unsigned data take the full 0..65535.
        for (auto& s : v)
            s = uint16_t(isSigned ? int(rng() % 60000) - 30000 : int(rng() % 65536));
        Block g = gray16(v, w, h, isSigned);
        for (auto [W, H] : {std::pair{40, 23}, std::pair{9, 5}, std::pair{17, 30}}) {
            SCOPED_TRACE(testing::Message() << isSigned << " " << W << "x" << H);
            Block r(MCImage::ResizeBilinear(g.get(), W, H));
            ASSERT_TRUE(r);
            for (int i = 0; i < H; ++i) {
                // The reference places output row i at source position i * h / H, with no
                // half-pixel shift, and takes the lower tap by truncation. The upper tap is
                // clamped to the last row. For example, for W = 40 from w = 17, column 3 sits at x
                // = 1.275, between columns 1 and 2 with fx = 0.275.
                const double y = i * (double(h) / H);
                const uint32_t y0 = uint32_t(y), y1 = std::min(y0 + 1, h - 1);
                const double fy = y - y0;
                for (int j = 0; j < W; ++j) {
                    const double x = j * (double(w) / W);
                    const uint32_t x0 = uint32_t(x), x1 = std::min(x0 + 1, w - 1);
                    const double fx = x - x0;
                    auto p = [&](uint32_t yy, uint32_t xx) {
                        const uint16_t s = v[yy * w + xx];
                        return isSigned ? double(int16_t(s)) : double(s);
                    };
                    double want = (1 - fy) * (1 - fx) * p(y0, x0) + (1 - fy) * fx * p(y0, x1) +
                                  fy * (1 - fx) * p(y1, x0) + fy * fx * p(y1, x1);
                    // The blend is truncated toward zero, then clamped to the source's recorded
                    // minimum and maximum, which is what the resampler must match exactly.
                    want = std::clamp(std::trunc(want), double(g->minimum()), double(g->maximum()));
                    const uint16_t got = px16(r.get(), uint32_t(j), uint32_t(i));
                    ASSERT_EQ(isSigned ? int(int16_t(got)) : int(got), int(want)) << j << "," << i;
                }
            }
        }
    }
}

TEST(ResizeBicubic, SplineWeightsAndALinearRampInside)
{
    // The cubic B-spline weight is 2/3 at 0, 1/6 at distance 1, and 0 from distance 2 outward on
    // both sides.
    EXPECT_DOUBLE_EQ(CubicBSplineWeight(0), 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(CubicBSplineWeight(1), 1.0 / 6.0);
    EXPECT_DOUBLE_EQ(CubicBSplineWeight(-1), 1.0 / 6.0);
    EXPECT_DOUBLE_EQ(CubicBSplineWeight(2), 0.0);
    EXPECT_DOUBLE_EQ(CubicBSplineWeight(-2.5), 0.0);
    for (double f : {0.0, 0.25, 0.5, 0.9}) {
        double sum = 0;
        // For an offset f, the four taps sit at distances f + 1, f, f - 1 and f - 2, and their
        // weights always sum to 1.
        for (int k = -1; k <= 2; ++k)
            sum += CubicBSplineWeight(f - k);
        EXPECT_NEAR(sum, 1.0, 1e-12) << f;
    }
    // The B-spline reproduces a linear ramp wherever all four taps lie inside.
    std::vector<uint16_t> ramp(8 * 8);
    for (int i = 0; i < 64; ++i)
        ramp[i] = uint16_t(1000 + 100 * (i % 8));
    Block g = gray16(ramp, 8, 8);
    Block r(MCImage::ResizeBicubic(g.get(), 16, 8));
    ASSERT_TRUE(r);
    for (uint32_t y = 1; y < 7; ++y) {
        for (uint32_t j = 2; j < 12; ++j) {
            EXPECT_NEAR(px16(r.get(), j, y), 1000 + 50 * j, 1) << j;
        }
    }
    // At an edge the missing tap's weight is dropped, not handed on: 850 clamps to the minimum,
    // and the top row (one tap of three missing) comes out darker.
    EXPECT_EQ(px16(r.get(), 0, 3), 1000);
    EXPECT_EQ(px16(r.get(), 8, 0), int(1400 * 5 / 6));
}

TEST(ResizeCanvas, FillRulesByDepth)
{
    struct Case {
        int bits;
        uint32_t fill;
        std::vector<uint8_t> newPixel;
    };
    // Expected bytes of a new pixel: the fill's low-order bytes come first. For example, 24-bit
    // 0x030201 gives (1, 2, 3), the top byte of 0xFF000000 is not used, 8-bit takes the lowest
    // byte, and 16-bit 0x12345 gives 0x45 then 0x23.
    const Case cases[] = {
        {24, 0xFF000000u, {0, 0, 0}},
        {24, 0x0000FFu, {255, 0, 0}},
        {24, 0x030201u, {1, 2, 3}},
        {32, 0xFF000000u, {0, 0, 0, 0}},
        {32, 0x80000001u, {1, 0, 0, 0x80}},
        {8, 0x1100u, {0}},
        {8, 0x1122u, {0x22}},
        {16, 0x12345u, {0x45, 0x23}},
        {16, 0u, {0, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.bits << " fill " << std::hex << k.fill);
        // The source is filled with 7 so its copy in the top-left corner can be told apart from
        // the fill.
        std::vector<uint8_t> src(2 * 2 * k.bits / 8, 7);
        MCImage img(src.data(), 2, 2, k.bits, false, 0, 0);
        ASSERT_TRUE(img.ResizeCanvas(3, 4, k.fill));
        const MCImageData* d = img.GetData();
        EXPECT_EQ(d->width(), 3u);
        EXPECT_EQ(d->height(), 4u);
        const size_t n = k.bits / 8;
        // Column 2 of row 0 and row 3 of column 0 both lie outside the old 2x2 picture, so both
        // must hold the fill.
        EXPECT_EQ(std::memcmp(px(d, 2, 0), k.newPixel.data(), n), 0);
        EXPECT_EQ(std::memcmp(px(d, 0, 3), k.newPixel.data(), n), 0);
        EXPECT_EQ(px(d, 1, 1)[0], 7);  // the old picture in the top-left corner
        EXPECT_EQ(img.GetDataSizeBytes(), MCImage::GetDataSize(d));
    }
    // A smaller canvas keeps the top-left part; the window is kept, the range recomputed.
    Block g = gray16({1000, 2000, 3000, 4000, 5000, 6000}, 3, 2, false, 11, 22);
    Block c(MCImage::ResizeDataCanvas(g.get(), 2, 1, 0));
    ASSERT_TRUE(c);
    EXPECT_EQ(px16(c.get(), 0, 0), 1000);
    EXPECT_EQ(px16(c.get(), 1, 0), 2000);
    // After cropping to 1000 and 2000, the range is recomputed from the kept samples while the
    // window 11/22 is kept unchanged.
    EXPECT_EQ(c->minimum(), 1000);
    EXPECT_EQ(c->maximum(), 2000);
    EXPECT_EQ(c->windowCenter(), 11);
    EXPECT_EQ(c->windowWidth(), 22);
}

TEST(Paste, WritesAtTheOffsetAndClipsToTheDestination)
{
    struct Case {
        const char* name;
        int64_t offset;
        std::vector<uint16_t> want;
    };
    // Destination 4x3 of zeros... rows: 0..3, source 2x2 {1,2 / 3,4}.
    const Case cases[] = {
        {"inside", 5, {0, 0, 0, 0, 0, 1, 2, 0, 0, 3, 4, 0}},
        {"at row 0 like the panoramic joins", 2, {0, 0, 1, 2, 0, 0, 3, 4, 0, 0, 0, 0}},
        {"past the right edge", 3, {0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 0}},
        {"past the bottom edge", 9, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 0}},
        {"past both", 11, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {"beyond the end", 400, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"above the top", -3, {0, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    Block src = gray16({1, 2, 3, 4}, 2, 2);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        MCImage dst(nullptr, 4, 3, 16, false, 0, 0);
        // Each case pastes a fresh copy of the source into a fresh destination, whose pixels are
        // expected to read as zero.
        MCImage source(MCImage::CopyData(src.get()));
        ASSERT_TRUE(dst.Paste(&source, k.offset));
        for (uint32_t i = 0; i < 12; ++i) {
            EXPECT_EQ(px16(dst.GetData(), i % 4, i / 4), k.want[i]) << i;
        }
    }
    // A source of another depth is refused rather than misread.
    MCImage dst(nullptr, 4, 3, 16, false, 0, 0);
    MCImage other(nullptr, 1, 1, 8, false, 0, 0);
    // A 16-bit destination and an 8-bit source do not match, so PasteData gives null.
    EXPECT_EQ(MCImage::PasteData(dst.GetData(), other.GetData(), 0), nullptr);
}

TEST(Quantize, ExactPaletteUpTo256ColoursInAscendingOrder)
{
    // 256 distinct colours, given in descending order.
    std::vector<uint8_t> v;
    // Colours are fed in descending red order. i * 7 wraps modulo 256, and all 256 colours stay
    // distinct because red alone differs.
    for (int i = 255; i >= 0; --i) {
        v.insert(v.end(), {uint8_t(i), uint8_t(i * 7), uint8_t(3)});
    }
    Block c = rgb24(v, 16, 16);
    Block q(MCImage::QuantizeTo8(c.get()));
    ASSERT_TRUE(q);
    EXPECT_EQ(q->kind(), uint32_t(kImageQuantized8));
    EXPECT_EQ(q->paletteCount(), 256u);
    EXPECT_EQ(q->isSigned(), 0);
    for (int n = 0; n < 256; ++n) {
        // Entries come out sorted by colour, so entry n is the colour with red n, and pixel i,
        // which had red 255 - i, gets index 255 - i.
        EXPECT_EQ(q->palette()[4 * n], n);
        EXPECT_EQ(q->palette()[4 * n + 1], uint8_t(n * 7));
        EXPECT_EQ(q->palette()[4 * n + 2], 3);
    }
    for (uint32_t i = 0; i < 256; ++i) {
        EXPECT_EQ(MCImage::GetDataBits(q.get())[i], 255 - i);
    }
    // Few colours: unused entries keep the gray ramp.
    Block few = rgb24({9, 9, 9, 1, 2, 3, 9, 9, 9, 1, 2, 3}, 2, 2);
    Block qf(MCImage::QuantizeTo8(few.get()));
    ASSERT_TRUE(qf);
    // With two colours, (1, 2, 3) sorts first and takes entry 0, and (9, 9, 9) takes entry 1.
    // Untouched entries keep the gray ramp, so entry 2 has red 2 and entry 200 has green 200.
    EXPECT_EQ(qf->palette()[0], 1);
    EXPECT_EQ(qf->palette()[4], 9);
    EXPECT_EQ(qf->palette()[4 * 2], 2);
    EXPECT_EQ(qf->palette()[4 * 200 + 1], 200);
    const uint8_t idx[] = {1, 0, 1, 0};
    EXPECT_EQ(std::memcmp(MCImage::GetDataBits(qf.get()), idx, 4), 0);
}

TEST(Quantize, MoreThan256ColoursUseTheFullestCells)
{
    // 257 colours: every entry is a multiple of 16.
    std::vector<uint8_t> v;
    // uint8_t(256) wraps, so the 257th colour is (0, 128, 4), still distinct from the first. With
    // more than 256 colours, each channel is reduced to a multiple of 16.
    for (int i = 0; i < 257; ++i)
        v.insert(v.end(), {uint8_t(i), uint8_t(i >> 1), uint8_t(i % 7)});
    Block c = rgb24(v, 257, 1);
    Block q(MCImage::QuantizeTo8(c.get()));
    ASSERT_TRUE(q);
    for (int n = 0; n < 1024; ++n) {
        if (n % 4 != 3) {
            EXPECT_EQ(q->palette()[n] % 16, 0) << n;
        }
    }

    // 300 colours in 10 cells: 246 black entries first, then the 10 cells in ascending order.
    const uint8_t cells[10][3] = {
        {0x20, 0x30, 0x40}, {0x10, 0, 0},       {0xF0, 0xF0, 0xF0}, {0x50, 0x60, 0x70}, {0, 0, 0x10},
        {0x80, 0x10, 0x20}, {0x30, 0x30, 0x30}, {0xA0, 0xB0, 0xC0}, {0x00, 0x90, 0x00}, {0xC0, 0x00, 0x50}};
    std::vector<uint8_t> many;
    for (int i = 0; i < 300; ++i) {
        const uint8_t* cell = cells[i % 10];
        const int k = i / 10;  // 30 shades within the cell
        // Shade k adds at most 15 to red and at most 1 to green, both within the low nibble of
        // cells whose low nibbles are zero. So the 300 colours are distinct yet fall into exactly
        // 10 cells.
        many.insert(many.end(), {uint8_t(cell[0] + k % 16), uint8_t(cell[1] + (k / 16)), cell[2]});
    }
    Block m = rgb24(many, 300, 1);
    Block qm(MCImage::QuantizeTo8(m.get()));
    ASSERT_TRUE(qm);
    const unsigned char* pal = qm->palette();
    for (int n = 0; n < 246; ++n) {
        ASSERT_EQ(pal[4 * n] | pal[4 * n + 1] | pal[4 * n + 2], 0) << n;
    }
    std::vector<uint32_t> sorted;
    for (auto& cell : cells)
        sorted.push_back((cell[0] >> 4) << 8 | (cell[1] >> 4) << 4 | (cell[2] >> 4));
    std::sort(sorted.begin(), sorted.end());
    for (int n = 0; n < 10; ++n) {
        const uint32_t cell = sorted[n];
        EXPECT_EQ(pal[4 * (246 + n)], 16 * (cell >> 8)) << n;
        EXPECT_EQ(pal[4 * (246 + n) + 1], 16 * ((cell >> 4) & 15)) << n;
        EXPECT_EQ(pal[4 * (246 + n) + 2], 16 * (cell & 15)) << n;
    }
    // Every pixel maps to its own cell's entry.
    for (int i = 0; i < 300; ++i) {
        const uint8_t* cell = cells[i % 10];
        const uint8_t e = MCImage::GetDataBits(qm.get())[i];
        // Every shade maps to the entry holding its cell's base colour.
        EXPECT_EQ(pal[4 * e], cell[0]) << i;
        EXPECT_EQ(pal[4 * e + 1], cell[1]) << i;
        EXPECT_EQ(pal[4 * e + 2], cell[2]) << i;
    }
}

TEST(Quantize, TiesGoToTheEarlierCellAndFarCellsToTheNearestEntry)
{
    // 300 cells: 255 cells of two pixels, then cells A < B with one pixel each compete for the
    // last entry; A (the lower cell) wins, B maps to its nearest entry.
    std::vector<uint8_t> v;
    std::vector<uint32_t> big;
    // Cell codes 0, 13, 26 and so on up to 13 * 254 = 3302 fit below 4096, so 255 cells of two
    // pixels each are collected.
    for (uint32_t c = 0; big.size() < 255; c += 13) {
        if (c >= 4096)
            break;
        big.push_back(c);
    }
    ASSERT_EQ(big.size(), 255u);
    auto colour = [](uint32_t c) {
        // Decodes a 12-bit cell code into its base colour, for example 1 into (0, 0, 16) and 2
        // into (0, 0, 32).
        return std::array<uint8_t, 3>{uint8_t(16 * (c >> 8)), uint8_t(16 * ((c >> 4) & 15)),
                                      uint8_t(16 * (c & 15))};
    };
    for (uint32_t c : big) {
        auto rgb = colour(c);
        for (int r = 0; r < 2; ++r)
            v.insert(v.end(), rgb.begin(), rgb.end());
    }
    const uint32_t A = 1, B = 2;  // cells 1 and 2 are not among the multiples of 13
    // B is appended before A, so in pixel order B comes first. A still wins the single remaining
    // entry because its cell is lower.
    for (uint32_t c : {B, A}) {
        auto rgb = colour(c);
        v.insert(v.end(), rgb.begin(), rgb.end());
    }
    Block img = rgb24(v, uint32_t(v.size() / 3), 1);
    Block q(MCImage::QuantizeTo8(img.get()));
    ASSERT_TRUE(q);
    std::set<uint32_t> entries;
    for (int n = 0; n < 256; ++n) {
        const unsigned char* e = q->palette() + 4 * n;
        // Each palette entry is turned back into its cell code, so cells can be looked up in the
        // set.
        entries.insert((e[0] / 16) << 8 | (e[1] / 16) << 4 | (e[2] / 16));
    }
    EXPECT_TRUE(entries.count(A));
    EXPECT_FALSE(entries.count(B));
    // B (0,0,32) is nearer to A (0,0,16) than to cell 0 (distance 1 both ways: A then... the first wins).
    const unsigned char* bits = MCImage::GetDataBits(q.get());
    const size_t last = v.size() / 3 - 1;
    const unsigned char* eA = q->palette() + 4 * bits[last];
    EXPECT_EQ(eA[2], 16);  // A maps onto itself
    const unsigned char* eB = q->palette() + 4 * bits[last - 1];
    EXPECT_EQ(eB[0], 0);
    EXPECT_EQ(eB[1], 0);
    EXPECT_EQ(eB[2], 16);  // cell 2 is one step from A (entry 1) and two from 0: A
}
