// Two threads asking one file for frames at once, as the two orthogonal-reslice workers do: the
// decoding inside the file is serialised, and every frame comes out right.

#include "dicom/dicom_file.h"
#include "imaging/image_buffer.h"

#include "support/frame_checks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Each worker walks every frame, the second one backwards, and takes the images over when `take`
// is set (as a frame layer takes an on-demand image over); the taker owns what it got.
void RunTwoWorkers(CDicomFile& file, int frames, bool take, std::vector<MCImage*> (&got)[2])
{
    std::atomic<bool> go{false};
    auto work = [&](int w) {
        while (!go.load())
            std::this_thread::yield();
        for (int i = 0; i < frames; ++i) {
            const int k = w == 0 ? i : frames - 1 - i;
            // Taken in one locked step: the other worker cannot free it in between.
            MCImage* image = take ? file.TakeFrame(k).release() : file.GetFrame(k);
            if (image && image->GetData())
                (void)image->GetBits()[0];
            got[w][size_t(k)] = image;
        }
    };
    got[0].assign(size_t(frames), nullptr);
    got[1].assign(size_t(frames), nullptr);
    std::thread a(work, 0), b(work, 1);
    go = true;
    a.join();
    b.join();
}

TEST(FramesThreads, OnDemandNativeFramesReadAgainFromTheFile)
{
    const NpyArray expected = kt::LoadExpected("frames/multiframe12_expected.npy");
    CDicomFile file;
    ASSERT_TRUE(file.LoadLazy(kt::FixtureQPath("frames/multiframe12.dcm")));
    std::vector<MCImage*> got[2];
    RunTwoWorkers(file, 12, false, got);
    for (int k = 0; k < 12; ++k) {
        ASSERT_NE(got[0][size_t(k)], nullptr) << k;
        // Both workers see the one image of the frame.
        EXPECT_EQ(got[0][size_t(k)], got[1][size_t(k)]) << k;
        EXPECT_TRUE(kt::ImageMatches(got[0][size_t(k)], expected, size_t(k))) << k;
    }
}

TEST(FramesThreads, WorkersTakeTheImagesOver)
{
    const NpyArray expected = kt::LoadExpected("frames/multiframe12_expected.npy");
    CDicomFile file;
    ASSERT_TRUE(file.LoadLazy(kt::FixtureQPath("frames/multiframe12.dcm")));
    std::vector<MCImage*> got[2];
    RunTwoWorkers(file, 12, true, got);
    for (int k = 0; k < 12; ++k) {
        MCImage* a = got[0][size_t(k)];
        MCImage* b = got[1][size_t(k)];
        // Each image has one owner: a frame taken by one worker is decoded anew for the other.
        EXPECT_NE(a, nullptr) << k;
        EXPECT_NE(b, nullptr) << k;
        EXPECT_NE(a, b) << k;
        for (MCImage* image : {a, b}) {
            if (image) {
                EXPECT_TRUE(kt::ImageMatches(image, expected, size_t(k))) << k;
            }
            delete image;
        }
        EXPECT_EQ(file.PeekFrame(k), nullptr);
    }
}

TEST(FramesThreads, TakingAllWhileAnotherTakesOne)
{
    const NpyArray expected = kt::LoadExpected("frames/multiframe12_expected.npy");
    CDicomFile file;
    ASSERT_TRUE(file.LoadLazy(kt::FixtureQPath("frames/multiframe12.dcm")));
    std::vector<std::unique_ptr<MCImage>> all, single(12);
    std::atomic<bool> go{false};
    std::thread a([&] {
        while (!go.load())
            std::this_thread::yield();
        all = file.TakeFrames();
    });
    std::thread b([&] {
        while (!go.load())
            std::this_thread::yield();
        for (int k = 11; k >= 0; --k)
            single[size_t(k)] = file.TakeFrame(k);
    });
    go = true;
    a.join();
    b.join();
    ASSERT_EQ(all.size(), 12u);
    for (size_t k = 0; k < 12; ++k) {
        ASSERT_NE(single[k], nullptr) << k;
        EXPECT_TRUE(kt::ImageMatches(single[k].get(), expected, k)) << k;
        // A frame the other thread had taken before TakeFrames reached it is not handed out twice.
        if (all[k]) {
            EXPECT_NE(all[k].get(), single[k].get()) << k;
            EXPECT_TRUE(kt::ImageMatches(all[k].get(), expected, k)) << k;
        }
    }
    EXPECT_FALSE(file.OwnsFrames());
}

TEST(FramesThreads, CompressedFramesFromResidentPixelData)
{
    // Frame 3 is missing, so the file decodes on demand from the fragments kept in memory.
    const NpyArray expected = kt::LoadExpected("frames/rle_missing_frame3_expected.npy");
    CDicomFile file;
    ASSERT_TRUE(file.Load(kt::FixtureQPath("frames/rle_missing_frame3.dcm"), true));
    ASSERT_TRUE(file.IsPixelDataResident());
    std::vector<MCImage*> got[2];
    RunTwoWorkers(file, 4, false, got);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(got[0][size_t(k)], got[1][size_t(k)]) << k;
        EXPECT_TRUE(kt::ImageMatches(got[0][size_t(k)], expected, size_t(k))) << k;
    }
    EXPECT_EQ(got[0][3], nullptr);
    EXPECT_EQ(got[1][3], nullptr);
}

}  // namespace
