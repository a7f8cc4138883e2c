// Files read in full and written back: the bytes come out as they went in, in every transfer
// syntax the fixtures hold, and the rewritten file reads back into the same elements.
#include "dicom/dicom_header.h"
#include "dicom/dicom_tag.h"
#include "dicom/pixel_module.h"
#include "dicom/support/dicom_bytes.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Fixture directory given as a compile definition.
const QString kFixtures = QStringLiteral(KELVANE_FIXTURE_DIR);

// Writes back what the load kept: the stored preamble and "DICM" only for Part 10 files, each
// top-level element, then any trailing block kept after the last element, so a copy can match the
// source byte for byte.
bool writeBack(CDicomHeader& h, const QString& path)
{
    std::FILE* f = std::fopen(path.toLocal8Bit().constData(), "wb");
    if (!f)
        return false;
    bool ok = true;
    if (h.m_bPart10)
        ok = std::fwrite(h.m_Preamble, 1, 128, f) == 128 && std::fwrite("DICM", 1, 4, f) == 4;
    for (size_t i = 0; ok && i < h.GetSize(); ++i)
        ok = h.WriteTag(f, h.GetAt(i));
    if (ok && h.m_pTrailingBlock && h.m_nTrailingCount > 0)
        ok = std::fwrite(h.m_pTrailingBlock.get(), 1, size_t(h.m_nTrailingCount), f) ==
             size_t(h.m_nTrailingCount);
    return std::fclose(f) == 0 && ok;
}

// Same element count, CompareTags on each pair in order, and for pixel data elements on both
// sides, the same frame count and the same bytes in each frame.
void expectSameElements(const CDicomHeader& a, const CDicomHeader& b)
{
    ASSERT_EQ(a.GetSize(), b.GetSize());
    for (size_t i = 0; i < a.GetSize(); ++i) {
        const CDicomTag* x = a.GetAt(i);
        const CDicomTag* y = b.GetAt(i);
        EXPECT_TRUE(CompareTags(x, y)) << std::hex << x->GetGroup() << "," << x->GetElement();
        const auto* px = dynamic_cast<const CDicomTag7FE0*>(x);
        const auto* py = dynamic_cast<const CDicomTag7FE0*>(y);
        if (px && py) {
            ASSERT_EQ(px->GetFrameBufferCount(), py->GetFrameBufferCount());
            for (size_t f = 0; f < px->GetFrameBufferCount(); ++f) {
                ASSERT_EQ(px->GetFrameBufferLength(f), py->GetFrameBufferLength(f));
                EXPECT_EQ(0, std::memcmp(px->GetFrameBuffer(f), py->GetFrameBuffer(f),
                                         px->GetFrameBufferLength(f)));
            }
        }
    }
}

}  // namespace

class WriterRoundTrip : public ::testing::TestWithParam<const char*> {};

TEST_P(WriterRoundTrip, BytesAndElementsSurvive)
{
    const QString source = kFixtures + "/" + GetParam();
    ASSERT_TRUE(QFileInfo::exists(source)) << "missing fixture " << source.toStdString();
    CDicomHeader first;
    // Load the fixture in full, write it back, compare the two files byte for byte, then load the
    // copy and compare its form and its elements with the first load.
    ASSERT_TRUE(first.LoadFull(source));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString copy = dir.filePath("copy.dcm");
    ASSERT_TRUE(writeBack(first, copy));
    EXPECT_EQ(kt::hexOf(kt::readFileBytes(copy.toStdString())),
              kt::hexOf(kt::readFileBytes(source.toStdString())));

    CDicomHeader second;
    ASSERT_TRUE(second.LoadFull(copy));
    EXPECT_EQ(second.m_bExplicitVR, first.m_bExplicitVR);
    EXPECT_EQ(second.m_bLittleEndian, first.m_bLittleEndian);
    expectSameElements(first, second);
}

// Explicit and implicit little endian, explicit big endian, multiframe, a sequence, 8-bit data,
// and three encapsulated files, one with several fragments per frame.
INSTANTIATE_TEST_SUITE_P(Fixtures, WriterRoundTrip,
                         ::testing::Values("native/ct16_explicit_le.dcm", "native/ct16_implicit_le.dcm",
                                           "native/ct16_explicit_be.dcm", "native/multiframe3.dcm",
                                           "native/modality_lut_seq.dcm", "native/mono8.dcm",
                                           "compressed/rle_mono16.dcm",
                                           "compressed/jpeg_multifragment_frames.dcm",
                                           "compressed/j2k_lossless_mono16.dcm"));
