#include "volume/iso_surface.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

TEST(IsoSurfaceThreads, EightWorkersGiveTheSequentialListBitForBit)
{
    // Noise around the isovalue makes every slab busy and every case of the table occur.
    const uint32_t w = 97, h = 83, d = 41;
    std::vector<float> v(static_cast<std::size_t>(w) * h * d);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> level(0, 4);
    // A band of rows holds the noise (kept small, so the test stays quick under the thread
    // sanitizer); it crosses every slab.
    for (uint32_t z = 0; z < d; ++z)
        for (uint32_t y = 0; y < h / 10; ++y)
            for (uint32_t x = 0; x < w; ++x)
                v[(static_cast<std::size_t>(z) * h + y) * w + x] = level(rng) * 0.25f;  // 0.5 too
    MCIsoSurface seq, par;
    const std::size_t n = seq.Build({v.data(), w, h, d}, 0.5f, 1);
    ASSERT_GT(n, 0u);
    ASSERT_EQ(par.Build({v.data(), w, h, d}, 0.5f, MCIsoSurface::kWorkers), n);
    EXPECT_TRUE(seq.merged() == par.merged());
    // The chunks come in slab order.
    const auto chunks = par.chunks();
    ASSERT_EQ(chunks.size(), 8u);
    for (std::size_t i = 0; i < chunks.size(); ++i)
        for (const MCIsoVertex& p : chunks[i]) {
            ASSERT_GE(p.x, i * 32 / 256.0f);
            ASSERT_LE(p.x, (i + 1) * 32 / 256.0f);
        }
}

}  // namespace
