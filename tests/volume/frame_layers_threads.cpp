// Frame records read from worker threads: two workers reading every record of one on-demand file
// (as the orthogonal reslices do) and building bitmaps of different records at once.

#include "dicom/dicom_file.h"
#include "dicom/support/load_helpers.h"
#include "imaging/image_buffer.h"
#include "volume/series_frame.h"
#include "volume/support/series_files.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

TEST(FrameLayersThreads, OnDemandRecordsOfOneFile)
{
    kt::TempFolder tmp;
    ASSERT_TRUE(tmp.ok());
    kt::SliceOptions slice;
    slice.frames = 8;
    // Each data byte of 0x01 sets the low bit of one eight-pixel row of the 8 x 8 plane, so column
    // 0 of every row is burnt in magenta, which the pixel (0, 3) check relies on.
    slice.overlays.push_back({0x6000, 8, 8, "G ", std::nullopt, std::vector<uint8_t>(8, 0x01)});
    const QString path = tmp.write("MF", kt::SliceBytes(slice));
    CDicomFile file;
    ASSERT_TRUE(file.LoadLazy(path));
    std::vector<std::unique_ptr<MCSeriesFrame>> records = kt::OnDemandRecords(file);
    ASSERT_EQ(int(records.size()), slice.frames);

    std::vector<const MCImage*> seen[2];
    std::vector<QImage*> bitmaps(records.size(), nullptr);
    // Each worker writes only its own seen list and only the bitmap slots whose index has its
    // parity, so both threads read every record while never writing the same element.
    auto worker = [&](int w) {
        for (size_t k = 0; k < records.size(); ++k) {
            seen[w].push_back(records[k]->GetImage());
            if (k % 2 == size_t(w))
                bitmaps[k] = records[k]->GetBitmap();
        }
    };
    std::thread a(worker, 0);
    std::thread b(worker, 1);
    a.join();
    b.join();

    for (size_t k = 0; k < records.size(); ++k) {
        SCOPED_TRACE(k);
        ASSERT_NE(seen[0][k], nullptr);
        EXPECT_EQ(seen[0][k], seen[1][k]);  // decoded once, shared
        // Sample 1 of frame k is expected to hold k * 100 + 1, so each record must hand back its
        // own frame and not one decoded for another record.
        EXPECT_EQ(reinterpret_cast<const uint16_t*>(seen[0][k]->GetBits())[1], uint16_t(k * 100 + 1));
        ASSERT_NE(bitmaps[k], nullptr);
        EXPECT_EQ(bitmaps[k]->pixel(0, 3), 0xFFFF00FFu);
        // Decoding through the records leaves the file's own frame slots empty.
        EXPECT_EQ(file.PeekFrame(int(k)), nullptr);
    }
}

}  // namespace
