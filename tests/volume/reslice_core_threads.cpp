// Both orthogonal reslices of one stack built at once on the two workers: they only read the shared
// frames, and each gives what it gives alone on the calling thread.

#include "volume/cross_lines.h"
#include "volume/line_geometry.h"
#include "volume/reslice_core.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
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

}  // namespace
