// The panoramic image made again from kept segment reslices, in the block of the image it replaces,
// and its picture drawn again from the first changed column, against a reslice of the whole curve
// and a picture drawn afresh: a curve drawn and edited step by step (a rubber segment moved over a
// bright spot and back, wider, narrower and as wide as before, a point added, a middle point moved,
// the window changed, the last segment removed, other frames), every image, every picture and every
// segment's scale and reslice size the same, and only the segments that changed resliced.

#include "volume/curve_bitmap.h"
#include "volume/curve_geometry.h"
#include "volume/curve_reslice_cache.h"
#include "volume/line_geometry.h"
#include "volume/reslice_core.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kW = 64, kH = 48, kFrames = 12;

// 16-bit frames: a gentle ramp, and a bright block that only some paths cross.
struct Stack {
    std::vector<std::unique_ptr<MCImage>> images;
    std::vector<const MCImageData*> frames;

    Stack(bool isSigned, int seed)
    {
        for (int f = 0; f < kFrames; ++f) {
            std::unique_ptr<MCImage> img(MCImage::Create(kW, kH, 16));
            MCImageData* d = img->GetData();
            d->setSigned(isSigned ? 1 : 0);
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    int v = 300 + seed * 7 + f * 20 + x * 3 + y;
                    if (x >= 40 && x < 46 && y >= 30 && y < 36)
                        v = 3000 + f;
                    const uint16_t s = uint16_t(isSigned ? v - 1200 : v);
                    std::memcpy(MCImage::GetDataBits(d) + 2 * (size_t(y) * kW + x), &s, 2);
                }
            MCImage::RecalcMinMax(d);
            frames.push_back(d);
            images.push_back(std::move(img));
        }
    }
};

struct LineState {
    int32_t width, height;
    double scale;
    bool operator==(const LineState&) const = default;
};

std::vector<LineState> States(const MCCurve& curve)
{
    std::vector<LineState> out;
    for (int i = 0; i < curve.GetSegmentCount(); ++i) {
        const MCLine* l = curve.GetSegment(i);
        out.push_back({l->m_nResliceWidth, l->m_nResliceHeight, l->m_dHorizontalScale});
    }
    return out;
}

void ExpectSameImage(const MCImage& a, const MCImage& b)
{
    const MCImageData* x = a.GetData();
    const MCImageData* y = b.GetData();
    ASSERT_EQ(x->width(), y->width());
    ASSERT_EQ(x->height(), y->height());
    EXPECT_EQ(x->minimum(), y->minimum());
    EXPECT_EQ(x->maximum(), y->maximum());
    EXPECT_EQ(x->windowCenter(), y->windowCenter());
    EXPECT_EQ(x->windowWidth(), y->windowWidth());
    EXPECT_EQ(x->isSigned(), y->isSigned());
    EXPECT_EQ(0, std::memcmp(MCImage::GetDataBits(x), MCImage::GetDataBits(y),
                             size_t(x->width()) * x->height() * 2));
}

TEST(CurveResliceCache, StepByStepAsAWholeReslice)
{
    struct Case {
        const char* what;
        bool isSigned, invert, upsideDown;
    };
    for (const Case& c :
         {Case{"unsigned", false, false, false}, Case{"signed, inverted, upside down", true, true, true}}) {
        SCOPED_TRACE(c.what);
        Stack stack(c.isSigned, 0), other(c.isSigned, 5);
        int32_t centre = 700, width = 900;
        const Stack* frames = &stack;
        auto view = [&] { return ResliceStack{frames->frames, 1.5, centre, width}; };
        int resliced = 0;
        auto slice = [&](MCLine& line) {
            ++resliced;
            ResliceStatus s;
            return ResliceAlongLine(view(), line, 0, 0, true, s);
        };

        MCCurve curve;
        ASSERT_TRUE(curve.Start({4, 4}, {30, 10}));
        ASSERT_TRUE(curve.AddPoint({10, 40}));
        ASSERT_TRUE(curve.AddPoint({50, 20}));
        MCCurveResliceCache cache;
        MCCurvePicture picture;
        // The image on show, handed back at each step as the view does.
        std::unique_ptr<MCImage> shown;
        int inPlace = 0;
        // Checks one step; `expected` segments resliced (-1: any number).
        auto step = [&](const char* what, int expected) {
            SCOPED_TRACE(what);
            resliced = 0;
            ResliceStatus st;
            const bool handedBack = shown != nullptr;
            std::unique_ptr<MCImage> kept = cache.Reslice(view(), curve, slice, st, &shown);
            ASSERT_TRUE(kept);
            inPlace += handedBack && !shown;
            if (expected >= 0) {
                EXPECT_EQ(resliced, expected);
                EXPECT_EQ(cache.ReslicedSegments(), expected);
            }
            const std::vector<LineState> keptStates = States(curve);
            const std::unique_ptr<QImage> drawn =
                picture.Make(kept.get(), c.invert, c.upsideDown, cache.UnchangedColumns());

            std::vector<MCLine*> segments;
            for (int i = 0; i < curve.GetSegmentCount(); ++i)
                segments.push_back(curve.GetSegment(i));
            const std::unique_ptr<MCImage> whole = JoinCurveSegments(segments, slice, st);
            ASSERT_TRUE(whole);
            ExpectSameImage(*kept, *whole);
            EXPECT_EQ(keptStates, States(curve));
            const std::unique_ptr<QImage> fresh = CreateCurveBitmap(whole.get(), c.invert, c.upsideDown);
            ASSERT_TRUE(drawn && fresh);
            EXPECT_TRUE(*drawn == *fresh);
            shown = std::move(kept);
        };

        step("first image", 3);
        // The rubber segment swept over the bright block (a new maximum) and back.
        // (43, 43) gives the segment the length (43, 33) gave it: the image keeps its width.
        const MCPoint rubber[] = {{52, 24}, {43, 33}, {43, 43}, {44, 34},
                                  {60, 45}, {20, 30}, {43, 32}, {5, 5}};
        for (const MCPoint p : rubber) {
            MCLine* last = curve.GetSegment(curve.GetSegmentCount() - 1);
            last->SetPoints(last->GetStart(), p);
            const uint32_t before = shown->GetWidth();
            step("rubber move", 1);
            EXPECT_GT(cache.UnchangedColumns(), 0);
            if (p.x == 43 && p.y == 43) {
                EXPECT_EQ(shown->GetWidth(), before);
            }
        }
        // Every move was made in the block of the image before it.
        EXPECT_EQ(inPlace, int(std::size(rubber)));
        ASSERT_TRUE(curve.AddPoint({60, 2}));
        step("point added", 1);
        curve.MovePoint(curve.GetSegment(1), 1, {42, 31});
        step("middle point moved", 2);
        centre = 3200;
        width = 200;
        step("window changed", 0);
        curve.RemoveLastSegment();
        step("last segment removed", 0);
        frames = &other;
        step("other frames", curve.GetSegmentCount());
    }
}

// The image of a curve being drawn is made with room to grow and grows with room again, so the next
// steps of its rubber segment stay in its block; any other image (a rebuild, a point moved) is made
// and grown at the size it needs.
TEST(CurveResliceCache, OnlyADrawingsImageHasRoomToGrow)
{
    Stack stack(false, 0);
    const ResliceStack view{stack.frames, 1.5, 700, 900};
    auto slice = [&](MCLine& line) {
        ResliceStatus s;
        return ResliceAlongLine(view, line, 0, 0, true, s);
    };
    for (const bool grows : {true, false}) {
        SCOPED_TRACE(grows ? "drawing" : "rebuild or point moved");
        MCCurve curve;
        ASSERT_TRUE(curve.Start({4, 4}, {30, 10}));
        ASSERT_TRUE(curve.AddPoint({10, 30}));
        MCCurveResliceCache cache;
        std::unique_ptr<MCImage> shown;
        for (const char* what : {"made", "grown in its block"}) {
            SCOPED_TRACE(what);
            ResliceStatus st;
            std::unique_ptr<MCImage> next = cache.Reslice(view, curve, slice, st, &shown, grows);
            ASSERT_TRUE(next);
            EXPECT_FALSE(shown) << "the image handed back lent its block";
            shown = std::move(next);
            MCImageData* d = shown->GetData();
            const size_t needed = size_t(MCImage::GetDataSize(d));
            if (grows)
                EXPECT_GE(malloc_usable_size(d), JoinRoom(needed));
            else
                EXPECT_LT(malloc_usable_size(d), JoinRoom(needed));
            // The rubber segment drawn out far beyond the room.
            curve.GetSegment(1)->SetPoints({10, 30}, {60, 45});
        }
    }
}

}  // namespace
