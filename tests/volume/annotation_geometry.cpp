// Plane geometry of annotation items: segment angles, the angle at a vertex, distances, the hit
// band and the point-in-quadrilateral test.

#include "volume/annotation.h"

#include <gtest/gtest.h>

namespace {

struct AngleCase {
    MCPoint a, b;
    double expected;
};

TEST(AnnotationGeometry, SegmentAngleIsCounterClockwiseOnScreen)
{
    const AngleCase cases[] = {
        {{0, 0}, {10, 0}, 0.0},      {{0, 0}, {0, -10}, 90.0}, {{0, 0}, {-10, 0}, 180.0},
        {{0, 0}, {0, 10}, -90.0},    {{0, 0}, {0, 0}, 0.0},    {{0, 0}, {10, -10}, 45.0},
        {{0, 0}, {-10, 10}, -135.0}, {{5, 5}, {-5, 5}, 180.0},
    };
    for (const AngleCase& c : cases)
        EXPECT_NEAR(SegmentAngle(c.a, c.b), c.expected, 1e-9) << c.b.x << "," << c.b.y;
}

TEST(AnnotationGeometry, AngleBetweenSegmentsFromZeroTo180)
{
    struct Case {
        MCPoint v, p, q;
        double expected;
    };
    const Case cases[] = {
        {{0, 0}, {10, 0}, {0, 10}, 90.0},                                  // right angle below the first ray
        {{0, 0}, {10, 0}, {0, -10}, 90.0},                                 // and above it: unsigned
        {{0, 0}, {10, 0}, {20, 0}, 0.0},                                   // on the first ray
        {{0, 0}, {10, 0}, {-5, 0}, 180.0},                                 // on the opposite ray
        {{0, 0}, {0, -10}, {10, 0}, 90.0},                                 // vertical first ray
        {{5, 5}, {10, 10}, {5, 10}, 45.0}, {{3, 3}, {3, 3}, {9, 1}, 0.0},  // first ray of length 0
        {{3, 3}, {9, 1}, {3, 3}, 0.0},                                     // q on the vertex
    };
    for (const Case& c : cases)
        EXPECT_NEAR(AngleBetweenSegments(c.v, c.p, c.q), c.expected, 1e-9) << c.q.x << "," << c.q.y;
}

TEST(AnnotationGeometry, DistancesInWholePixelsAndMillimetres)
{
    EXPECT_EQ(PointDistance({0, 0}, {3, 4}), 5.0);
    EXPECT_EQ(PointDistance({0, 0}, {1, 1}), 1.0);  // 1.414 rounds down
    EXPECT_EQ(PointDistance({0, 0}, {2, 2}), 3.0);  // 2.83 rounds up
    EXPECT_EQ(PointDistanceXY(10, 10, 110, 10), 100.0);
    EXPECT_NEAR(PointDistanceMM(0, 0, 3, 4, 0.5, 2.0), std::sqrt(64.0 + 2.25), 1e-12);
    // Far-apart coordinates do not overflow.
    EXPECT_EQ(PointDistanceXY(INT32_MIN, 0, INT32_MAX, 0), 4294967295.0);
}

TEST(AnnotationGeometry, SegmentQuadIsABandCentredOnTheSegment)
{
    struct Case {
        MCPoint p0, p1;
        int width;
        std::array<MCPoint, 4> expected;
    };
    const Case cases[] = {
        {{0, 0}, {10, 0}, 20, {{{0, -10}, {10, -10}, {10, 10}, {0, 10}}}},
        {{0, 0}, {0, -10}, 20, {{{-10, 0}, {-10, -10}, {10, -10}, {10, 0}}}},
        {{0, 0}, {10, -10}, 20, {{{-7, -7}, {2, -17}, {17, -2}, {7, 7}}}},
        {{10, 10}, {110, 10}, 0, {{{10, 10}, {110, 10}, {110, 10}, {10, 10}}}},
    };
    for (const Case& c : cases) {
        std::array<MCPoint, 4> out{};
        ASSERT_TRUE(ComputeSegmentQuad(c.p0, c.p1, c.width, out));
        EXPECT_EQ(out, c.expected) << c.p1.x << "," << c.p1.y;
    }
    // Equal ends: false, the output untouched.
    std::array<MCPoint, 4> out{{{1, 2}, {3, 4}, {5, 6}, {7, 8}}};
    const auto before = out;
    EXPECT_FALSE(ComputeSegmentQuad({4, 4}, {4, 4}, 20, out));
    EXPECT_EQ(out, before);
}

TEST(AnnotationGeometry, PointInQuad)
{
    const MCPoint square[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    struct Case {
        MCPoint pt;
        bool inside;
    };
    const Case cases[] = {
        {{5, 5}, true},                          // centre
        {{1, 1}, true},                          // near a corner, inside
        {{5, 0}, true},                          // on an edge
        {{10, 7}, true},                         // on another edge
        {{10, 10}, true},                        // a corner
        {{15, 5}, false},                        // outside to the right
        {{-1, 5}, false},                        // just outside the left edge
        {{100, 100}, false}, {{11, 11}, false},  // diagonal past a corner
    };
    for (const Case& c : cases)
        EXPECT_EQ(PointInQuad(c.pt, square), c.inside) << c.pt.x << "," << c.pt.y;
    // A slanted band from ComputeSegmentQuad.
    std::array<MCPoint, 4> band{};
    ASSERT_TRUE(ComputeSegmentQuad({0, 0}, {40, -40}, 10, band));
    EXPECT_TRUE(PointInQuad({20, -20}, band.data()));
    EXPECT_TRUE(PointInQuad({22, -19}, band.data()));
    EXPECT_FALSE(PointInQuad({30, -10}, band.data()));
}

TEST(AnnotationGeometry, ColourBytesMeetColorRefInOnePlace)
{
    const fw::ColorRef red = fw::rgb(255, 0, 0);
    const MCColorBytes c = ColorBytesFromColorRef(red);
    EXPECT_EQ(c, (MCColorBytes{0, 0, 255, 0}));
    EXPECT_EQ(c.ToBytes(), 0x00FF0000u);  // 0x00RRGGBB read as a little-endian u32
    EXPECT_EQ(ColorRefFromColorBytes(c), red);
    EXPECT_EQ(MCColorBytes::FromBytes(65280), (MCColorBytes{0, 255, 0, 0}));
}

}  // namespace
