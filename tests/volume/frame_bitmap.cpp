// The frame picture: window bounds and levels, the five kinds of pixel data, padding, inversion,
// colour maps, and the damaged ranges and palettes that must not read or write out of bounds.

#include "volume/frame_bitmap.h"

#include "dicom/dicom_header.h"
#include "dicom/support/data_sets.h"
#include "imaging/color_maps.h"
#include "imaging/image_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Window {
    int32_t centre, width, minimum, maximum;
};

void setWindow(MCImage& image, const Window& w)
{
    MCImageData* d = image.GetData();
    d->setWindowCenter(w.centre);
    d->setWindowWidth(w.width);
    d->setMinimum(w.minimum);
    d->setMaximum(w.maximum);
}

std::unique_ptr<MCImage> gray8(const std::vector<uint8_t>& px, const Window& w)
{
    auto image = std::make_unique<MCImage>(px.data(), uint32_t(px.size()), 1u, 8, false, 0, 0);
    setWindow(*image, w);
    return image;
}

std::unique_ptr<MCImage> gray16(const std::vector<uint16_t>& px, bool isSigned, const Window& w)
{
    auto image = std::make_unique<MCImage>(px.data(), uint32_t(px.size()), 1u, 16, isSigned, 0, 0);
    setWindow(*image, w);
    return image;
}

// Gray level of pixel x of a one-row picture (asserting the three channels agree).
int grayAt(const QImage& picture, int x)
{
    const QRgb c = picture.pixel(x, 0);
    EXPECT_EQ(qRed(c), qGreen(c)) << "x " << x;
    EXPECT_EQ(qGreen(c), qBlue(c)) << "x " << x;
    return qRed(c);
}

std::vector<int> grays(const QImage& picture)
{
    std::vector<int> out;
    for (int x = 0; x < picture.width(); ++x)
        out.push_back(grayAt(picture, x));
    return out;
}

QRgb mapEntry(int map, int level)
{
    const ColorMap& m = ColorMapTable[size_t(map)];
    return qRgb(m[4u * level], m[4u * level + 1], m[4u * level + 2]);
}

}  // namespace

TEST(FrameBitmap, WindowBounds)
{
    struct Row {
        Window w;
        int64_t lower, upper;
    };
    const Row rows[] = {
        {{128, 256, 0, 255}, 1, 257},  // the 8-bit default window
        {{100, 0, 0, 255}, 101, 102},  // width 0: a threshold
        {{300, 0, 0, 255}, 254, 301},  // lower held below the maximum
        {{-50, 10, 0, 255}, -54, 1},   // upper raised above the minimum
        {{10, -20, 0, 255}, 1, 21},    // a negative width swaps the ends
        {{255, 1, 0, 256}, 255, 256},  // half 0, lower held at m1 - 1: upper one above
        {{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MAX},
         int64_t(INT32_MAX) - INT32_MAX / 2 + 1,
         int64_t(INT32_MAX) + INT32_MAX / 2 + 1},  // no 32-bit overflow
    };
    for (const Row& r : rows) {
        const FrameWindow w = GetFrameWindow(r.w.centre, r.w.width, r.w.minimum, r.w.maximum);
        EXPECT_EQ(w.lower, r.lower) << r.w.centre << "/" << r.w.width;
        EXPECT_EQ(w.upper, r.upper) << r.w.centre << "/" << r.w.width;
        EXPECT_GT(w.upper, w.lower);
    }
}

TEST(FrameBitmap, GrayLevelsThroughTheWindow)
{
    struct Row {
        const char* name;
        std::vector<uint8_t> pixels;
        Window window;
        bool invert;
        std::vector<int> levels;
    };
    const Row rows[] = {
        {"centre 128 width 256", {0, 1, 128, 255}, {128, 256, 0, 255}, false, {0, 0, 127, 253}},
        {"inverted", {0, 1, 128, 255}, {128, 256, 0, 255}, true, {255, 255, 128, 2}},
        {"width 0 thresholds", {0, 100, 101, 102, 255}, {100, 0, 0, 255}, false, {0, 0, 0, 255, 255}},
    };
    for (const Row& r : rows) {
        auto image = gray8(r.pixels, r.window);
        auto picture = CreateBitmapFromImage(nullptr, image.get(), r.invert);
        ASSERT_TRUE(picture) << r.name;
        EXPECT_EQ(picture->format(), QImage::Format_RGB32);
        EXPECT_EQ(grays(*picture), r.levels) << r.name;
    }
}

TEST(FrameBitmap, Gray16ClampsToTheRangeAndBlacksOutPadding)
{
    // Values below the minimum and above the maximum show the minimum's and maximum's levels.
    const Window window{150, 100, 100, 200};
    const FrameWindow fw = GetFrameWindow(150, 100, 100, 200);
    auto image = gray16({50, 100, 150, 200, 300, 7}, false, window);
    auto picture = CreateBitmapFromImage(nullptr, image.get(), false);
    ASSERT_TRUE(picture);
    const int atMin = FrameLevel(fw, 100), atMax = FrameLevel(fw, 200);
    EXPECT_EQ(grays(*picture), (std::vector<int>{atMin, atMin, FrameLevel(fw, 150), atMax, atMax, atMin}));

    // Inverted with a padding value: every level inverted but the padding pixels, which stay black.
    CDicomHeader header;
    header.AppendTag(kt::TagU16s(0x0028, 0x0120, "US", {150}));
    auto inverted = CreateBitmapFromImage(&header, image.get(), true);
    ASSERT_TRUE(inverted);
    EXPECT_EQ(grays(*inverted),
              (std::vector<int>{255 - atMin, 255 - atMin, 0, 255 - atMax, 255 - atMax, 255 - atMin}));

    // Signed samples are read signed.
    const Window sw{0, 200, -100, 100};
    const FrameWindow sfw = GetFrameWindow(0, 200, -100, 100);
    auto s = gray16({uint16_t(-100), uint16_t(-1000), 0, 100}, true, sw);
    auto sp = CreateBitmapFromImage(nullptr, s.get(), false);
    ASSERT_TRUE(sp);
    EXPECT_EQ(grays(*sp), (std::vector<int>{FrameLevel(sfw, -100), FrameLevel(sfw, -100), FrameLevel(sfw, 0),
                                            FrameLevel(sfw, 100)}));
}

TEST(FrameBitmap, ColourMapsAndPalettes)
{
    // Map 3 colours the levels; 12 and -1 are no built-in map and draw with the gray ramp (7).
    const Window window{128, 256, 0, 255};
    for (int map : {3, 12, -1}) {
        auto image = gray8({0, 128, 255}, window);
        image->SetColorMap(map);
        auto picture = CreateBitmapFromImage(nullptr, image.get(), false);
        ASSERT_TRUE(picture);
        const int shown = map == 3 ? 3 : 7;
        EXPECT_EQ(picture->pixel(1, 0), mapEntry(shown, 127)) << map;
        EXPECT_EQ(picture->pixel(2, 0), mapEntry(shown, 253)) << map;
    }

    // An 8-bit palette image: entries through the window, and the invert flag ignored.
    std::vector<uint8_t> px = {0, 1, 2};
    auto pal = gray8(px, window);
    unsigned char* p = pal->GetData()->palette();
    std::memset(p, 0, 1024);
    const uint8_t entries[3][3] = {{255, 0, 0}, {0, 128, 0}, {10, 20, 255}};
    for (int i = 0; i < 3; ++i)
        std::memcpy(p + 4 * i, entries[i], 3);
    ASSERT_TRUE(pal->IsPaletteColor());
    auto a = CreateBitmapFromImage(nullptr, pal.get(), false);
    auto b = CreateBitmapFromImage(nullptr, pal.get(), true);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
    EXPECT_EQ(a->pixel(0, 0), qRgb(253, 0, 0));
    EXPECT_EQ(a->pixel(1, 0), qRgb(0, 127, 0));

    // 24- and 32-bit data: each channel through the window, inverted on request; the fourth byte of
    // 32-bit data plays no part.
    const uint8_t rgb[] = {255, 128, 0};
    MCImage im24(rgb, 1, 1, 24, false, 128, 256);
    const uint8_t rgba[] = {255, 128, 0, 99};
    MCImage im32(rgba, 1, 1, 32, false, 128, 256);
    for (MCImage* im : {&im24, &im32}) {
        setWindow(*im, window);
        auto plain = CreateBitmapFromImage(nullptr, im, false);
        auto neg = CreateBitmapFromImage(nullptr, im, true);
        ASSERT_TRUE(plain && neg);
        EXPECT_EQ(plain->pixel(0, 0), qRgb(253, 127, 0));
        EXPECT_EQ(neg->pixel(0, 0), qRgb(2, 128, 255));
    }
}

TEST(FrameBitmap, Palette16IndexPastTheEndTakesTheLastEntry)
{
    const uint8_t red[] = {255, 0}, green[] = {0, 255}, blue[] = {0, 0};
    const uint16_t px[] = {0, 1, 2, 65535};
    MCImage image(px, 4, 1, 2, red, green, blue);
    ASSERT_TRUE(image.IsPaletteColor());
    const FrameWindow w = GetFrameWindow(128, 256, 0, 0);
    const int full = FrameLevel(w, 255), zero = FrameLevel(w, 0);
    auto picture = CreateBitmapFromImage(nullptr, &image, true);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pixel(0, 0), qRgb(full, zero, zero));
    EXPECT_EQ(picture->pixel(1, 0), qRgb(zero, full, zero));
    EXPECT_EQ(picture->pixel(2, 0), qRgb(zero, full, zero));
    EXPECT_EQ(picture->pixel(3, 0), qRgb(zero, full, zero));

    // A palette-colour block without a palette draws black.
    MCImageData* d = MCImage::CreateData16(3, 1, 7);
    ASSERT_NE(d, nullptr);
    d->setKind(kImagePalette16);
    d->setPaletteCount(0);
    MCImage empty(d);
    ASSERT_TRUE(empty.IsPaletteColor());
    auto black = CreateBitmapFromImage(nullptr, &empty, false);
    ASSERT_TRUE(black);
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(black->pixel(x, 0), qRgb(0, 0, 0));
}

TEST(FrameBitmap, DamagedRangesStayInsideTheTable)
{
    // Minimum above the maximum: one entry, every pixel at the minimum's level.
    {
        auto image = gray16({0, 500, 65535}, false, {300, 200, 400, 100});
        const FrameWindow w = GetFrameWindow(300, 200, 400, 100);
        auto picture = CreateBitmapFromImage(nullptr, image.get(), false);
        ASSERT_TRUE(picture);
        const int l = FrameLevel(w, 400);
        EXPECT_EQ(grays(*picture), (std::vector<int>{l, l, l}));
    }
    // A range far wider than 16-bit samples reach: the table is sized from the reachable part, and
    // every level is the one of the value itself.
    for (bool isSigned : {false, true}) {
        auto image = gray16({0, 1000, 40000, 65535}, isSigned, {0, 2000, INT32_MIN, INT32_MAX});
        const FrameWindow w = GetFrameWindow(0, 2000, INT32_MIN, INT32_MAX);
        auto picture = CreateBitmapFromImage(nullptr, image.get(), false);
        ASSERT_TRUE(picture);
        std::vector<int> want;
        for (uint16_t v : {0, 1000, 40000, 65535})
            want.push_back(FrameLevel(w, isSigned ? int64_t(int16_t(v)) : int64_t(v)));
        EXPECT_EQ(grays(*picture), want) << isSigned;
    }
    // A range entirely beyond what an unsigned sample holds: every pixel shows the minimum's level.
    {
        auto image = gray16({0, 65535}, false, {70000, 100, 70000, 80000});
        const FrameWindow w = GetFrameWindow(70000, 100, 70000, 80000);
        auto picture = CreateBitmapFromImage(nullptr, image.get(), false);
        ASSERT_TRUE(picture);
        const int l = FrameLevel(w, 70000);
        EXPECT_EQ(grays(*picture), (std::vector<int>{l, l}));
    }
    // Padding values outside the table write nothing (4-byte SL value, a value below the minimum).
    for (const char* vr : {"SL", "SS"}) {
        CDicomHeader header;
        if (std::string(vr) == "SL")
            header.AppendTag(kt::Tag(0x0028, 0x0120, "SL", std::string("\x70\x11\x01\x00", 4)));
        else
            header.AppendTag(kt::TagU16s(0x0028, 0x0120, "SS", {uint16_t(-5)}));
        int pad = 0;
        ASSERT_TRUE(header.GetPixelPaddingValue(pad)) << vr;
        auto image = gray16({0, 100, 200}, false, {100, 200, 0, 200});
        auto with = CreateBitmapFromImage(&header, image.get(), false);
        auto without = CreateBitmapFromImage(nullptr, image.get(), false);
        ASSERT_TRUE(with && without);
        EXPECT_EQ(*with, *without) << vr;
    }
}

TEST(FrameBitmap, NoPictureWithoutPixels)
{
    EXPECT_FALSE(CreateBitmapFromImage(nullptr, nullptr, false));
    MCImage none(static_cast<MCImageData*>(nullptr));
    EXPECT_FALSE(CreateBitmapFromImage(nullptr, &none, false));
    MCImageData* d = MCImage::CreateData8(1, 1);
    ASSERT_NE(d, nullptr);
    d->setWidth(0);
    MCImage zero(d);
    EXPECT_FALSE(CreateBitmapFromImage(nullptr, &zero, false));

    // A whole frame: size kept, every pixel opaque.
    std::vector<uint16_t> px(64 * 48);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = uint16_t(i);
    MCImage image(px.data(), 64, 48, 16, false, 1500, 3000);
    auto picture = CreateBitmapFromImage(nullptr, &image, false, false);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), QSize(64, 48));
    EXPECT_EQ(qAlpha(picture->pixel(63, 47)), 255);
}
