// The image block: packed header, construction rules, queries, sizes.

#include "imaging/image_buffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Builds a 16-bit image through the constructor that takes pixels, size, depth, sign and a window;
// centre and width of 0 leave the window for the constructor to choose.
std::unique_ptr<MCImage> image16(const std::vector<uint16_t>& px, uint32_t w, uint32_t h,
                                 bool isSigned = false, int32_t c = 0, int32_t ww = 0)
{
    return std::make_unique<MCImage>(px.data(), w, h, 16, isSigned, c, ww);
}

// Reads through memcpy because fields such as those at 18 and 22 are not 4-byte aligned, so a
// direct uint32_t pointer read could be misaligned; the value is in native byte order.
uint32_t u32At(const MCImageData* d, size_t off)
{
    uint32_t v;
    std::memcpy(&v, d->header + off, 4);
    return v;
}

}  // namespace

// The header is packed with no padding, so 4-byte fields start at odd offsets and the aspect
// double at 42; pixels begin at 50, and the two flags set to 1 land in bytes 9 and 10.
TEST(ImageBlock, HeaderFieldsSitAtTheirPackedOffsets)
{
    MCImageData* d = MCImage::CreateData16(3, 2, 0);
    ASSERT_NE(d, nullptr);
    d->setMonochrome1(1);
    d->setSigned(1);
    d->setWindowCenter(-40);
    d->setWindowWidth(400);
    d->setMinimum(-7);
    d->setMaximum(900);
    d->setPixelAspect(1.25);
    EXPECT_EQ(u32At(d, 0), 3u);
    EXPECT_EQ(u32At(d, 4), 2u);
    EXPECT_EQ(d->header[8], 16);
    EXPECT_EQ(d->header[9], 1);
    EXPECT_EQ(d->header[10], 1);
    EXPECT_EQ(d->header[11], 0);
    EXPECT_EQ(u32At(d, 12), uint32_t(kImageGray16));
    EXPECT_EQ(d->header[16] | d->header[17], 0);
    // Pixel data size: 3 by 2 samples of 2 bytes is 12.
    EXPECT_EQ(u32At(d, 18), 12u);
    EXPECT_EQ(int32_t(u32At(d, 22)), -40);
    EXPECT_EQ(int32_t(u32At(d, 26)), 400);
    EXPECT_EQ(int32_t(u32At(d, 30)), -7);
    EXPECT_EQ(int32_t(u32At(d, 34)), 900);
    EXPECT_EQ(u32At(d, 38), 0u);
    double aspect;
    std::memcpy(&aspect, d->header + 42, 8);
    EXPECT_EQ(aspect, 1.25);
    // Gray 16-bit data carries no palette, so the pixels start right after the 50-byte header and
    // the block is 50 + 12 bytes.
    EXPECT_EQ(MCImage::GetPixelOffset(d), 50u);
    EXPECT_EQ(MCImage::GetDataSize(d), 50u + 12u);
    MCImage::FreeData(d);
}

// Null pixels give zero samples at every depth, a 128/256 window and a 0..255 range; only 8 bits
// adds a 256-entry, 4-byte palette, moving the pixels to 50 + 1024.
TEST(ImageConstruction, NullPixelsGiveZeroPixelsAndTheDepthsHeader)
{
    struct Case {
        int bits;
        uint32_t kind;
        int32_t c, w, mn, mx;
        size_t offset;
    };
    const Case cases[] = {
        {8, kImageGray8, 128, 256, 0, 255, 50 + 1024},
        {16, kImageGray16, 128, 256, 0, 255, 50},  // unsigned zeros: range widened to 0..255
        {24, kImageRgb24, 128, 256, 0, 255, 50},
        {32, kImageRgb32, 128, 256, 0, 255, 50},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.bits);
        MCImage img(nullptr, 5, 3, k.bits, false, 0, 0);
        const MCImageData* d = img.GetData();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->kind(), k.kind);
        EXPECT_EQ(d->windowCenter(), k.c);
        EXPECT_EQ(d->windowWidth(), k.w);
        EXPECT_EQ(d->minimum(), k.mn);
        EXPECT_EQ(d->maximum(), k.mx);
        // 5 by 3 is 15 samples, so the pixel bytes are 15, 30, 45 and 60 for 8, 16, 24 and 32
        // bits.
        EXPECT_EQ(d->pixelDataSize(), 15u * k.bits / 8);
        EXPECT_EQ(MCImage::GetPixelOffset(d), k.offset);
        EXPECT_EQ(img.GetDataSizeBytes(), k.offset + 15u * k.bits / 8);
        EXPECT_EQ(img.GetBits(), d->header + k.offset);
        // 7 is the colour map index the pixel constructor assigns when none is set.
        EXPECT_EQ(img.GetColorMap(), 7);
        EXPECT_EQ(d->pixelAspect(), 0.0);
        for (uint32_t i = 0; i < d->pixelDataSize(); ++i) {
            ASSERT_EQ(img.GetBits()[i], 0) << i;
        }
        if (k.bits == 8) {
            EXPECT_EQ(d->paletteCount(), 256u);
            for (int i = 0; i < 256; ++i) {
                // The 8-bit palette is the identity gray ramp: R = G = B = index and a zero fourth
                // byte.
                ASSERT_EQ(d->palette()[4 * i], i);
                ASSERT_EQ(d->palette()[4 * i + 1], i);
                ASSERT_EQ(d->palette()[4 * i + 2], i);
                ASSERT_EQ(d->palette()[4 * i + 3], 0);
            }
        }
    }
}

// An unsigned range whose maximum is at most 255 widens to 0..255, otherwise the samples' own
// minimum and maximum are used. Every default window below fits width = max - min + 1 and centre =
// (min + max)/2 + 1: 1000..3000 gives 2001 and 2001, -20..-10 gives 11 and -14, and 0..65535 gives
// 65536 and 32768.
TEST(ImageConstruction, SixteenBitRangeAndDefaultWindow)
{
    struct Case {
        const char* name;
        std::vector<uint16_t> px;
        bool isSigned;
        int32_t mn, mx, centre, width;
    };
    // uint16_t(-1000) stores the two's-complement bit pattern, which the signed flag reads back as
    // -1000.
    const Case cases[] = {
        {"largest 200 widens to 0..255", {10, 200, 50, 60}, false, 0, 255, 128, 256},
        {"largest exactly 255 starts at 0", {100, 255, 180, 120}, false, 0, 255, 128, 256},
        {"1000..3000", {1000, 3000, 2000, 1500}, false, 1000, 3000, 2001, 2001},
        {"signed", {uint16_t(-1000), 3000, 0, 5}, true, -1000, 3000, 1001, 4001},
        {"signed all negative",
         {uint16_t(-20), uint16_t(-10), uint16_t(-15), uint16_t(-11)},
         true,
         -20,
         -10,
         -14,
         11},
        {"unsigned full range", {0, 65535, 1, 2}, false, 0, 65535, 32768, 65536},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto img = image16(k.px, 2, 2, k.isSigned);
        const MCImageData* d = img->GetData();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->minimum(), k.mn);
        EXPECT_EQ(d->maximum(), k.mx);
        EXPECT_EQ(d->windowCenter(), k.centre);
        EXPECT_EQ(d->windowWidth(), k.width);
        EXPECT_EQ(d->isSigned(), k.isSigned ? 1 : 0);
    }
    // A given window is kept.
    auto img = image16({1000, 3000, 2000, 1500}, 2, 2, false, 40, 400);
    // A window passed in with nonzero values is kept instead of being derived from the range.
    EXPECT_EQ(img->GetData()->windowCenter(), 40);
    EXPECT_EQ(img->GetData()->windowWidth(), 400);
}

// With no samples, unsigned falls back to 0..255 while signed gets 0..0, whose window by the same
// rule is width 1, centre 1.
TEST(ImageConstruction, SixteenBitImageWithoutPixelsHasASaneRange)
{
    // No samples at all: unsigned gets 0..255, signed 0..0 (never an inverted range).
    MCImage u(nullptr, 0, 0, 16, false, 0, 0);
    ASSERT_NE(u.GetData(), nullptr);
    EXPECT_EQ(u.GetData()->minimum(), 0);
    EXPECT_EQ(u.GetData()->maximum(), 255);
    EXPECT_EQ(u.GetData()->windowWidth(), 256);

    MCImage s(nullptr, 0, 7, 16, true, 0, 0);
    ASSERT_NE(s.GetData(), nullptr);
    EXPECT_EQ(s.GetData()->minimum(), 0);
    EXPECT_EQ(s.GetData()->maximum(), 0);
    EXPECT_EQ(s.GetData()->windowWidth(), 1);
    EXPECT_EQ(s.GetData()->windowCenter(), 1);

    // Null pixels are zero samples: signed 0..0 as well.
    MCImage z(nullptr, 4, 4, 16, true, 0, 0);
    EXPECT_EQ(z.GetData()->minimum(), 0);
    EXPECT_EQ(z.GetData()->maximum(), 0);
}

// n colours become n 4-byte palette entries, 16384 bytes between the header and the 12 bytes of
// six samples. The window is the fixed 128/256 and the range stays 0..0.
TEST(ImageConstruction, PaletteImageCarriesItsPaletteBeforeThePixels)
{
    const uint32_t n = 4096;
    std::vector<uint8_t> r(n), g(n), b(n);
    for (uint32_t i = 0; i < n; ++i) {
        r[i] = uint8_t(i);
        g[i] = uint8_t(i >> 4);
        b[i] = uint8_t(255 - (i & 255));
    }
    std::vector<uint16_t> px = {0, 1, 4095, 77, 5, 6};
    MCImage img(px.data(), 3, 2, n, r.data(), g.data(), b.data());
    const MCImageData* d = img.GetData();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->kind(), uint32_t(kImagePalette16));
    EXPECT_EQ(d->paletteCount(), n);
    EXPECT_EQ(d->windowCenter(), 128);
    EXPECT_EQ(d->windowWidth(), 256);
    EXPECT_EQ(d->minimum(), 0);
    EXPECT_EQ(d->maximum(), 0);
    EXPECT_EQ(d->isSigned(), 0);
    EXPECT_EQ(img.GetDataSizeBytes(), 50u + 16384u + 12u);
    EXPECT_EQ(img.GetBits(), d->header + 50 + 16384);
    EXPECT_EQ(std::memcmp(img.GetBits(), px.data(), 12), 0);
    // Entry 4095 stores its R, G and B bytes in that order and a zero fourth byte.
    EXPECT_EQ(d->palette()[4 * 4095], uint8_t(4095));
    EXPECT_EQ(d->palette()[4 * 4095 + 1], uint8_t(4095 >> 4));
    EXPECT_EQ(d->palette()[4 * 4095 + 2], uint8_t(255 - 255));
    EXPECT_EQ(d->palette()[4 * 4095 + 3], 0);
    EXPECT_TRUE(img.IsPaletteColor());
    EXPECT_TRUE(MCImage::IsColorData(d));
    // Palette and colour by kind, yet HasColorPalette is false; in these tests only the 8-bit
    // image with an unequal entry reports it.
    EXPECT_FALSE(MCImage::HasColorPalette(d));

    // Without a palette it is a gray image with the unsigned range rule.
    std::vector<uint16_t> gray = {1000, 3000};
    // A colour count of 0 with null channels builds gray 16-bit data, with the unsigned range and
    // window rule: 1000..3000 gives centre 2001.
    MCImage plain(gray.data(), 2, 1, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(plain.GetData()->kind(), uint32_t(kImageGray16));
    EXPECT_EQ(plain.GetData()->minimum(), 1000);
    EXPECT_EQ(plain.GetData()->windowCenter(), 2001);
    EXPECT_FALSE(plain.IsPaletteColor());
}

TEST(ImageQueries, PaletteAndColourTestsByDepthKindAndPalette)
{
    MCImage gray8(nullptr, 2, 2, 8, false, 0, 0);
    MCImage colour8(nullptr, 2, 2, 8, false, 0, 0);
    // One green byte differing from red and blue makes the whole 8-bit palette count as colour.
    colour8.GetData()->palette()[4 * 200 + 1] = 3;  // one entry with unequal R, G, B
    MCImage rgb(nullptr, 2, 2, 24, false, 0, 0);
    MCImage rgba(nullptr, 2, 2, 32, false, 0, 0);
    MCImage gray16(nullptr, 2, 2, 16, false, 0, 0);
    MCImage quant16(nullptr, 2, 2, 16, false, 0, 0);
    // Only the kind changes, and that alone turns the 16-bit data into palette and colour data.
    quant16.GetData()->setKind(kImageQuantized8);

    struct Case {
        const char* name;
        const MCImage* img;
        bool palette, colour, colourPalette;
    };
    const Case cases[] = {
        {"8-bit gray ramp", &gray8, false, false, false},
        {"8-bit one coloured entry", &colour8, true, true, true},
        {"24-bit", &rgb, false, true, false},
        {"32-bit", &rgba, false, true, false},
        {"16-bit gray", &gray16, false, false, false},
        {"16-bit kind 1", &quant16, true, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(k.img->IsPaletteColor(), k.palette);
        EXPECT_EQ(MCImage::IsPaletteData(k.img->GetData()), k.palette);
        EXPECT_EQ(MCImage::IsColorData(k.img->GetData()), k.colour);
        EXPECT_EQ(MCImage::HasColorPalette(k.img->GetData()), k.colourPalette);
    }
    // A gray ramp other than the identity is still gray data.
    MCImage inverted(nullptr, 1, 1, 8, false, 0, 0);
    for (int i = 0; i < 256; ++i) {
        std::memset(inverted.GetData()->palette() + 4 * i, 255 - i, 3);
    }
    EXPECT_FALSE(inverted.IsPaletteColor());
}

TEST(ImageQueries, AnImageWithoutDataAnswersNothing)
{
    // The cast selects the constructor that adopts a data block, here with no block at all.
    MCImage empty(static_cast<MCImageData*>(nullptr));
    EXPECT_EQ(empty.GetBits(), nullptr);
    EXPECT_EQ(empty.GetWidth(), 0u);
    EXPECT_EQ(empty.GetHeight(), 0u);
    EXPECT_FALSE(empty.IsPaletteColor());
    EXPECT_EQ(empty.GetDataSizeBytes(), 0u);
    EXPECT_EQ(empty.ConvertTo24(), 0u);
    EXPECT_FALSE(empty.Resize(4, 4, 0));
    EXPECT_FALSE(empty.ResizeCanvas(4, 4, 0));
    EXPECT_EQ(MCImage::GetDataBits(nullptr), nullptr);
    EXPECT_EQ(MCImage::GetDataSize(nullptr), 0u);
    EXPECT_EQ(MCImage::CopyData(nullptr), nullptr);

    // Copying an image with no data yields another with no data and size 0.
    MCImage copy(empty);
    EXPECT_EQ(copy.GetData(), nullptr);
    EXPECT_EQ(copy.GetDataSizeBytes(), 0u);
}

TEST(ImageConstruction, CopyIsAByteCopyWithTheColourMapIndex)
{
    std::vector<uint16_t> px = {1, 2, 3, 4, 5, 6};
    MCImage src(px.data(), 3, 2, 16, false, 0, 0);
    src.SetColorMap(-1);
    MCImage copy(src);
    EXPECT_EQ(copy.GetColorMap(), -1);
    // The copy owns its own block, byte for byte the same as the source's.
    ASSERT_NE(copy.GetData(), src.GetData());
    ASSERT_EQ(copy.GetDataSizeBytes(), src.GetDataSizeBytes());
    EXPECT_EQ(std::memcmp(copy.GetData(), src.GetData(), src.GetDataSizeBytes()), 0);

    uint32_t size = 99;
    // The size is written through the pointer, so the 99 placed there beforehand must be replaced.
    MCImageData* raw = MCImage::CopyDataSized(src.GetData(), &size);
    EXPECT_EQ(size, src.GetDataSizeBytes());
    MCImage adopted(raw);
    EXPECT_EQ(adopted.GetDataSizeBytes(), size);
    // The index lives in the MCImage, not in the block: adopting the copied block gives the
    // default 7, not the source's -1.
    EXPECT_EQ(adopted.GetColorMap(), 7);
}

TEST(ImageCreate, BlankImagesByDepth)
{
    // Depths other than 8, 16, 24 and 32 are refused; 12 and 1 give null.
    EXPECT_EQ(MCImage::Create(4, 4, 12, 0), nullptr);
    EXPECT_EQ(MCImage::Create(4, 4, 1, 0), nullptr);

    // Only the low 16 bits of the fill land in each sample: 0x12345 writes 0x2345. Unlike the
    // constructor, Create leaves the 16-bit window and range all zero.
    std::unique_ptr<MCImage> img16(MCImage::Create(3, 3, 16, 0x12345));
    ASSERT_NE(img16, nullptr);
    const MCImageData* d = img16->GetData();
    EXPECT_EQ(d->kind(), uint32_t(kImageGray16));
    EXPECT_EQ(d->windowCenter(), 0);
    EXPECT_EQ(d->windowWidth(), 0);
    EXPECT_EQ(d->minimum(), 0);
    EXPECT_EQ(d->maximum(), 0);
    EXPECT_EQ(d->paletteCount(), 0u);
    for (int i = 0; i < 9; ++i) {
        uint16_t v;
        std::memcpy(&v, img16->GetBits() + 2 * i, 2);
        EXPECT_EQ(v, 0x2345);
    }
    for (int bits : {8, 24, 32}) {
        std::unique_ptr<MCImage> img(MCImage::Create(2, 5, bits, 0xFFFFFF));
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(img->GetData()->windowCenter(), 128);
        EXPECT_EQ(img->GetData()->windowWidth(), 256);
        EXPECT_EQ(img->GetData()->maximum(), 255);
        // At 8, 24 and 32 bits the fill is ignored and the first byte stays 0.
        EXPECT_EQ(img->GetBits()[0], 0);  // the fill only applies to 16 bits
        EXPECT_EQ(img->GetWidth(), 2u);
        EXPECT_EQ(img->GetHeight(), 5u);
    }
}

// Refusal happens both in Create and in the constructor, which then holds no data and reports size
// 0.
TEST(ImageCreate, BlocksBeyondFourGibibytesAreRefusedNotWrapped)
{
    // Each of these wraps to a small size in 32-bit arithmetic.
    struct Case {
        uint32_t w, h;
        int bits;
    };
    const Case cases[] = {
        {65536, 65536, 8},     // 4 GiB of pixels + header
        {65536, 32768, 32},    // 8 GiB: 32-bit product is 0
        {0x80000000u, 2, 16},  // pixel count wraps
        {0xFFFFFFFFu, 0xFFFFFFFFu, 24},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.w << "x" << k.h << "x" << k.bits);
        EXPECT_EQ(MCImage::Create(k.w, k.h, k.bits, 0), nullptr);
        MCImage img(nullptr, k.w, k.h, k.bits, false, 0, 0);
        EXPECT_EQ(img.GetData(), nullptr);
        EXPECT_EQ(img.GetDataSizeBytes(), 0u);
    }
    std::vector<uint8_t> r(1), g(1), b(1);
    // With this constructor the fourth argument is the colour count; 65536 by 32768 samples of 2
    // bytes is 4 GiB.
    MCImage pal(nullptr, 65536, 32768, 1, r.data(), g.data(), b.data());
    EXPECT_EQ(pal.GetData(), nullptr);
}

// The minimum and maximum are preset inverted to 12345 and -12345, so each expectation shows that
// RecalcMinMax overwrote both.
TEST(ImageMinMax, RecalcMinMaxRules)
{
    struct Case {
        const char* name;
        int bits;
        bool isSigned;
        uint32_t paletteCount;
        std::vector<uint16_t> px;
        int32_t mn, mx;
    };
    const Case cases[] = {
        {"unsigned", 16, false, 0, {1000, 3000, 2000, 1001}, 1000, 3000},
        {"unsigned below 255", 16, false, 0, {7, 9, 200, 100}, 0, 255},
        {"unsigned max 255", 16, false, 0, {100, 255, 101, 102}, 0, 255},
        {"signed", 16, true, 0, {uint16_t(-5), 7, 3, 0}, -5, 7},
        {"signed small", 16, true, 0, {1, 2, 3, 4}, 1, 4},
        {"16-bit palette", 16, false, 3, {0, 1, 2, 2}, 0, 255},
        {"8-bit", 8, false, 0, {}, 0, 255},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        MCImageData* d = nullptr;
        if (k.bits == 8) {
            d = MCImage::CreateData8(2, 2);
        } else {
            d = MCImage::CreateData16(2, 2, 0);
        }
        ASSERT_NE(d, nullptr);
        // The palette image's block is taken with DetachData so tmp's destructor does not free it;
        // FreeData at the end of the loop releases it.
        if (k.paletteCount) {
            MCImage::FreeData(d);
            std::vector<uint8_t> c(k.paletteCount, 1);
            MCImage tmp(k.px.data(), 2, 2, k.paletteCount, c.data(), c.data(), c.data());
            d = tmp.DetachData();
        } else if (k.bits == 16) {
            // 8 bytes is four 2-byte samples for the 2 by 2 block.
            std::memcpy(MCImage::GetDataBits(d), k.px.data(), 8);
            d->setSigned(k.isSigned);
        }
        d->setMinimum(12345);
        d->setMaximum(-12345);
        MCImage::RecalcMinMax(d);
        EXPECT_EQ(d->minimum(), k.mn);
        EXPECT_EQ(d->maximum(), k.mx);
        MCImage::FreeData(d);
    }
}
