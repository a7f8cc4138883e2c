// The picture of panoramic and paraxial images: its own window rule, which data it inverts, the
// colour map, the upside-down mirror and the damaged palettes that must stay in bounds.

#include "volume/curve_bitmap.h"

#include "imaging/color_maps.h"
#include "imaging/image_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// The four values go into the image data through setWindow and, in the same order, into
// GetCurveWindow.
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

// Builds an image from raw samples, then sets its window, since the constructor takes none. Up to
// 16 bits, each element is one sample; above that, bits/8 elements make one, so the 24-bit bytes
// {0,128,255} give one pixel. Width is samples over height: four samples at height 2 give 2x2.
template <class T>
std::unique_ptr<MCImage> image(const std::vector<T>& px, int bits, const Window& w, uint32_t height = 1)
{
    const uint32_t samples = uint32_t(px.size()) / uint32_t(bits <= 16 ? 1 : bits / 8);
    auto out = std::make_unique<MCImage>(px.data(), samples / height, height, bits, false, 0, 0);
    setWindow(*out, w);
    return out;
}

// Reads the picture row by row and keeps the red channel, failing the test wherever a pixel's
// three channels differ, so a gray result that picked up colour is caught.
std::vector<int> grays(const QImage& picture)
{
    std::vector<int> out;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb c = picture.pixel(x, y);
            EXPECT_EQ(qRed(c), qGreen(c));
            EXPECT_EQ(qGreen(c), qBlue(c));
            out.push_back(qRed(c));
        }
    return out;
}

TEST(CurveBitmap, WindowBounds)
{
    struct Row {
        Window w;
        int64_t lower, upper;
    };
    // For centre 100 and width 10 the bounds are 96 and 105; the last row's upper bound is above
    // INT32_MAX, so the results must be worked out in 64 bits to match.
    const Row rows[] = {
        {{100, 1, 0, 4095}, 100, 101},  // width 1: the upper bound is the centre + 0, then one more
        {{128, 256, 0, 255}, 1, 256},   // the frame rule gives 257 here
        {{100, 10, 0, 4095}, 96, 105},
        {{300, 0, 0, 255}, 254, 301},  // lower held below the maximum
        {{-50, 10, 0, 255}, -54, 1},   // upper raised above the minimum
        {{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MAX},
         int64_t(INT32_MAX) - INT32_MAX / 2 + 1,
         int64_t(INT32_MAX) + INT32_MAX / 2},  // no 32-bit overflow
    };
    for (const Row& r : rows) {
        const CurveWindow w = GetCurveWindow(r.w.centre, r.w.width, r.w.minimum, r.w.maximum);
        EXPECT_EQ(w.lower, r.lower) << r.w.centre << "/" << r.w.width;
        EXPECT_EQ(w.upper, r.upper) << r.w.centre << "/" << r.w.width;
    }
    EXPECT_EQ(CurveLevel({5, 5}, 300), 255);  // equal bounds: the value itself, held in 0..255
    EXPECT_EQ(CurveLevel({5, 5}, 7), 7);
}

TEST(CurveBitmap, LevelsAndInversionByKindOfData)
{
    struct Row {
        const char* name;
        std::unique_ptr<MCImage> image;
        bool invert;
        std::vector<int> levels;
    };
    std::vector<Row> rows;
    const std::vector<uint16_t> p16 = {0, 99, 100, 101, 102, 4095};
    // With bounds 100 and 101, samples up to 100 give 0 and samples from 101 give 255; inversion
    // swaps the two levels.
    rows.push_back({"16-bit width 1", image(p16, 16, {100, 1, 0, 4095}), false, {0, 0, 0, 255, 255, 255}});
    rows.push_back({"16-bit inverted", image(p16, 16, {100, 1, 0, 4095}), true, {255, 255, 255, 0, 0, 0}});
    const std::vector<uint8_t> p8 = {0, 1, 128, 255};
    // With bounds 1 and 256, sample 128 gives 127 and 255 gives 254, and 0 lies below the lower
    // bound; the invert flag changes nothing for 8-bit data.
    rows.push_back({"8-bit", image(p8, 8, {128, 256, 0, 255}), false, {0, 0, 127, 254}});
    rows.push_back({"8-bit never inverted", image(p8, 8, {128, 256, 0, 255}), true, {0, 0, 127, 254}});
    // A sample outside min..max takes the level of the range's end.
    rows.push_back({"16-bit clamped to the range",
                    image(std::vector<uint16_t>{5, 60000}, 16, {100, 100, 50, 150}),
                    false,
                    {0, 255}});
    for (Row& r : rows) {
        // The last argument is the upside-down flag, off here; every row expects an RGB32 picture,
        // gray levels included.
        auto picture = CreateCurveBitmap(r.image.get(), r.invert, false);
        ASSERT_TRUE(picture) << r.name;
        EXPECT_EQ(picture->format(), QImage::Format_RGB32);
        EXPECT_EQ(grays(*picture), r.levels) << r.name;
    }
}

// The one 24-bit pixel has channels 0, 128 and 255; each goes through the same window to 0, 127
// and 254, and inversion gives 255 minus each level.
TEST(CurveBitmap, RgbIsInvertedChannelByChannel)
{
    const std::vector<uint8_t> rgb = {0, 128, 255};
    auto img = image(rgb, 24, {128, 256, 0, 255});
    auto plain = CreateCurveBitmap(img.get(), false, false);
    auto inverted = CreateCurveBitmap(img.get(), true, false);
    ASSERT_TRUE(plain && inverted);
    EXPECT_EQ(plain->pixel(0, 0), qRgb(0, 127, 254));
    EXPECT_EQ(inverted->pixel(0, 0), qRgb(255, 128, 1));
}

TEST(CurveBitmap, ColourMapOfGrayData)
{
    const std::vector<uint8_t> p8 = {128};
    auto img = image(p8, 8, {128, 256, 0, 255});
    const ColorMap& hot = ColorMapTable[3];
    img->SetColorMap(3);
    auto picture = CreateCurveBitmap(img.get(), false, false);
    ASSERT_TRUE(picture);
    // Sample 128 gives level 127, and the map holds four bytes per level, so its colour starts at
    // entry 4 × 127.
    EXPECT_EQ(picture->pixel(0, 0), qRgb(hot[4 * 127], hot[4 * 127 + 1], hot[4 * 127 + 2]));
    for (int index : {-1, 12, 99}) {  // no such map: the gray ramp
        img->SetColorMap(index);
        picture = CreateCurveBitmap(img.get(), false, false);
        ASSERT_TRUE(picture);
        EXPECT_EQ(grays(*picture), std::vector<int>{127}) << index;
    }
}

TEST(CurveBitmap, PaletteIndexPastTheEndTakesTheLastEntry)
{
    // Samples are indices into a two-entry palette, and 40000 lies past its end. Each entry's
    // channels still go through the window, so (10,20,30) becomes (9,19,29) and (200,100,50)
    // becomes (199,99,49), the same shift of one the 8-bit rows show.
    const std::vector<uint16_t> px = {0, 1, 40000};
    const uint8_t red[2] = {10, 200}, green[2] = {20, 100}, blue[2] = {30, 50};
    MCImage img(px.data(), 3, 1, 2, red, green, blue);
    ASSERT_TRUE(img.IsPaletteColor());
    setWindow(img, {128, 256, 0, 255});
    auto picture = CreateCurveBitmap(&img, true, false);  // palette data is never inverted
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pixel(0, 0), qRgb(9, 19, 29));
    EXPECT_EQ(picture->pixel(1, 0), qRgb(199, 99, 49));
    EXPECT_EQ(picture->pixel(2, 0), picture->pixel(1, 0));
}

TEST(CurveBitmap, UpsideDownMirrorsThePictureOnly)
{
    const std::vector<uint16_t> px = {0, 0, 4095, 4095};
    auto img = image(px, 16, {100, 1, 0, 4095}, 2);
    // Keeps the four 16-bit samples, eight bytes, so the memcmp below shows that flipping writes
    // only into the picture and leaves the source buffer as it was.
    std::vector<unsigned char> before(img->GetBits(), img->GetBits() + 8);
    auto upright = CreateCurveBitmap(img.get(), false, false);
    auto flipped = CreateCurveBitmap(img.get(), false, true);
    ASSERT_TRUE(upright && flipped);
    EXPECT_EQ(grays(*upright), (std::vector<int>{0, 0, 255, 255}));
    EXPECT_EQ(grays(*flipped), (std::vector<int>{255, 255, 0, 0}));
    EXPECT_EQ(std::memcmp(before.data(), img->GetBits(), 8), 0);
    // Every kind of data is mirrored the same way.
    auto gray8 = image(std::vector<uint8_t>{0, 255}, 8, {128, 256, 0, 255}, 2);
    // Height 2 gives one column of two rows, so levels 0 and 254 come back bottom row first.
    EXPECT_EQ(grays(*CreateCurveBitmap(gray8.get(), false, true)), (std::vector<int>{254, 0}));
    auto rgb = image(std::vector<uint8_t>{0, 0, 0, 255, 255, 255}, 24, {128, 256, 0, 255}, 2);
    EXPECT_EQ(grays(*CreateCurveBitmap(rgb.get(), false, true)), (std::vector<int>{254, 0}));
}

TEST(CurveBitmap, NothingToDraw)
{
    // Both a null image and an image whose data is null give no picture.
    EXPECT_FALSE(CreateCurveBitmap(nullptr, false, false));
    MCImage empty(static_cast<MCImageData*>(nullptr));
    EXPECT_FALSE(CreateCurveBitmap(&empty, false, false));
}

}  // namespace
