// The gray-level table is built once while several threads make and convert images at the same time
// (the reslice workers do exactly this).

#include "imaging/color_maps.h"
#include "imaging/image_buffer.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(GrayLevelTableThreads, FirstUseFromManyThreadsSeesOneCompleteTable)
{
    constexpr int kThreads = 8;
    std::vector<std::thread> workers;
    std::vector<int> grays(kThreads, -1), firsts(kThreads, -1);
    std::vector<const uint8_t*> tables(kThreads, nullptr);
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([t, &grays, &firsts, &tables] {
            // Each thread makes its own image (the constructor builds the table on first use) and
            // converts it to gray through the table.
            const uint8_t rgb[] = {255, 255, 255, 0, 255, 0};
            MCImage img(rgb, 2, 1, 24, false, 0, 0);
            MCImageData* g = MCImage::ConvertToGray8(img.GetData());
            if (g) {
                firsts[size_t(t)] = MCImage::GetDataBits(g)[0];
                grays[size_t(t)] = MCImage::GetDataBits(g)[1];
                MCImage::FreeData(g);
            }
            tables[size_t(t)] = GrayLevelTable();
        });
    }
    for (auto& w : workers) {
        w.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(firsts[size_t(t)], 255) << t;
        EXPECT_EQ(grays[size_t(t)], 150) << t;
        EXPECT_EQ(tables[size_t(t)], tables[0]) << t;
    }
    // The last entry is written last: a table seen half-built would miss it.
    EXPECT_EQ(tables[0][(1u << 24) - 1], 255);
}
