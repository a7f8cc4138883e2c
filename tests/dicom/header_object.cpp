// The data-set object: its starting state, and Reset bringing a used one back to it.

#include "dicom/dicom_header.h"

#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

namespace {

void ExpectNew(const CDicomHeader& h)
{
    EXPECT_TRUE(h.IsEmpty());
    EXPECT_TRUE(h.GetFileName().isEmpty());
    EXPECT_TRUE(h.GetFolder().isEmpty());
    EXPECT_TRUE(h.GetPathName().isEmpty());
    EXPECT_EQ(h.m_nFileKind, 0);
    EXPECT_EQ(h.m_pInputBuffer, nullptr);
    EXPECT_EQ(h.m_nInputSize, 0);
    EXPECT_EQ(h.m_nBufferedCount, 0);
    EXPECT_EQ(h.m_nPosition, 0);
    EXPECT_EQ(h.m_pTrailingBlock, nullptr);
    EXPECT_EQ(h.m_nTrailingCount, 0);
    EXPECT_FALSE(h.m_bPart10);
    EXPECT_TRUE(h.m_bExplicitVR);
    EXPECT_TRUE(h.m_bLittleEndian);
    EXPECT_TRUE(h.m_bGroupLengths);
    EXPECT_FALSE(h.m_bStopAtPixelData);
    EXPECT_FALSE(h.m_bFirstFrameOnly);
    EXPECT_EQ(h.m_dRescaleSlope, 1.0);
    EXPECT_EQ(h.m_nMemoryEstimate, 0);
    EXPECT_EQ(h.m_nRows, 0);
    EXPECT_EQ(h.m_nNumberOfFrames, 0);
    EXPECT_FALSE(h.m_bWindowPresent);
    EXPECT_FALSE(h.m_bRescalePresent);
    EXPECT_STREQ(h.GetCompressionName(), "");
    EXPECT_EQ(h.m_PaletteData[kPaletteRed].bytes, nullptr);
    const uint8_t zeros[128] = {};
    EXPECT_EQ(std::memcmp(h.m_Preamble, zeros, sizeof zeros), 0);
    EXPECT_EQ(std::memcmp(h.m_Magic, zeros, sizeof h.m_Magic), 0);
}

int g_released = 0;
void CountRelease(uint8_t* block, int64_t)
{
    ++g_released;
    delete[] block;
}

}  // namespace

// Inputs of 2 GiB and more must be representable, so the loads can refuse them by their real size.
static_assert(std::is_same_v<decltype(CDicomHeader::m_nInputSize), int64_t>);
static_assert(std::is_same_v<decltype(CDicomHeader::m_nPosition), int64_t>);

TEST(HeaderObject, NewDataSet)
{
    CDicomHeader h;
    ExpectNew(h);
}

TEST(HeaderObject, ResetEqualsNew)
{
    CDicomHeader h;
    auto rows = std::make_unique<CDicomTag>(0x0028, 0x0010);
    const uint8_t v[2] = {0, 2};
    rows->SetValue(v, 2);
    h.AppendTag(std::move(rows));
    h.AppendTag(std::make_unique<CDicomTag7FE0>());
    for (uint16_t c = 0; c < 3; ++c) {
        auto d = std::make_unique<CDicomTag>(0x0028, uint16_t(0x1101 + c));
        const uint8_t desc[6] = {2, 0, 0, 0, 8, 0};
        d->SetValue(desc, 6);
        h.AppendTag(std::move(d));
        auto data = std::make_unique<CDicomTag>(0x0028, uint16_t(0x1201 + c));
        data->SetVR(u"OW");
        data->SetValue("ab", 2);
        h.AppendTag(std::move(data));
    }
    h.Fill(h.GetTags());
    ASSERT_TRUE(h.LoadPalettes(h.GetTags()));
    h.m_strFileName = QStringLiteral("a.dcm");
    h.m_strFolder = QStringLiteral("/x/");
    h.m_strPathName = QStringLiteral("/x/a.dcm");
    h.m_pInputBuffer = static_cast<uint8_t*>(AllocTagBytes(16));
    h.m_nBufferedCount = 16;
    h.m_nInputSize = int64_t(3) << 31;
    h.m_nPosition = 99;
    h.m_nFileKind = kFileKindWaveform;
    h.m_pTrailingBlock = MakeTagBytes(4);
    h.m_nTrailingCount = 4;
    h.m_Preamble[5] = 1;
    std::memcpy(h.m_Magic, "DICM", 4);
    h.m_bPart10 = true;
    h.m_bExplicitVR = false;
    h.m_bLittleEndian = false;
    h.m_bGroupLengths = false;
    h.m_bStopAtPixelData = true;
    h.m_bFirstFrameOnly = true;
    h.m_nMemoryEstimate = 12345;
    h.m_bWindowPresent = true;
    h.m_dRescaleSlope = 3;

    h.Reset();
    ExpectNew(h);
    EXPECT_EQ(h.m_Window, (WindowLevelState{0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(HeaderObject, InputBufferGoesBackTheWayItCame)
{
    g_released = 0;
    {
        CDicomHeader h;
        h.m_pInputBuffer = new uint8_t[8];
        h.m_pfnReleaseInput = CountRelease;
        h.m_nBufferedCount = 8;
        h.FreeInputBuffer();
        EXPECT_EQ(g_released, 1);
        EXPECT_EQ(h.m_pInputBuffer, nullptr);
        EXPECT_EQ(h.m_pfnReleaseInput, nullptr);
        EXPECT_EQ(h.m_nBufferedCount, 0);

        h.m_pInputBuffer = new uint8_t[8];
        h.m_pfnReleaseInput = CountRelease;
    }
    EXPECT_EQ(g_released, 2);  // the destructor gives it back too
}
