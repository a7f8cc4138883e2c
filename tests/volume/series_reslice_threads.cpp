// The orthogonal reslices on their two workers over a series decoded on demand: no race, every
// layer holds its image afterwards, and the reslices equal those of the same series decoded at load.

#include "dicom/support/load_helpers.h"
#include "framework/hooks.h"
#include "framework/support/qt_app.h"
#include "imaging/image_buffer.h"
#include "volume/dicom_series.h"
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
    std::vector<QString> names;
    for (int k = 0; k < 12; ++k) {
        kt::SliceOptions slice;
        slice.rows = 16;
        slice.columns = 24;
        slice.base = k * 400;
        slice.sopInstance = "1.2.3.4." + std::to_string(k + 1);
        const QString name = QStringLiteral("IM%1").arg(k, 2, 10, QLatin1Char('0'));
        tmp.write(name, kt::SliceBytes(slice));
        names.push_back(name);
    }
    MCDicomSeries lazy, eager;
    lazy.SetAvailableMemoryProvider([] { return 0.0; });
    eager.SetAvailableMemoryProvider([] { return 1.0e9; });
    for (MCDicomSeries* s : {&lazy, &eager}) {
        kt::BuildSeriesTree(s->m_StudyTree, tmp.root(), names);
        ASSERT_TRUE(s->LoadFiles(0, 0, 0));
        s->m_nCurrentFrame = 5;
    }
    ASSERT_EQ(1, lazy.m_bOnDemand);
    ASSERT_EQ(0, eager.m_bOnDemand);
    for (const auto& f : lazy.m_Frames)
        if (f->m_pLayer)
            f->Release();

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
