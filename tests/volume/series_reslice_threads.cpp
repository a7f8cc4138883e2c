// The orthogonal reslices on their two workers over a series decoded on demand: no race, every
// layer holds its image afterwards, and the reslices equal those of the same series decoded at load.

#include "dicom/dicom_file.h"
#include "dicom/support/load_helpers.h"
#include "framework/hooks.h"
#include "framework/support/qt_app.h"
#include "imaging/image_buffer.h"
#include "volume/dicom_series.h"
#include "volume/frame_handover.h"
#include "volume/support/series_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

bool SameImage(const MCImage* a, const MCImage* b)
{
    return a && b && a->GetWidth() == b->GetWidth() && a->GetHeight() == b->GetHeight() &&
           a->GetDataSizeBytes() == b->GetDataSizeBytes() &&
           std::memcmp(a->GetBits(), b->GetBits(), size_t(a->GetWidth()) * a->GetHeight() * 2) == 0;
}

// Records of one multi-frame file: decoded on first use (lazy) or decoded and handed over at once.
// Built by hand rather than through LoadFiles, whose progress window runs Qt's thread pool.
void Fill(MCDicomSeries& series, CDicomFile& file, bool onDemand)
{
    std::vector<std::unique_ptr<MCImage>> decoded;
    std::unique_ptr<MCImage> sample;
    if (onDemand)
        sample = TakeFileFrame(file, 0);
    else
        decoded = TakeFileFrames(file);
    for (int k = 0; k < int(file.GetFrameCount()); ++k) {
        if (onDemand)
            series.m_Frames.push_back(
                std::make_unique<MCSeriesFrame>(MCOnDemandFrame{}, &file, sample.get(), k));
        else
            series.m_Frames.push_back(
                std::make_unique<MCSeriesFrame>(&file, std::move(decoded[size_t(k)]), k));
        series.m_FrameOrder.push_back({k, 1});
    }
    series.m_bOnDemand = onDemand ? 1 : 0;
    series.m_bLoaded = 1;
    series.m_nCurrentFrame = 5;
}

TEST(SeriesResliceThreads, OnDemandSeriesMatchesDecodedAtLoad)
{
    fwtest::app();
    fw::resetHooks();
    std::vector<QString> messages;
    fw::hooks().messageBox = [&](const QString& text, fw::Icon, int) {
        messages.push_back(text);
        return 1;
    };
    kt::TempFolder tmp;
    ASSERT_TRUE(tmp.ok());
    kt::SliceOptions slice;
    slice.rows = 16;
    slice.columns = 24;
    slice.frames = 12;
    const QString path = tmp.write("MF", kt::SliceBytes(slice));
    CDicomFile lazyFile, eagerFile;
    ASSERT_TRUE(lazyFile.LoadLazy(path));
    ASSERT_TRUE(eagerFile.Load(path, true));
    MCDicomSeries lazy, eager;
    Fill(lazy, lazyFile, true);
    Fill(eager, eagerFile, false);
    for (const auto& f : lazy.m_Frames)
        ASSERT_EQ(nullptr, f->m_pLayer->PeekImage());

    for (bool quick : {true, false}) {
        SCOPED_TRACE(quick);
        lazy.SetOrthoMpr(7, 9, 30, 10, 0, quick);
        eager.SetOrthoMpr(7, 9, 30, 10, 0, quick);
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(lazy.m_pResliceFrames[i]);
            ASSERT_TRUE(eager.m_pResliceFrames[i]);
            EXPECT_TRUE(
                SameImage(lazy.m_pResliceFrames[i]->GetImage(), eager.m_pResliceFrames[i]->GetImage()));
        }
        for (const auto& f : lazy.m_Frames) {
            ASSERT_TRUE(f->m_pLayer);
            EXPECT_NE(nullptr, f->m_pLayer->PeekImage());
        }
    }
    EXPECT_TRUE(messages.empty());
    fw::resetHooks();
}

}  // namespace
