// Compressed frames of a lazily loaded file come from their own fragments in the file: the same
// images as a full load, without the fragments' bytes in memory, and none from a file changed
// since the parse.

#include "dicom/dicom_file.h"
#include "imaging/image_buffer.h"

#include "support/frame_checks.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstring>

namespace {

const CDicomTag* PixelData(const CDicomFile& f) { return f.FindTag(0x7FE0, 0x0010); }

::testing::AssertionResult SameImage(const MCImage* a, const MCImage* b)
{
    if (!a || !b)
        return a == b ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "one image missing";
    const MCImageData* da = a->GetData();
    const MCImageData* db = b->GetData();
    if (da->width() != db->width() || da->height() != db->height() ||
        da->bitsPerPixel() != db->bitsPerPixel())
        return ::testing::AssertionFailure() << "shape differs";
    const size_t bytes = size_t(da->width()) * size_t(da->height()) * size_t(da->bitsPerPixel() / 8);
    if (std::memcmp(a->GetBits(), b->GetBits(), bytes) != 0)
        return ::testing::AssertionFailure() << "pixels differ";
    return ::testing::AssertionSuccess();
}

TEST(LazyFragments, FramesMatchAFullLoad)
{
    // One fragment per frame, frames over several fragments by the offset table and by their start
    // markers, one frame over several fragments, and a frame without a fragment.
    const char* const cases[] = {
        "compressed/rle_mono16.dcm",
        "compressed/rle_rgb8.dcm",
        "compressed/jpeg_lossless_sv1_mono16.dcm",
        "compressed/jpeg_baseline_mono8.dcm",
        "compressed/j2k_lossless_mono16.dcm",
        "compressed/jpeg_multifragment_frames.dcm",
        "compressed/jpeg_multifragment_no_table.dcm",
        "compressed/jpeg_multifragment_single.dcm",
        "frames/rle_missing_frame3.dcm",
    };
    for (const char* name : cases) {
        SCOPED_TRACE(name);
        CDicomFile full;
        ASSERT_TRUE(full.Load(kt::FixtureQPath(name), true));
        CDicomFile lazy;
        ASSERT_TRUE(lazy.LoadLazy(kt::FixtureQPath(name)));
        const CDicomTag* pixelData = PixelData(lazy);
        ASSERT_NE(pixelData, nullptr);
        ASSERT_GT(pixelData->GetChildCount(), 1u);
        for (size_t i = 1; i < pixelData->GetChildCount(); ++i) {
            EXPECT_EQ(pixelData->GetChild(i)->GetBytes(), nullptr) << i;
            EXPECT_NE(pixelData->GetChild(i)->GetLength(), 0u) << i;
        }
        ASSERT_EQ(lazy.GetFrameCount(), full.GetFrameCount());
        int decoded = 0;
        for (int k = int(lazy.GetFrameCount()) - 1; k >= 0; --k) {
            EXPECT_TRUE(SameImage(lazy.GetFrame(k), full.GetFrame(k))) << k;
            decoded += lazy.PeekFrame(k) != nullptr;
        }
        EXPECT_GT(decoded, 0);
        EXPECT_NE(PixelData(lazy), nullptr);
    }
}

TEST(LazyFragments, ChangedOrMissingFileFailsTheFrame)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("two.dcm");
    ASSERT_TRUE(QFile::copy(kt::FixtureQPath("compressed/jpeg_lossless_sv1_mono16.dcm"), path));
    CDicomFile f;
    ASSERT_TRUE(f.LoadLazy(path));
    ASSERT_EQ(f.GetFrameCount(), 2u);
    ASSERT_NE(f.TakeFrame(0), nullptr);

    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        ASSERT_EQ(file.write("x", 1), 1);
    }
    EXPECT_EQ(f.GetFrame(1), nullptr);
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(f.GetFrame(0), nullptr);
    EXPECT_NE(PixelData(f), nullptr);
}

// A frame that failed for what its data holds fails at once when asked again, and says why: put
// back sound at the same size, its bytes are not read again. One that failed because its file
// could not be read is tried again when asked.
TEST(LazyFragments, BrokenFrameIsRememberedUnreadableOneIsTriedAgain)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("two.dcm");
    QFile fixture(kt::FixtureQPath("compressed/jpeg_lossless_sv1_mono16.dcm"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QByteArray sound = fixture.readAll();
    auto write = [&](const QByteArray& bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    };
    // Frame 1's stream is the second to open with a start-of-image marker; without one it holds no
    // JPEG frame at all.
    const QByteArray soi("\xFF\xD8\xFF", 3);
    const qsizetype second = sound.indexOf(soi, sound.indexOf(soi) + 1);
    ASSERT_GT(second, 0);
    QByteArray broken = sound;
    broken[second] = 0;
    broken[second + 1] = 0;
    ASSERT_TRUE(write(broken));

    CDicomFile f;
    ASSERT_TRUE(f.LoadLazy(path));
    ASSERT_EQ(f.GetFrameCount(), 2u);
    EXPECT_EQ(f.GetFrame(1), nullptr);
    FrameFailure why = FrameFailure::None;
    EXPECT_EQ(f.GetFrameOutcome(1, &why), CDicomFile::FrameOutcome::Fails);
    EXPECT_EQ(why, FrameFailure::Damaged);
    ASSERT_TRUE(write(sound));
    EXPECT_EQ(f.GetFrame(1), nullptr) << "decoded again";

    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(f.GetFrame(0), nullptr);
    EXPECT_EQ(f.GetFrameOutcome(0), CDicomFile::FrameOutcome::NotTried);
    ASSERT_TRUE(write(sound));
    EXPECT_NE(f.GetFrame(0), nullptr);
    EXPECT_EQ(f.GetFrameOutcome(0), CDicomFile::FrameOutcome::Decodes);
}

}  // namespace
