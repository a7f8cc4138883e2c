// Both orthogonal reslices of one stack built at once on the two workers: they only read the shared
// frames, and each gives what it gives alone on the calling thread.

#include "volume/cross_lines.h"
#include "volume/line_geometry.h"
#include "volume/reslice_core.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

TEST(ResliceCoreThreads, TwoWorkersMatchTheCallingThread)
{
    std::vector<std::unique_ptr<MCImage>> images;
    std::vector<const MCImageData*> frames;
    for (int f = 0; f < 30; ++f) {
        std::unique_ptr<MCImage> img(MCImage::Create(48, 40, 16));
        uint16_t* p = reinterpret_cast<uint16_t*>(img->GetBits());
        for (int i = 0; i < 48 * 40; ++i)
            p[i] = uint16_t(f * 2000 + i);
        frames.push_back(img->GetData());
        images.push_back(std::move(img));
    }
    const ResliceStack stack{frames, 1.5, 100, 200};
    const double angles[3] = {33, 0, 0};
    const OrthoLayout o = PlanOrthoMpr(48, 40, 30, 10, 1.5, 20, 17, angles);
    for (bool quick : {true, false}) {
        MCLine lines[2] = {MCLine(o.lines[0].a.start, o.lines[0].a.end),
                           MCLine(o.lines[0].b.start, o.lines[0].b.end)};
        std::unique_ptr<MCImage> built[2];
        RunOnTwoThreads([&](int i) {
            ResliceStatus st;
            built[i] = ResliceAlongLine(stack, lines[i], 0, 0, !quick, st);
        });
        for (int i = 0; i < 2; ++i) {
            ResliceStatus st;
            std::unique_ptr<MCImage> alone = ResliceAlongLine(stack, lines[i], 0, 0, !quick, st);
            ASSERT_TRUE(built[i]);
            ASSERT_TRUE(alone);
            ASSERT_EQ(alone->GetDataSizeBytes(), built[i]->GetDataSizeBytes());
            EXPECT_EQ(0, std::memcmp(alone->GetData(), built[i]->GetData(), alone->GetDataSizeBytes()));
        }
    }
}

// The kept pair: every Run hands index 0 and 1 to the same two threads (never the caller's) and
// returns only once both are done, so what they wrote is there to read; the destructor joins them.
TEST(ResliceCoreThreads, KeptWorkersServeEveryRun)
{
    std::thread::id seen[2];
    {
        ResliceWorkers workers;
        for (int run = 0; run < 200; ++run) {
            int out[2] = {-1, -1};
            std::thread::id ids[2];
            workers.Run([&](int i) {
                ids[i] = std::this_thread::get_id();
                out[i] = run * 2 + i;
            });
            ASSERT_EQ(run * 2, out[0]);
            ASSERT_EQ(run * 2 + 1, out[1]);
            ASSERT_NE(ids[0], ids[1]);
            ASSERT_NE(std::this_thread::get_id(), ids[0]);
            ASSERT_NE(std::this_thread::get_id(), ids[1]);
            if (run == 0) {
                seen[0] = ids[0];
                seen[1] = ids[1];
            }
            ASSERT_EQ(seen[0], ids[0]);
            ASSERT_EQ(seen[1], ids[1]);
        }
    }
    ResliceWorkers idle;  // started and joined without ever running
}

}  // namespace
