// The data-set object: its starting state, and Reset bringing a used one back to it.

#include "dicom/data_set_reader.h"
#include "dicom/dicom_header.h"

#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

namespace {

void ExpectNew(const CDicomHeader& h)
{
    // A new header is empty, with the flags for explicit VR, little endian and group lengths set,
    // slope 1.0, and a zero preamble and magic.
    EXPECT_TRUE(h.IsEmpty());
    EXPECT_TRUE(h.GetFileName().isEmpty());
    EXPECT_TRUE(h.GetFolder().isEmpty());
    EXPECT_TRUE(h.GetPathName().isEmpty());
    EXPECT_EQ(h.m_nFileKind, 0);
    EXPECT_EQ(h.m_nInputSize, 0);
    EXPECT_EQ(h.m_pTrailingBlock, nullptr);
    EXPECT_EQ(h.m_nTrailingCount, 0);
    EXPECT_FALSE(h.m_bPart10);
    EXPECT_TRUE(h.m_bExplicitVR);
    EXPECT_TRUE(h.m_bLittleEndian);
    EXPECT_TRUE(h.m_bGroupLengths);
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
    // The preamble is compared as 128 bytes and the magic over its own size, both against zeros.
    EXPECT_EQ(std::memcmp(h.m_Preamble, zeros, sizeof zeros), 0);
    EXPECT_EQ(std::memcmp(h.m_Magic, zeros, sizeof h.m_Magic), 0);
}

}  // namespace

// Inputs of 2 GiB and more must be representable, so the loads can refuse them by their real size.
static_assert(std::is_same_v<decltype(CDicomHeader::m_nInputSize), int64_t>);
// The reader's position is 64-bit as well, so offsets past 2 GiB stay exact.
static_assert(std::is_same_v<decltype(CReaderInput::position), int64_t>);

TEST(HeaderObject, NewDataSet)
{
    CDicomHeader h;
    ExpectNew(h);
}

TEST(HeaderObject, ResetEqualsNew)
{
    CDicomHeader h;
    // Every kind of state `Reset` must clear is set here: ordinary tags, a pixel data tag, three
    // palette descriptor and data pairs, file names, size, flags, preamble, magic and the trailing
    // block.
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
    // The palettes must load, so that `Reset` has palette buffers to drop, as `ExpectNew` checks
    // for the red one.
    ASSERT_TRUE(h.LoadPalettes(h.GetTags()));
    h.m_strFileName = QStringLiteral("a.dcm");
    h.m_strFolder = QStringLiteral("/x/");
    h.m_strPathName = QStringLiteral("/x/a.dcm");
    // 3 << 31 is 6 GiB, a size that fits only in the 64-bit field.
    h.m_nInputSize = int64_t(3) << 31;
    h.m_nFileKind = kFileKindWaveform;
    h.m_pTrailingBlock = MakeTagBytes(4);
    h.m_nTrailingCount = 4;
    h.m_Preamble[5] = 1;
    std::memcpy(h.m_Magic, "DICM", 4);
    h.m_bPart10 = true;
    h.m_bExplicitVR = false;
    h.m_bLittleEndian = false;
    h.m_bGroupLengths = false;
    h.m_bFirstFrameOnly = true;
    h.m_nMemoryEstimate = 12345;
    h.m_bWindowPresent = true;
    h.m_dRescaleSlope = 3;

    h.Reset();
    ExpectNew(h);
    // The window state is not part of `ExpectNew`, so after `Reset` all eight of its values are
    // checked to be 0.
    EXPECT_EQ(h.m_Window, (WindowLevelState{0, 0, 0, 0, 0, 0, 0, 0}));
}

// The reader's input grows only a block of its own, keeping its bytes, and never frees or writes
// bytes the caller lent it (the sanitizer build sees either).
TEST(HeaderObject, ReaderInputOwnsOnlyItsOwnBlock)
{
    CReaderInput own;
    ASSERT_TRUE(own.Allocate(4));
    ASSERT_NE(own.Writable(), nullptr);
    std::memcpy(own.Writable(), "abcd", 4);
    own.buffered = 4;
    // The block grows from 4 bytes to 1 MiB. The first 4 bytes and the buffered count of 4 must
    // survive the move.
    ASSERT_TRUE(own.Grow(1 << 20));
    EXPECT_EQ(std::memcmp(own.Data(), "abcd", 4), 0);
    EXPECT_EQ(own.buffered, 4);
    own.Release();
    EXPECT_FALSE(own.HasBuffer());
    // `Release` drops the block and also clears the buffered count.
    EXPECT_EQ(own.buffered, 0);

    const uint8_t lent[3] = {1, 2, 3};
    {
        CReaderInput borrowed;
        // `Borrow` takes the length from the array, 3, and reads the caller's bytes in place
        // without copying.
        borrowed.Borrow(lent);
        EXPECT_EQ(borrowed.Data(), lent);
        EXPECT_EQ(borrowed.buffered, 3);
        EXPECT_EQ(borrowed.Writable(), nullptr);
        // A borrowed input gives no writable pointer and refuses to grow, so its data still points
        // at `lent`.
        EXPECT_FALSE(borrowed.Grow(16));
        EXPECT_EQ(borrowed.Data(), lent);
    }
    // After the borrowed input is destroyed, the lent bytes must be unchanged.
    EXPECT_EQ(lent[2], 3);
}
