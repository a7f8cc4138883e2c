// Work spread over frame workers while the calling thread keeps using the same frame records, as the
// normalised volume's build does while the UI thread paints between its progress steps: every frame
// done once, progress ending at the count, layers read under their locks, and an on-demand layer
// that held no image holding none afterwards.

#include "dicom/dicom_file.h"
#include "dicom/support/load_helpers.h"
#include "imaging/image_buffer.h"
#include "volume/frame_workers.h"
#include "volume/layer.h"
#include "volume/series_frame.h"
#include "volume/support/series_files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

namespace {

TEST(FrameWorkersThreads, LayersReadOnWorkersWhileTheCallerDrawsThem)
{
    kt::TempFolder tmp;
    ASSERT_TRUE(tmp.ok());
    kt::SliceOptions slice;
    slice.rows = 16;
    slice.columns = 24;
    slice.frames = 24;
    const QString path = tmp.write("MF", kt::SliceBytes(slice));
    CDicomFile file;
    ASSERT_TRUE(file.LoadLazy(path));
    std::vector<std::unique_ptr<MCSeriesFrame>> records = kt::OnDemandRecords(file);
    ASSERT_EQ(int(records.size()), slice.frames);
    // Frame 3 is on the screen: decoded and drawn before the work starts.
    ASSERT_NE(records[3]->GetBitmap(), nullptr);

    for (const unsigned threads : {1u, 3u, 8u, 0u}) {
        SCOPED_TRACE(threads);
        std::vector<std::atomic<int>> runs(records.size());
        std::vector<uint16_t> second(records.size(), 0);
        std::vector<uint32_t> reports;
        RunOnFrameWorkers(
            uint32_t(records.size()),
            [&](uint32_t k) {
                ++runs[k];
                records[k]->m_pLayer->ReadImage(
                    [&](const MCImage& image) { std::memcpy(&second[k], image.GetBits() + 2, 2); });
            },
            [&](uint32_t done) {
                reports.push_back(done);
                // What a paint between two steps does with the frames it shows.
                records[3]->GetBitmap();
                records[4]->GetImage();
                records[4]->Release();
            },
            threads);
        for (size_t k = 0; k < records.size(); ++k) {
            EXPECT_EQ(runs[k].load(), 1) << k;
            EXPECT_EQ(second[k], uint16_t(k * 100 + 1)) << k;
            EXPECT_EQ(records[k]->m_pLayer->PeekImage() != nullptr, k == 3) << k;
        }
        EXPECT_NE(records[3]->m_pLayer->PeekBitmap(), nullptr);
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back(), records.size());
        for (size_t i = 1; i < reports.size(); ++i)
            EXPECT_LE(reports[i - 1], reports[i]);
    }
}

TEST(FrameWorkersThreads, NothingToDoReportsOnce)
{
    std::vector<uint32_t> reports;
    RunOnFrameWorkers(
        0, [](uint32_t) { ADD_FAILURE(); }, [&](uint32_t done) { reports.push_back(done); });
    EXPECT_EQ(reports, std::vector<uint32_t>{0});
}

}  // namespace
