// Lines: the rasteriser, circles, angles against a line, clipping into the image, paraxials at a
// pixel and the line container's current index.

#include "volume/line_geometry.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

std::vector<MCPoint> PathOf(const MCLine& line) { return {line.Path().begin(), line.Path().end()}; }

// Consecutive points are 8-neighbours (and differ).
bool Connected(const std::vector<MCPoint>& path)
{
    for (size_t i = 1; i < path.size(); ++i) {
        const int dx = std::abs(path[i].x - path[i - 1].x);
        const int dy = std::abs(path[i].y - path[i - 1].y);
        if (dx > 1 || dy > 1 || (dx == 0 && dy == 0))
            return false;
    }
    return true;
}

TEST(LineGeometry, RasterisedPaths)
{
    struct Case {
        MCPoint a, b;
        std::vector<MCPoint> path;
    };
    const Case cases[] = {
        {{0, 0}, {1, 1}, {{0, 0}}},  // neighbours: one point
        {{4, 4}, {4, 4}, {{4, 4}}},
        {{0, 0}, {2, 1}, {{0, 0}, {1, 1}, {2, 1}}},
        {{0, 0}, {3, 3}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},  // a tie lets y lead
        {{0, 0}, {5, 2}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
        {{0, 0}, {2, 5}, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}}},
        {{-1, 3}, {5, 5}, {}},  // an unset end has no path
        {{3, 3}, {5, -1}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PathOf(MCLine(c.a, c.b)), c.path) << c.b.x << "," << c.b.y;
}

TEST(LineGeometry, RasteriserIsTheSameInEveryOctant)
{
    // Mirroring the ends mirrors the path, point for point.
    const MCPoint base[] = {{5, 2}, {2, 5}, {7, 7}, {9, 1}};
    for (const MCPoint& e : base) {
        const auto ref = PathOf(MCLine({20, 20}, {20 + e.x, 20 + e.y}));
        ASSERT_EQ(ref.size(), size_t(std::max(e.x, e.y) + 1));
        for (int sx : {1, -1}) {
            for (int sy : {1, -1}) {
                const auto path = PathOf(MCLine({20, 20}, {20 + sx * e.x, 20 + sy * e.y}));
                ASSERT_EQ(path.size(), ref.size());
                for (size_t i = 0; i < ref.size(); ++i) {
                    EXPECT_EQ(path[i], MCPoint(20 + sx * (ref[i].x - 20), 20 + sy * (ref[i].y - 20)))
                        << sx << " " << sy << " " << i;
                }
                EXPECT_TRUE(Connected(path));
            }
        }
    }
}

TEST(LineGeometry, RasteriserKeepsItsSinglePrecisionQuotient)
{
    // In double precision these pixels round the other way (6.4999995 vs 6.5, 7.5 vs 7.4999...).
    const MCLine line({0, 0}, {22, 11});
    ASSERT_EQ(line.GetPathCount(), 23u);
    EXPECT_EQ(line.GetPath()[13], MCPoint(13, 6));
    EXPECT_EQ(line.GetPath()[15], MCPoint(15, 8));
}

TEST(LineGeometry, UnsetEndsStayUnset)
{
    const MCLine line({-1, -1}, {10, 10}, 1.0, 1.0);
    EXPECT_EQ(line.m_x0, -1);
    EXPECT_EQ(line.m_y0, -1);
    EXPECT_EQ(line.GetPathCount(), 0u);
    EXPECT_EQ(line.GetPath(), nullptr);
    MCLineArray lines;
    EXPECT_FALSE(lines.AddLine({-1, 4}, {10, 10}));
    EXPECT_FALSE(lines.AddLine({4, 4}, {10, -1}));
    EXPECT_EQ(lines.GetCount(), 0);
    // A scale other than 1.0 rounds the set coordinates only.
    const MCLine scaled({-1, 3}, {10, 10}, 2.0, 0.5);
    EXPECT_EQ(scaled.m_x0, -1);
    EXPECT_EQ(scaled.m_y0, 2);
    EXPECT_EQ(scaled.m_x1, 20);
    EXPECT_EQ(scaled.m_y1, 5);
}

TEST(LineGeometry, LineCopyAndReset)
{
    MCLine line({0, 0}, {30, 10});
    line.m_nId = 4;
    line.m_dHorizontalScale = 1.5;
    line.m_nResliceWidth = 45;
    line.m_Annotations.SetImageSize(100, 100);
    line.m_Annotations.AddArrow({1, 1}, {9, 9});
    const MCLine copy(line);
    EXPECT_EQ(PathOf(copy), PathOf(line));
    EXPECT_NE(copy.GetPath(), line.GetPath());
    EXPECT_EQ(copy.m_nId, 4);
    EXPECT_EQ(copy.m_dHorizontalScale, 1.5);
    EXPECT_EQ(copy.m_nResliceWidth, 45);
    EXPECT_EQ(copy.m_Annotations.GetSnapshotCount(), 0);  // annotations are not copied

    const MCAnnotation* item = line.m_Annotations.GetItem(0);
    EXPECT_EQ(line.FindAnnotation(item->m_nId), item);
    line.SelectAnnotation(item);
    EXPECT_EQ(item->m_bSelected, 1);
    line.SelectAnnotation(nullptr);
    EXPECT_EQ(item->m_bSelected, 0);

    line.Reset();
    EXPECT_EQ(line.GetPathCount(), 0u);
    EXPECT_EQ(line.m_x0, -1);
    EXPECT_EQ(line.m_nId, -1);
    EXPECT_EQ(line.m_nResliceWidth, 0);
    EXPECT_EQ(line.m_dHorizontalScale, 1.5);
    line.SetPoints({5, 5}, {8, 5});
    EXPECT_EQ(line.GetPathCount(), 4u);
}

TEST(LineGeometry, CirclePaths)
{
    // Radius 0: the centre alone.
    auto dot = MCLine::MakeCircle({7, 8}, 0, 100, 100);
    EXPECT_EQ(PathOf(*dot), std::vector<MCPoint>{MCPoint(7, 8)});
    EXPECT_EQ(dot->m_nKind, MCLine::Circle);

    struct Case {
        MCPoint centre;
        int radius, maxX, maxY;
    };
    const Case cases[] = {
        {{50, 50}, 20, 200, 200},
        {{20, 5}, 8, 100, 100},  // centre in the top rows: the lower-left quarter fills them too
        {{30, 0}, 12, 100, 100},
        {{3, 4}, 10, 100, 100},  // clamped at the left and top edges
        {{95, 95}, 10, 99, 99},  // clamped at the right and bottom edges
    };
    for (const Case& c : cases) {
        auto circle = MCLine::MakeCircle(c.centre, c.radius, c.maxX, c.maxY);
        const auto path = PathOf(*circle);
        ASSERT_GT(path.size(), 4u);
        EXPECT_EQ(circle->GetStart(), c.centre);
        EXPECT_EQ(circle->GetEnd(), MCPoint(c.centre.x, c.centre.y - c.radius));
        EXPECT_EQ(circle->m_nRadius, c.radius);
        EXPECT_EQ(path.front(), path.back());  // closed
        EXPECT_TRUE(Connected(path)) << c.centre.x << "," << c.centre.y;
        for (const MCPoint& p : path) {
            EXPECT_TRUE(p.x >= 0 && p.x <= c.maxX && p.y >= 0 && p.y <= c.maxY);
            const double d = std::hypot(p.x - c.centre.x, p.y - c.centre.y);
            if (p.x > 0 && p.y > 0 && p.x < c.maxX && p.y < c.maxY) {
                EXPECT_NEAR(d, c.radius, 1.5);
            }
        }
    }
    // Clockwise on the screen from the top point: right side before the bottom.
    const auto path = PathOf(*MCLine::MakeCircle({50, 50}, 20, 200, 200));
    EXPECT_EQ(path.front(), MCPoint(50, 30));
    const auto right = std::find(path.begin(), path.end(), MCPoint(70, 50));
    const auto bottom = std::find(path.begin(), path.end(), MCPoint(50, 70));
    const auto left = std::find(path.begin(), path.end(), MCPoint(30, 50));
    ASSERT_TRUE(right != path.end() && bottom != path.end() && left != path.end());
    EXPECT_TRUE(right < bottom && bottom < left);
}

TEST(LineGeometry, AngleOfAPointAgainstALine)
{
    struct Case {
        MCPoint p0, p1, q;
        double expected;
    };
    const Case cases[] = {
        {{0, 0}, {10, 0}, {10, 0}, 0.0},     {{0, 0}, {10, 0}, {0, -10}, 90.0},
        {{0, 0}, {10, 0}, {-10, 0}, 180.0},  {{0, 0}, {10, 0}, {0, 10}, 270.0},
        {{0, 0}, {0, -10}, {10, 0}, 270.0},  {{0, 0}, {0, 10}, {10, 0}, 90.0},
        {{5, 5}, {5, 5}, {9, 9}, 0.0},       {{0, 0}, {10, 0}, {0, 0}, 0.0},
        {{0, 0}, {10, -10}, {0, -10}, 45.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(PointAngleDeg(c.p0, c.p1, c.q), c.expected, 1e-9) << c.q.x << "," << c.q.y;
    EXPECT_NEAR(LineAngleDeg(0, 0, -10, 0), 180.0, 1e-12);
    EXPECT_EQ(LineAngleDeg(3, 3, 3, 0), 90.0);
    EXPECT_EQ(LineAngleDeg(3, 3, 3, 9), -90.0);
}

TEST(LineGeometry, ClippingMovesAnEndOntoTheBorderAlongTheLine)
{
    struct Case {
        MCPoint p, anchor;
        MCPoint expected;
    };
    // Image 100 x 100: x and y in 0..99.
    const Case
        cases[] =
            {
                {{-50, 50}, {50, 50}, {0, 50}},   {{150, 100}, {50, 50}, {99, 74}},
                {{50, -30}, {50, 50}, {50, 0}},   {{50, 130}, {50, 50}, {50, 99}},
                {{-50, -150}, {50, 50}, {25, 0}},  // left first, then top, each on what the last left
                {{20, 30}, {50, 50}, {20, 30}},    // inside: unchanged
            };
    for (const Case& c : cases) {
        MCPoint p = c.p;
        ClipLineEnd(p, c.anchor, 100, 100);
        EXPECT_EQ(p, c.expected) << c.p.x << "," << c.p.y;
    }
}

TEST(LineGeometry, ParaxialAtAPixel)
{
    struct Case {
        MCPoint t;
        double u;
        int d;
        MCPoint a, b;
    };
    const Case cases[] = {
        {{50, 50}, 0.0, 10, {50, 40}, {50, 60}},   // across a horizontal curve
        {{50, 50}, 90.0, 10, {40, 50}, {60, 50}},  // across a vertical one
        {{5, 50}, 90.0, 20, {0, 50}, {25, 50}},    // clipped onto the left border
        {{5, 5}, 45.0, 20, {0, 0}, {19, 19}},      // clipped along its own direction
        {{98, 2}, 0.0, 10, {98, 0}, {98, 12}},
    };
    for (const Case& c : cases) {
        const auto line = MakeParaxialAt(c.t, c.u, c.d, 100, 100);
        EXPECT_EQ(line->GetStart(), c.a) << c.t.x << "," << c.t.y << " " << c.u;
        EXPECT_EQ(line->GetEnd(), c.b) << c.t.x << "," << c.t.y << " " << c.u;
        EXPECT_GT(line->GetPathCount(), 0u);
    }
}

TEST(LineGeometry, CurrentIndexAfterRemoving)
{
    struct Case {
        int current, removed, expected;
    };
    const Case cases[] = {
        {2, 2, 1},  // the last one: the new last becomes current
        {0, 0, 0},  // the first: index kept, now the former second
        {1, 0, 1},  // kept while still inside
        {2, 0, 1},  // ran past the end
        {1, 5, 1},  // no such index: nothing removed
        {-1, 1, -1},
    };
    for (const Case& c : cases) {
        MCLineArray lines;
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(lines.AddLine({0, i}, {10, i}));
        EXPECT_EQ(lines.GetCurrentIndex(), 2);  // adding makes the new line current
        lines.SetCurrentIndex(c.current);
        lines.RemoveAt(c.removed);
        EXPECT_EQ(lines.GetCurrentIndex(), c.expected) << c.current << " " << c.removed;
    }

    MCLineArray lines;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(lines.AddLine({0, i}, {10, i}));
        lines.GetCurrent()->m_nId = i % 2;
    }
    lines.RemoveById(1);
    ASSERT_EQ(lines.GetCount(), 2);
    EXPECT_EQ(lines.GetAt(0)->m_y0, 0);
    EXPECT_EQ(lines.GetAt(1)->m_y0, 2);
    EXPECT_EQ(lines.GetCurrentIndex(), 1);
    lines.RemoveAt(0);
    lines.RemoveAt(0);
    EXPECT_EQ(lines.GetCurrentIndex(), -1);
    EXPECT_EQ(lines.GetCurrent(), nullptr);

    EXPECT_FALSE(lines.AddCopy(nullptr));
    const MCLine unset({-1, -1}, {-1, -1});
    EXPECT_TRUE(lines.AddCopy(&unset));  // the copy has as many points as its source: none
    lines.RemoveAll();
    EXPECT_EQ(lines.GetCount(), 0);
    EXPECT_EQ(lines.GetCurrentIndex(), -1);
}

}  // namespace
