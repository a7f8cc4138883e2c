#include "volume/iso_surface.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

using V = MCIsoVertex;

// Four corners of a unit tetrahedron: the interpolated points are easy to name.
const V kC[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

V mid(int a, int b) { return {(kC[a].x + kC[b].x) / 2, (kC[a].y + kC[b].y) / 2, (kC[a].z + kC[b].z) / 2}; }

std::vector<V> emitted(const float (&f)[4])
{
    MCIsoSurface s;
    std::vector<float> one(1, 0.0f);
    s.Prepare({one.data(), 1, 1, 1}, 0.5f, 1);
    s.EmitTetrahedron(0, kC, f);
    return s.workers()[0].vertices;
}

struct TetCase {
    const char* name;
    float f[4];
    std::vector<V> expected;
};

TEST(IsoTetrahedron, CasesOfTheTable)
{
    const std::vector<TetCase> cases = {
        {"all below", {0.2f, 0.3f, 0.1f, 0.4f}, {}},
        {"all above", {0.6f, 0.7f, 0.9f, 0.8f}, {}},
        {"one below: midpoints of the edges from it",
         {0.2f, 0.8f, 0.8f, 0.8f},
         {mid(0, 1), mid(0, 2), mid(0, 3)}},
        {"one above: LT outer", {0.2f, 0.2f, 0.8f, 0.2f}, {mid(0, 2), mid(1, 2), mid(3, 2)}},
        {"two and two: A, B, C, B, C, E",
         {0.2f, 0.2f, 0.8f, 0.8f},
         {mid(0, 2), mid(0, 3), mid(1, 2), mid(0, 3), mid(1, 2), mid(1, 3)}},
        {"equal corner, others above", {0.5f, 0.8f, 0.8f, 0.8f}, {}},
        {"equal corner, others below", {0.2f, 0.5f, 0.2f, 0.2f}, {}},
        {"two equal, two above", {0.5f, 0.8f, 0.5f, 0.8f}, {}},
        {"two equal, one each side", {0.8f, 0.5f, 0.2f, 0.5f}, {kC[1], kC[3], mid(2, 0)}},
        {"one equal, one below, two above", {0.5f, 0.2f, 0.8f, 0.8f}, {kC[0], mid(1, 2), mid(1, 3)}},
        {"one equal, two below, one above", {0.2f, 0.8f, 0.5f, 0.2f}, {kC[2], mid(0, 1), mid(3, 1)}},
        {"three equal", {0.5f, 0.9f, 0.5f, 0.5f}, {kC[0], kC[2], kC[3]}},
        {"four equal: four faces",
         {0.5f, 0.5f, 0.5f, 0.5f},
         {kC[0], kC[1], kC[2], kC[1], kC[2], kC[3], kC[2], kC[3], kC[0], kC[3], kC[0], kC[1]}},
    };
    for (const TetCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<V> got = emitted(c.f);
        ASSERT_EQ(got.size(), c.expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].x, c.expected[i].x, 1e-6) << i;
            EXPECT_NEAR(got[i].y, c.expected[i].y, 1e-6) << i;
            EXPECT_NEAR(got[i].z, c.expected[i].z, 1e-6) << i;
        }
    }
}

TEST(IsoTetrahedron, InterpolatesInSinglePrecisionFromTheLowCorner)
{
    // (0.5 - 0.2) / (0.7 - 0.2) along the edge, computed as the float steps give it.
    const float f[4] = {0.2f, 0.7f, 0.7f, 0.7f};
    const std::vector<V> got = emitted(f);
    ASSERT_EQ(got.size(), 3u);
    const float t = (0.5f - 0.2f) / (0.7f - 0.2f);
    EXPECT_EQ(got[0], (V{0.0f + t * (1.0f - 0.0f), 0, 0}));
}

// A ball of radius r (normalised) around the centre: 1 inside, 0 outside.
std::vector<float> ball(uint32_t w, uint32_t h, uint32_t d, float r)
{
    std::vector<float> v(static_cast<std::size_t>(w) * h * d);
    for (uint32_t z = 0; z < d; ++z)
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                const float dx = (x + 0.5f) / w - 0.5f, dy = (y + 0.5f) / h - 0.5f,
                            dz = (z + 0.5f) / d - 0.5f;
                v[(static_cast<std::size_t>(z) * h + y) * w + x] =
                    dx * dx + dy * dy + dz * dz < r * r ? 1.0f : 0.0f;
            }
    return v;
}

TEST(IsoSurface, NothingBelowTheIsovalueOrWithoutAVolume)
{
    std::vector<float> low(40 * 30 * 20, 0.3f);
    MCIsoSurface s;
    EXPECT_EQ(s.Build({low.data(), 40, 30, 20}, 0.5f), 0u);
    EXPECT_TRUE(s.chunks().empty());
    EXPECT_FALSE(s.allocationFailed());
    // No samples, or an axis of length 0: an empty surface, nothing read.
    EXPECT_EQ(s.Build({nullptr, 40, 30, 20}, 0.5f), 0u);
    EXPECT_EQ(s.Build({low.data(), 0, 30, 20}, 0.5f), 0u);
    EXPECT_EQ(s.Build({low.data(), 40, 30, 0}, 0.5f), 0u);
    EXPECT_TRUE(s.merged().empty());
}

TEST(IsoSurface, CellParityChoosesTheTetrahedra)
{
    // 257 x 257 x 65 samples: grid point i lands on sample i exactly. A single high sample at a cell's
    // corner 0 is met by four tetrahedra of the even table but only one of the odd table.
    const uint32_t w = 257, h = 257, d = 65;
    std::vector<float> v(static_cast<std::size_t>(w) * h * d, 0.0f);
    v[0] = 1.0f;  // grid point (0, 0, 0): corner 0 of cell (0, 0, 0), even
    v[1] = 1.0f;  // grid point (1, 0, 0): corner 0 of cell (1, 0, 0), odd
    MCIsoSurface s;
    s.Prepare({v.data(), w, h, d}, 0.5f, 2);
    s.ProcessSlab(1, 1, 2);
    EXPECT_EQ(s.workers()[1].vertices.size(), 3u);  // odd table: corner 0 only in 4, 0, 1, 3
    MCIsoSurface e;
    std::vector<float> only0(v.size(), 0.0f);
    only0[0] = 1.0f;
    e.Prepare({only0.data(), w, h, d}, 0.5f, 1);
    e.ProcessSlab(0, 0, 1);
    EXPECT_EQ(e.workers()[0].vertices.size(), 12u);  // even table: corner 0 in four tetrahedra
}

TEST(IsoSurface, LastCellsSampleTheLastColumn)
{
    const uint32_t w = 300, h = 20, d = 10;
    std::vector<float> v(static_cast<std::size_t>(w) * h * d, 0.0f);
    for (uint32_t z = 0; z < d; ++z)
        for (uint32_t y = 0; y < h; ++y)
            v[(static_cast<std::size_t>(z) * h + y) * w + (w - 1)] = 1.0f;
    MCIsoSurface s;
    s.Prepare({v.data(), w, h, d}, 0.5f, 1);
    EXPECT_EQ(s.SampleIndex({1.0f, 0.0f, 0.0f}), w - 1);
    EXPECT_EQ(s.SampleIndex({1.0f, 1.0f, 1.0f}), static_cast<std::size_t>(w) * h * d - 1);
    s.ProcessSlab(0, 255, 256);
    EXPECT_GT(s.workers()[0].vertices.size(), 0u);
    for (const V& p : s.workers()[0].vertices)
        EXPECT_GE(p.x, 255.0f / 256.0f);
}

TEST(IsoSurface, FastSlabMatchesSamplingEachTetrahedron)
{
    // The slab walk reads shared corner values once; sampling each tetrahedron's corners from its
    // positions, as the definition goes, must give the same list bit for bit.
    const uint32_t w = 61, h = 47, d = 23;
    const std::vector<float> v = ball(w, h, d, 0.3f);
    MCIsoSurface fast;
    ASSERT_GT(fast.Build({v.data(), w, h, d}, 0.5f, 1), 0u);

    MCIsoSurface ref;
    ref.Prepare({v.data(), w, h, d}, 0.5f, 1);
    const int x0 = 96, x1 = 128;  // the slab of worker 3
    for (int x = x0; x < x1; ++x)
        for (int y = 0; y < 256; ++y)
            for (int z = 0; z < 64; ++z)
                for (const auto& tet : MCIsoSurface::kTetrahedra[(x + y + z) % 2]) {
                    V c[4];
                    for (int i = 0; i < 4; ++i) {
                        const auto& o = MCIsoSurface::kCorners[tet[i]];
                        c[i] = {x / 256.0f + o[0] / 256.0f, y / 256.0f + o[1] / 256.0f,
                                z / 64.0f + o[2] / 64.0f};
                    }
                    ref.ProcessTetrahedron(0, c);
                }
    EXPECT_GT(ref.workers()[0].vertices.size(), 0u);
    EXPECT_TRUE(ref.workers()[0].vertices == fast.workers()[3].vertices);
}

TEST(IsoSurface, BallGivesClosedTrianglesNearItsRadius)
{
    const uint32_t w = 64, h = 64, d = 32;
    const std::vector<float> v = ball(w, h, d, 0.3f);
    MCIsoSurface s;
    const std::size_t n = s.Build({v.data(), w, h, d}, 0.5f);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(n % 3, 0u);
    const std::vector<V> all = s.merged();
    ASSERT_EQ(all.size(), n);
    for (const V& p : all) {
        const float r = std::sqrt((p.x - 0.5f) * (p.x - 0.5f) + (p.y - 0.5f) * (p.y - 0.5f) +
                                  (p.z - 0.5f) * (p.z - 0.5f));
        EXPECT_NEAR(r, 0.3f, 0.06f);
    }
}

}  // namespace
