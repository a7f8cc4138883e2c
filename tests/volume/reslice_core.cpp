// The reslice core on in-memory stacks whose pixels encode (frame, x, y), so every sampled pixel is
// checked exactly: the gather, the target size, the slice ratio, the cross lines and the layout of
// the orthogonal reslices.

#include "volume/cross_lines.h"
#include "volume/line_geometry.h"
#include "volume/reslice_core.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

// The value every pixel of frame f at (x, y) holds, one byte at a time (byte k of the pixel).
uint8_t Code(int f, int x, int y, int k) { return uint8_t(f * 37 + x * 5 + y * 11 + k * 101); }
// Packs frame, row and column into one 16-bit value, e.g. frame 2 at (3, 4) gives 2000 + 256 + 3 =
// 2259, so a wrong frame, row or column shows up as a different number.
uint16_t Code16(int f, int x, int y) { return uint16_t(f * 1000 + y * 64 + x); }

// Owns the images and keeps a parallel list of their data pointers; frames[i] must stay the data
// of images[i] or null, so tests that swap or drop an image update both vectors together.
struct Stack {
    std::vector<std::unique_ptr<MCImage>> images;
    std::vector<const MCImageData*> frames;

    // n frames of w x h at the depth; 16-bit frames hold Code16 (minus `bias` when signed).
    Stack(int n, int w, int h, int bits, bool isSigned = false)
    {
        for (int f = 0; f < n; ++f)
            Add(Make(f, w, h, bits, isSigned));
    }
    // Builds one frame of w x h pixels, row-major with bits/8 bytes per pixel, filled with the
    // codes above.
    static std::unique_ptr<MCImage> Make(int f, int w, int h, int bits, bool isSigned = false)
    {
        std::unique_ptr<MCImage> img(MCImage::Create(uint32_t(w), uint32_t(h), bits));
        MCImageData* d = img->GetData();
        unsigned char* p = MCImage::GetDataBits(d);
        const int b = bits / 8;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                unsigned char* px = p + (size_t(y) * w + x) * b;
                if (bits == 16) {
                    // The signed case stores Code16 minus 30000, wrapped to 16 bits, so frame 0 at
                    // (0, 0) is stored as 35536 and reads back as -30000 once the data is marked
                    // signed.
                    const uint16_t v = uint16_t(Code16(f, x, y) - (isSigned ? 30000 : 0));
                    std::memcpy(px, &v, 2);
                } else {
                    for (int k = 0; k < b; ++k)
                        px[k] = Code(f, x, y, k);
                }
            }
        // Signedness is set only on 16-bit frames; other depths keep the image's own default.
        if (bits == 16)
            d->setSigned(isSigned ? 1 : 0);
        // Gives 8-bit frames a palette whose entry e holds e*2, e*3 and e*4 (each truncated to a
        // byte) in its first three bytes, so a copied palette can be told apart from a blank one.
        if (bits == 8)
            for (int e = 0; e < 256; ++e)
                for (int k = 0; k < 3; ++k)
                    d->palette()[4 * e + k] = uint8_t(e * (k + 2));
        // Minimum and maximum must be current: the tests take each stack's fill value from the
        // reference frame's minimum().
        MCImage::RecalcMinMax(d);
        return img;
    }
    // A null image gives a null frame pointer, which the reslice treats as an unreadable frame.
    void Add(std::unique_ptr<MCImage> img)
    {
        frames.push_back(img ? img->GetData() : nullptr);
        images.push_back(std::move(img));
    }
    // Window centre 40 and width 400 are what the 16-bit output is expected to carry unchanged.
    ResliceStack View(double ratio = 1, int32_t centre = 40, int32_t width = 400) const
    {
        return {frames, ratio, centre, width};
    }
};

// Every pixel of the (unresized) reslice equals the frame's pixel at the path point, or `fill` for
// points outside the frame and frames that are not read.
void ExpectSampled(const MCImage& out, const Stack& s, const MCLine& line, const std::vector<bool>& readRow,
                   const unsigned char* fill)
{
    // Depth and frame size come from the reference frame, as the reslice takes them; when frame 0
    // is null the next frame serves, as a later test relies on.
    const MCImageData* first = ReferenceFrame(s.frames);
    ASSERT_NE(first, nullptr);
    const size_t b = first->bitsPerPixel() / 8u;
    const int w = int(first->width()), h = int(first->height());
    // The sampled reslice has one column per path point and one row per frame.
    ASSERT_EQ(out.GetWidth(), line.GetPathCount());
    ASSERT_EQ(out.GetHeight(), s.frames.size());
    const unsigned char* o = out.GetBits();
    for (size_t i = 0; i < s.frames.size(); ++i)
        for (size_t j = 0; j < line.GetPathCount(); ++j) {
            const MCPoint p = line.Path()[j];
            const unsigned char* got = o + (i * line.GetPathCount() + j) * b;
            // Bounds use the reference frame's size, so a frame of another size or depth must be
            // marked unread in readRow, or its own bytes would be expected.
            const bool inside = p.x >= 0 && p.x < w && p.y >= 0 && p.y < h;
            const unsigned char* want =
                inside && readRow[i] ? MCImage::GetDataBits(s.frames[i]) + (size_t(p.y) * w + p.x) * b : fill;
            // Only b bytes are compared, so a fill buffer may be wider than one pixel.
            ASSERT_EQ(0, std::memcmp(got, want, b)) << "row " << i << " column " << j;
        }
}

TEST(ResliceCore, SliceRatio)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The expected ratio is the slice spacing over the row spacing, e.g. 0.5 / 0.25 = 2; without
    // slice spacing the thickness takes its place, e.g. 1 / 0.25 = 4; a zero, negative, NaN or
    // infinite result falls back to 1.
    struct Case {
        SliceRatioInput in;
        double ratio;
    } cases[] = {
        {{true, 0.25, true, 0.5, true, 9.0}, 2.0},     // many files: the slice spacing wins
        {{true, 0.25, false, 0, true, 1.0}, 4.0},      // one multi-frame file with thickness
        {{true, 0.25, false, 0, false, 0}, 1.0},       // ... without thickness
        {{false, 0, true, 0.5, true, 1.0}, 1.0},       // no pixel spacing
        {{true, 0, true, 0.5, false, 0}, 0.5},         // row spacing 0 counts as 1
        {{true, 0.25, false, 0, true, 0}, 1.0},        // thickness 0
        {{true, 0.25, false, 0, true, -2}, 1.0},       // negative thickness
        {{true, 0.25, false, 0, true, nan}, 1.0},      // garbage
        {{true, -0.5, true, 0.5, false, 0}, 1.0},      // negative spacing
        {{true, 1e-320, true, 1e300, false, 0}, 1.0},  // overflows to infinity
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(c.ratio, SliceRatioFrom(c.in)) << c.in.rowSpacing << " " << c.in.thickness;
}

TEST(ResliceCore, CrossLines)
{
    // Line a runs through the cursor at the angle and line b runs across it; at 0 degrees a spans
    // row y from column 0 to w-1 and b spans column x from row 0 to h-1.
    struct Case {
        int w, h, x, y;
        double angle;
        CrossLine a, b;
    } cases[] = {
        {512, 512, 100, 200, 0, {{0, 200}, {511, 200}}, {{100, 0}, {100, 511}}},
        {512, 512, 100, 200, 90, {{100, 0}, {100, 511}}, {{511, 200}, {0, 200}}},
        {512, 512, 100, 200, 180, {{511, 200}, {0, 200}}, {{100, 511}, {100, 0}}},
        {512, 512, 100, 200, 270, {{100, 511}, {100, 0}}, {{0, 200}, {511, 200}}},
        {512, 512, 256, 256, 45, {{0, 0}, {511, 511}}, {{511, 0}, {0, 511}}},
        {512, 512, 100, 200, 450, {{100, 0}, {100, 511}}, {{511, 200}, {0, 200}}},
        {512, 512, 100, 200, 360, {{0, 200}, {511, 200}}, {{100, 0}, {100, 511}}},
        {512, 512, 100, 200, -90, {{100, 511}, {100, 0}}, {{0, 200}, {511, 200}}},
        {512, 512, 100, 200, 1170, {{100, 0}, {100, 511}}, {{511, 200}, {0, 200}}},
        {512, 512, -40, 900, 0, {{0, 511}, {511, 511}}, {{0, 0}, {0, 511}}},  // cursor clamped
        {512, 512, 600, -3, 90, {{511, 0}, {511, 511}}, {{511, 0}, {0, 0}}},
    };
    // The angle is taken modulo 360, so 450, 1170 and 90 give the same pair, as do -90 and 270; a
    // cursor outside the frame is first clamped to the nearest pixel, e.g. (-40, 900) to (0, 511).
    for (const Case& c : cases) {
        const CrossLinePair p = ComputeCrossLines(c.w, c.h, c.x, c.y, c.angle);
        EXPECT_EQ(c.a, p.a) << c.angle << " at " << c.x << "," << c.y;
        EXPECT_EQ(c.b, p.b) << c.angle << " at " << c.x << "," << c.y;
    }
}

TEST(ResliceCore, CrossLinesStayInsideAtEveryAngle)
{
    const double angles[] = {89.9999, 90.0001, 0.0001, 179.99999, 359.9999, -0.0001, 1e-300,
                             30,      60,      135,    225,       315,      1e9};
    const int sizes[][4] = {
        {512, 512, 256, 256}, {512, 400, 0, 0}, {512, 400, 511, 399}, {1, 1, 0, 0}, {300, 7, 150, 3}};
    for (double a : angles)
        for (const auto& s : sizes) {
            const CrossLinePair p = ComputeCrossLines(s[0], s[1], s[2], s[3], a);
            // Every endpoint, whatever the angle, frame size or cursor position, must land on a
            // pixel inside the frame, including a 1 x 1 frame and angles just off an axis.
            for (const MCPoint q : {p.a.start, p.a.end, p.b.start, p.b.end}) {
                EXPECT_TRUE(q.x >= 0 && q.x < s[0] && q.y >= 0 && q.y < s[1])
                    << a << " on " << s[0] << "x" << s[1] << ": " << q.x << "," << q.y;
            }
        }
    // Near 90 the tilted lines are all but the axis-parallel ones.
    const CrossLinePair p = ComputeCrossLines(512, 512, 100, 200, 89.9999);
    EXPECT_EQ(100, p.a.start.x);
    EXPECT_EQ(0, p.a.start.y);
    EXPECT_EQ(100, p.a.end.x);
    EXPECT_EQ(511, p.a.end.y);
}

TEST(ResliceCore, OrthoLayout)
{
    // With zero angles the cross lines are axis-parallel, so every cursor position below can be
    // computed by hand.
    const double angles[3] = {0, 0, 0};
    // 200 frames at ratio 0.5, current frame 50: 100 rows, cursor row 25.
    const OrthoLayout o = PlanOrthoMpr(512, 400, 200, 50, 0.5, 100, 300, angles);
    EXPECT_EQ(100, o.resliceHeight);
    // The first two cursor entries are the axial cursor as given.
    EXPECT_EQ(100, o.cursor[0]);
    EXPECT_EQ(300, o.cursor[1]);
    const int32_t n = CrossLineLength(o.lines[0].a);  // (0,300)-(511,300): sqrt(512^2 + 1)
    const int32_t s = CrossLineLength(o.lines[0].b);  // (100,0)-(100,399)
    EXPECT_EQ(512, n);
    EXPECT_EQ(400, s);
    // Column of the cursor along the first reslice, scaled from the 512-pixel row to the line
    // length: 512 * 100 / 512 = 100.
    EXPECT_EQ(n * 100 / 512, o.cursor[2]);
    // The reslice row of the current frame is frame times ratio: 50 * 0.5 = 25.
    EXPECT_EQ(25, o.cursor[3]);
    // The second reslice maps the cursor's row 300 of 400 onto its own length: 400 * 300 / 400 =
    // 300.
    EXPECT_EQ(s * 300 / 400, o.cursor[4]);
    EXPECT_EQ(25, o.cursor[5]);
    // The cross lines of the second and third views cross the reslice at the cursor row, across
    // its full width or down its full height of 100 rows.
    EXPECT_EQ((CrossLine{{0, 25}, {n - 1, 25}}), o.lines[1].a);
    EXPECT_EQ((CrossLine{{s * 300 / 400, 0}, {s * 300 / 400, 99}}), o.lines[2].b);
    // A ratio that rounds to no rows still gives one.
    EXPECT_EQ(1, PlanOrthoMpr(512, 400, 1, 0, 0.1, 0, 0, angles).resliceHeight);
    // An enormous ratio is capped at kMaxOrthoResliceRows instead of overflowing.
    EXPECT_EQ(kMaxOrthoResliceRows, OrthoResliceHeight(400, 1e300));
}

TEST(ResliceCore, LineExampleResizedToTrueProportions)
{
    // 100 frames of 16 x 128 at 16 bits; the vertical line from row 20 to row 119 lies inside
    // every frame, giving 100 path points.
    const Stack s(100, 16, 128, 16);
    MCLine line({10, 20}, {10, 119});
    ASSERT_EQ(100u, line.GetPathCount());
    ResliceStatus st;
    std::unique_ptr<MCImage> sampled = ResliceAlongLine(s.View(2.0), line, 0, 0, false, st);
    ASSERT_EQ(ResliceStatus::Done, st);
    // Every point is inside, so the fill never appears, but ExpectSampled still needs one of the
    // pixel's size.
    const uint16_t fill = uint16_t(s.frames[0]->minimum());
    ExpectSampled(*sampled, s, line, std::vector<bool>(100, true),
                  reinterpret_cast<const unsigned char*>(&fill));
    // The target size is recorded on the line even when the image is not resized: width from 100
    // path points, height from 100 frames times ratio 2 = 200.
    EXPECT_EQ(100, line.m_nResliceWidth);
    EXPECT_EQ(200, line.m_nResliceHeight);
    EXPECT_EQ(40, sampled->GetData()->windowCenter());
    EXPECT_EQ(400, sampled->GetData()->windowWidth());

    // With resizing on, the output takes that recorded 100 x 200 size.
    std::unique_ptr<MCImage> sized = ResliceAlongLine(s.View(2.0), line, 0, 0, true, st);
    ASSERT_TRUE(sized);
    EXPECT_EQ(100u, sized->GetWidth());
    EXPECT_EQ(200u, sized->GetHeight());

    // Ratio 1 and a path as long as the line: no resize, the sampled image itself.
    std::unique_ptr<MCImage> same = ResliceAlongLine(s.View(1.0), line, 0, 0, true, st);
    ExpectSampled(*same, s, line, std::vector<bool>(100, true),
                  reinterpret_cast<const unsigned char*>(&fill));
}

// Covers 8, 16 (unsigned and signed), 24 and 32 bits per pixel, checking the palette or signedness
// that travels with each depth.
TEST(ResliceCore, EveryDepthSampledExactly)
{
    struct Case {
        int bits;
        bool isSigned;
    } cases[] = {{8, false}, {16, false}, {16, true}, {24, false}, {32, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        const Stack s(7, 20, 12, c.bits, c.isSigned);
        // The diagonal from (0, 11) to (19, 0) stays within the 20 x 12 frames, so every output
        // pixel must come from a frame.
        MCLine line({0, 11}, {19, 0});
        ResliceStatus st;
        std::unique_ptr<MCImage> out = ResliceAlongLine(s.View(), line, 0, 0, false, st);
        ASSERT_EQ(ResliceStatus::Done, st);
        const unsigned char zero[4] = {};
        ExpectSampled(*out, s, line, std::vector<bool>(7, true), zero);
        const MCImageData* d = out->GetData();
        if (c.bits == 8) {
            for (int e = 0; e < 256; ++e)
                ASSERT_EQ(0, std::memcmp(d->palette() + 4 * e, s.frames[0]->palette() + 4 * e, 3));
        }
        if (c.bits == 16) {
            EXPECT_EQ(c.isSigned, d->isSigned() != 0);
            EXPECT_EQ(40, d->windowCenter());  // the window handed in (the current frame's)
        }
    }
}

TEST(ResliceCore, PointsOutsideAndUnreadableFramesKeepTheFill)
{
    // A signed 16-bit stack, so the fill is that stack's negative minimum cast to its 16-bit
    // pattern.
    Stack s(6, 16, 16, 16, true);
    // Frame 2 of another size, frame 4 without an image, frame 5 of another depth.
    s.images[2] = Stack::Make(2, 8, 40, 16);
    s.frames[2] = s.images[2]->GetData();
    s.images[4].reset();
    s.frames[4] = nullptr;
    s.images[5] = Stack::Make(5, 16, 16, 8);
    s.frames[5] = s.images[5]->GetData();
    // Points past column 15 fall outside, so even readable rows end in fill.
    MCLine line({4, 3}, {30, 9});  // runs past the right edge
    ResliceStatus st;
    std::unique_ptr<MCImage> out = ResliceAlongLine(s.View(), line, 0, 0, false, st);
    ASSERT_EQ(ResliceStatus::Done, st);
    const uint16_t fill = uint16_t(s.frames[0]->minimum());
    ExpectSampled(*out, s, line, {true, true, false, true, false, false},
                  reinterpret_cast<const unsigned char*>(&fill));
}

// A first frame that cannot be decoded: the next one gives the stack its size, depth and fill.
TEST(ResliceCore, AFirstFrameWithoutImageLeavesTheNextAsReference)
{
    // Frame 0 is dropped, so frame 1 supplies size, depth and the fill, and row 0 is all fill.
    Stack s(4, 16, 16, 16);
    s.images[0].reset();
    s.frames[0] = nullptr;
    MCLine line({4, 3}, {12, 9});
    ResliceStatus st;
    std::unique_ptr<MCImage> out = ResliceAlongLine(s.View(), line, 0, 0, false, st);
    ASSERT_EQ(ResliceStatus::Done, st);
    const uint16_t fill = uint16_t(s.frames[1]->minimum());
    ExpectSampled(*out, s, line, {false, true, true, true}, reinterpret_cast<const unsigned char*>(&fill));
}

// A steep path (a new row at every point), at every depth and frame count, with frames that cannot
// be read and points below the frame.
TEST(ResliceCore, SteepPathSampledExactly)
{
    struct Case {
        int bits;
        int frames;
    } cases[] = {{8, 11}, {16, 19}, {24, 9}, {32, 3}, {16, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        SCOPED_TRACE(c.frames);
        Stack s(c.frames, 14, 20, c.bits);
        std::vector<bool> read(size_t(c.frames), true);
        // With more than two frames, frame 1 is dropped and the last frame is rebuilt at another
        // depth, so both rows must be fill.
        if (c.frames > 2) {
            s.images[1].reset();
            s.frames[1] = nullptr;
            read[1] = false;
            const int other = c.bits == 8 ? 16 : 8;
            s.images[size_t(c.frames - 1)] = Stack::Make(c.frames - 1, 14, 20, other);
            s.frames[size_t(c.frames - 1)] = s.images[size_t(c.frames - 1)]->GetData();
            read[size_t(c.frames - 1)] = false;
        }
        // From (12, 2) to (3, 27) the path moves 25 rows for 9 columns and leaves the 20-row
        // frames at the bottom, so the tail of each row is fill.
        MCLine line({12, 2}, {3, 27});  // steep, leaving the frame at the bottom
        ResliceStatus st;
        std::unique_ptr<MCImage> out = ResliceAlongLine(s.View(), line, 0, 0, false, st);
        ASSERT_EQ(ResliceStatus::Done, st);
        // Held in 32 bits so one buffer serves every depth; only its first b bytes are compared.
        uint32_t fill = uint32_t(s.frames[0]->minimum());
        ExpectSampled(*out, s, line, read, reinterpret_cast<const unsigned char*>(&fill));
    }
}

TEST(ResliceCore, ShearMovesEachRow)
{
    const Stack s(5, 16, 16, 16);
    MCLine line({2, 4}, {6, 4});
    ResliceStatus st;
    // Shear 8 in x and -4 in y is spread evenly over the four steps between the five frames: row i
    // is moved by 2i columns and -i rows, so the last row samples (10..14, 0).
    std::unique_ptr<MCImage> out = ResliceAlongLine(s.View(), line, 8, -4, false, st);
    ASSERT_TRUE(out);
    const uint16_t* o = reinterpret_cast<const uint16_t*>(out->GetBits());
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) {
            const int x = 2 + j + i * 8 / 4, y = 4 + i * -4 / 4;
            const uint16_t want = x < 16 ? Code16(i, x, y) : uint16_t(s.frames[0]->minimum());
            EXPECT_EQ(want, o[i * 5 + j]) << i << "," << j;
        }
    // Height with shear: [sqrt(5^2 + [sqrt(80)]^2)] = [sqrt(25 + 81)] = 10.
    EXPECT_EQ(10, line.m_nResliceHeight);
}

TEST(ResliceCore, TargetSizes)
{
    // A circle of radius 50 has about 2 * pi * 50 = 314 path points, which gives the width at
    // ratio 1.
    std::unique_ptr<MCLine> circle = MCLine::MakeCircle({200, 200}, 50, 511, 511);
    EXPECT_EQ(314, ResliceTargetSize(*circle, 10, 1).width);
    // A single-point line over 10 frames at ratio 0.5 gives 5 rows.
    EXPECT_EQ(5, ResliceTargetSize(MCLine({3, 3}, {3, 3}), 10, 0.5).height);
    // Ends one step back on both axes: length 0, held at 1; so is a ratio that rounds to no rows.
    const ResliceSize tiny = ResliceTargetSize(MCLine({5, 5}, {4, 4}), 1, 0.1);
    EXPECT_EQ(1, tiny.width);
    EXPECT_EQ(1, tiny.height);
    // 400 frames at ratio 1e10 gives 4e12 rows, so the size is reported in 64 bits without
    // clamping.
    EXPECT_EQ(4000000000000ll, ResliceTargetSize(MCLine({0, 0}, {9, 0}), 400, 1e10).height);
}

TEST(ResliceCore, RefusedSizeIsNoMemoryNotAWrappedImage)
{
    const Stack s(4, 16, 16, 16);
    MCLine line({0, 0}, {15, 15});
    ResliceStatus st;
    // 4 frames at ratio 1e9 asks for 4e9 rows, beyond int; the call returns null and reports
    // NoMemory.
    EXPECT_FALSE(ResliceAlongLine(s.View(1e9), line, 0, 0, true, st));
    EXPECT_EQ(ResliceStatus::NoMemory, st);
    // 4e8 rows fits an int, but the 16 x 4e8 buffer is still refused.
    EXPECT_FALSE(ResliceAlongLine(s.View(1e8), line, 0, 0, true, st));  // fits int, not the buffer
    EXPECT_EQ(ResliceStatus::NoMemory, st);
    // Quick: the sampled size needs no resize.
    EXPECT_TRUE(ResliceAlongLine(s.View(1e9), line, 0, 0, false, st));
    EXPECT_EQ(ResliceStatus::Done, st);
}

TEST(ResliceCore, NothingToSlice)
{
    const Stack s(3, 8, 8, 16);
    MCLine line({0, 0}, {7, 7});
    ResliceStatus st;
    // An empty frame list, a list of null frames and a line at (-1, -1) all give null with
    // Nothing.
    EXPECT_FALSE(ResliceAlongLine({{}, 1, 0, 0}, line, 0, 0, true, st));
    EXPECT_EQ(ResliceStatus::Nothing, st);
    const std::vector<const MCImageData*> none(s.frames.size(), nullptr);
    EXPECT_FALSE(ResliceAlongLine({none, 1, 0, 0}, line, 0, 0, true, st));
    EXPECT_EQ(ResliceStatus::Nothing, st);
    MCLine unset({-1, -1}, {-1, -1});
    EXPECT_FALSE(ResliceAlongLine(s.View(), unset, 0, 0, true, st));
    EXPECT_EQ(ResliceStatus::Nothing, st);
}

TEST(ResliceCore, CurveJoinsSegmentsSideBySide)
{
    MCLine a({0, 0}, {19, 0}), b({0, 1}, {29, 1}), c({0, 2}, {9, 2});
    MCLine* segments[] = {&a, &b, &c};
    const std::pair<MCLine*, int> widths[] = {{&a, 40}, {&b, 60}, {&c, 50}};
    // Stands in for the per-segment reslice: it finds the segment by address and returns an image
    // of the listed width and 10 rows, filled with that width, or null for any other segment.
    auto slice = [&](MCLine& l) {
        for (const auto& [line, w] : widths)
            if (line == &l) {
                std::unique_ptr<MCImage> img(MCImage::Create(uint32_t(w), 10, 16));
                uint16_t* p = reinterpret_cast<uint16_t*>(img->GetBits());
                for (int i = 0; i < w * 10; ++i)
                    p[i] = uint16_t(w);
                return img;
            }
        return std::unique_ptr<MCImage>();
    };
    ResliceStatus st;
    std::unique_ptr<MCImage> pano = JoinCurveSegments(segments, slice, st);
    ASSERT_TRUE(pano);
    // The panorama width is the sum of the part widths, 40 + 60 + 50.
    EXPECT_EQ(150u, pano->GetWidth());
    EXPECT_EQ(10u, pano->GetHeight());
    // Each segment's horizontal scale is its image width over its path length, e.g. 40 / 20 = 2.
    EXPECT_DOUBLE_EQ(40.0 / 20, a.m_dHorizontalScale);
    EXPECT_DOUBLE_EQ(60.0 / 30, b.m_dHorizontalScale);
    EXPECT_DOUBLE_EQ(50.0 / 10, c.m_dHorizontalScale);
    const uint16_t* p = reinterpret_cast<const uint16_t*>(pano->GetBits());
    // Parts sit side by side in segment order: a in columns 0-39, b in 40-99, c in 100-149, on the
    // first and last row alike.
    for (int row : {0, 9}) {
        EXPECT_EQ(40, p[row * 150 + 0]);
        EXPECT_EQ(40, p[row * 150 + 39]);
        EXPECT_EQ(60, p[row * 150 + 40]);
        EXPECT_EQ(60, p[row * 150 + 99]);
        EXPECT_EQ(50, p[row * 150 + 100]);
        EXPECT_EQ(50, p[row * 150 + 149]);
    }

    // A shorter part leaves the canvas's fill (0) below it, and the range takes it in.
    std::unique_ptr<MCImage> tall(MCImage::Create(3, 4, 16, 500)), shortPart(MCImage::Create(2, 2, 16, 700));
    MCImage::RecalcMinMax(tall->GetData());
    MCImage::RecalcMinMax(shortPart->GetData());
    const MCImage* parts[] = {tall.get(), shortPart.get()};
    const SampleRange ranges[] = {{500, 500}, {700, 700}};
    std::unique_ptr<MCImage> joined = JoinImages(parts, st, ranges);
    ASSERT_TRUE(joined);
    EXPECT_EQ(5u, joined->GetWidth());
    EXPECT_EQ(4u, joined->GetHeight());
    const uint16_t* j = reinterpret_cast<const uint16_t*>(joined->GetBits());
    EXPECT_EQ(500, j[0]);
    EXPECT_EQ(700, j[3]);
    // Row 1, column 4 is still inside the short part.
    EXPECT_EQ(700, j[5 + 4]);
    // Rows 2 and 3 under the short part keep the canvas's 0.
    EXPECT_EQ(0, j[2 * 5 + 3]);
    EXPECT_EQ(0, j[3 * 5 + 4]);
    // The joined range takes in the 0 fill as well as the parts' own ranges, so it becomes 0..700
    // and not 500..700.
    EXPECT_EQ(0, joined->GetData()->minimum());
    EXPECT_EQ(700, joined->GetData()->maximum());

    // When every segment is unset there is nothing to join, and the call returns null with
    // Nothing.
    MCLine e1({-1, -1}, {-1, -1}), e2({-1, -1}, {-1, -1});
    MCLine* empty[] = {&e1, &e2};
    EXPECT_FALSE(JoinCurveSegments(empty, slice, st));
    EXPECT_EQ(ResliceStatus::Nothing, st);
}

}  // namespace
