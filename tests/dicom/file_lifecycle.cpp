// CDicomFile: the loads, the frame array, decoding at load or on demand, handing images over, the
// copy without pixel data and the pixel aspect ratio.

#include "dicom/dicom_file.h"
#include "imaging/image_buffer.h"

#include "support/frame_checks.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// True while (7FE0,0010) is still in the data set, that is, while the load kept the raw pixels.
bool HasPixelData(const CDicomFile& f) { return f.FindTag(0x7FE0, 0x0010) != nullptr; }

// Decoding at load decodes every frame and then drops the pixel data, so nothing is left to decode
// from.
TEST(FileLoad, DecodeAllDropsThePixelData)
{
    CDicomFile f;
    ASSERT_TRUE(f.Load(kt::FixtureQPath("native/multiframe3.dcm"), true));
    EXPECT_FALSE(HasPixelData(f));
    EXPECT_EQ(f.m_nFileKind, kFileKindImage);
    EXPECT_TRUE(f.IsDecodeAllAtLoad());
    EXPECT_FALSE(f.IsDecodeOnDemand());
    EXPECT_FALSE(f.IsPixelDataResident());
    ASSERT_EQ(f.GetFrameCount(), 3u);
    for (int k = 0; k < 3; ++k)
        EXPECT_NE(f.PeekFrame(k), nullptr);
    // An index equal to the number of frames answers null without decoding.
    EXPECT_EQ(f.GetFrame(3), nullptr);
    EXPECT_EQ(f.GetFrame(-1), nullptr);
    EXPECT_FALSE(f.DecodeFrame(3));
}

// Loading without decoding keeps the pixels but builds no frame array, and GetFrame gives null
// rather than decoding.
TEST(FileLoad, WithoutDecodingThereIsNoFrameArray)
{
    CDicomFile f;
    ASSERT_TRUE(f.Load(kt::FixtureQPath("native/multiframe3.dcm"), false));
    EXPECT_FALSE(f.HasFrameArray());
    EXPECT_EQ(f.GetFrame(0), nullptr);
    EXPECT_TRUE(HasPixelData(f));
    EXPECT_EQ(f.m_nFileKind, kFileKindImage);
}

// A failed load after a good one resets the file: no tags, no frames, no path. A failed LoadLazy
// leaves it empty too.
TEST(FileLoad, FailureLeavesAnEmptyFile)
{
    CDicomFile f;
    ASSERT_TRUE(f.Load(kt::FixtureQPath("native/mono8.dcm"), true));
    EXPECT_FALSE(f.Load(kt::FixtureQPath("native/does_not_exist.dcm"), true));
    EXPECT_TRUE(f.IsEmpty());
    EXPECT_FALSE(f.HasFrameArray());
    EXPECT_TRUE(f.GetPathName().isEmpty());
    EXPECT_FALSE(f.LoadLazy(kt::FixtureQPath("native/does_not_exist.dcm")));
    EXPECT_TRUE(f.IsEmpty());
}

// One undecodable frame discards even the frames that decoded and switches to on-demand with the
// pixels kept, so frames 0 and 2 still decode later while frame 3 stays null.
TEST(FileLoad, UndecodableFrameSwitchesToOnDemand)
{
    // Four frames declared, three fragments: frame 3 cannot be decoded.
    CDicomFile f;
    ASSERT_TRUE(f.Load(kt::FixtureQPath("frames/rle_missing_frame3.dcm"), true));
    ASSERT_EQ(f.GetFrameCount(), 4u);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(f.PeekFrame(k), nullptr) << k;
    EXPECT_FALSE(f.IsDecodeAllAtLoad());
    EXPECT_TRUE(f.IsPixelDataResident());
    EXPECT_TRUE(f.IsDecodeOnDemand());
    EXPECT_TRUE(HasPixelData(f));
    const NpyArray expected = kt::LoadExpected("frames/rle_missing_frame3_expected.npy");
    EXPECT_TRUE(kt::ImageMatches(f.GetFrame(0), expected, 0));
    EXPECT_TRUE(kt::ImageMatches(f.GetFrame(2), expected, 2));
    EXPECT_EQ(f.GetFrame(3), nullptr);
}

// The fixture is copied to a temporary path so the test can delete it later; a one-frame native
// file loaded lazily drops its pixels and reads them from the file each time it decodes.
TEST(FileLoad, LazyOneFrameNativeFileReadsItsPixelsAgain)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("one.dcm");
    ASSERT_TRUE(QFile::copy(kt::FixtureQPath("native/ct16_explicit_le.dcm"), path));

    CDicomFile f;
    ASSERT_TRUE(f.LoadLazy(path));
    EXPECT_FALSE(HasPixelData(f));
    EXPECT_FALSE(f.IsPixelDataResident());
    EXPECT_TRUE(f.IsDecodeOnDemand());
    EXPECT_FALSE(f.IsDecodeAllAtLoad());
    ASSERT_EQ(f.GetFrameCount(), 1u);
    EXPECT_EQ(f.PeekFrame(0), nullptr);
    EXPECT_EQ(f.m_nFileKind, kFileKindImage);

    const NpyArray expected = kt::LoadExpected("native/ct16_explicit_le.npy");
    EXPECT_TRUE(kt::ImageMatches(f.GetFrame(0), expected, 0));
    EXPECT_FALSE(HasPixelData(f));

    // Decoded again after the image was taken: the file is read once more.
    EXPECT_NE(f.TakeFrame(0), nullptr);
    EXPECT_TRUE(kt::ImageMatches(f.GetFrame(0), expected, 0));

    // Without the file the frame stays undecoded.
    f.FreeFrame(0);
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(f.GetFrame(0), nullptr);
    EXPECT_FALSE(f.DecodeFrame(0));
}

// Compressed and multi-frame files keep their pixel data when loaded lazily, and frames decode in
// any order, here 2, 0, 1.
TEST(FileLoad, LazyKeepsCompressedAndMultiFramePixelData)
{
    CDicomFile rle;
    ASSERT_TRUE(rle.LoadLazy(kt::FixtureQPath("frames/rle_one_frame.dcm")));
    EXPECT_TRUE(HasPixelData(rle));
    EXPECT_TRUE(kt::ImageMatches(rle.GetFrame(0), kt::LoadExpected("frames/rle_one_frame_expected.npy"), 0));
    EXPECT_TRUE(HasPixelData(rle));

    CDicomFile multi;
    ASSERT_TRUE(multi.LoadLazy(kt::FixtureQPath("native/multiframe3.dcm")));
    EXPECT_TRUE(HasPixelData(multi));
    ASSERT_EQ(multi.GetFrameCount(), 3u);
    const NpyArray expected = kt::LoadExpected("native/multiframe3.npy");
    for (int k : {2, 0, 1})
        EXPECT_TRUE(kt::ImageMatches(multi.GetFrame(k), expected, size_t(k))) << k;
}

// With one frame, LoadFirstFrame decodes it and drops the pixels, as a full load would.
TEST(FileLoad, FirstFrameOfOneFrameFileDropsThePixelData)
{
    CDicomFile f;
    ASSERT_TRUE(f.LoadFirstFrame(kt::FixtureQPath("native/mono8.dcm")));
    EXPECT_FALSE(HasPixelData(f));
    EXPECT_FALSE(f.IsDecodeOnDemand());
    EXPECT_TRUE(kt::ImageMatches(f.PeekFrame(0), kt::LoadExpected("native/mono8.npy"), 0));
}

// With three frames, only partial data stays in memory: frame 0 decodes from it again, but frame 1
// cannot.
TEST(FileLoad, FirstFrameOfSeveralSwitchesToOnDemand)
{
    CDicomFile f;
    ASSERT_TRUE(f.LoadFirstFrame(kt::FixtureQPath("native/multiframe3.dcm")));
    ASSERT_EQ(f.GetFrameCount(), 3u);
    EXPECT_TRUE(f.IsDecodeOnDemand());
    EXPECT_TRUE(f.IsPixelDataResident());
    EXPECT_EQ(f.PeekFrame(0), nullptr);
    // Frame 0 decodes again from the partial data; the others are not in it.
    EXPECT_TRUE(kt::ImageMatches(f.GetFrame(0), kt::LoadExpected("native/multiframe3.npy"), 0));
    EXPECT_EQ(f.GetFrame(1), nullptr);
}

// TakeFrames moves the images out and clears OwnsFrames until Clear resets the file; the images
// outlive the file's scope.
TEST(FileFrames, HandedOverImagesSurviveClearing)
{
    std::vector<std::unique_ptr<MCImage>> images;
    {
        CDicomFile f;
        ASSERT_TRUE(f.Load(kt::FixtureQPath("native/mono8.dcm"), true));
        const MCImage* seen = f.GetFrame(0);
        ASSERT_NE(seen, nullptr);
        EXPECT_TRUE(f.OwnsFrames());
        images = f.TakeFrames();
        ASSERT_EQ(images.size(), 1u);
        // The owner moved: the very image the file held.
        EXPECT_EQ(images[0].get(), seen);
        EXPECT_FALSE(f.OwnsFrames());
        EXPECT_EQ(f.PeekFrame(0), nullptr);
        f.Clear();
        EXPECT_TRUE(f.OwnsFrames());
        EXPECT_FALSE(f.HasFrameArray());
        EXPECT_EQ(f.GetFrameCount(), 0u);
        EXPECT_TRUE(f.IsEmpty());
    }
    // Still alive and intact (the address sanitizer build would catch a freed image).
    EXPECT_TRUE(kt::ImageMatches(images[0].get(), kt::LoadExpected("native/mono8.npy"), 0));
}

// TakeFrames decodes frames 0 and 2, which were not yet decoded, so all three come back and none
// is left in the file.
TEST(FileFrames, TakeFramesDecodesTheMissingOnes)
{
    CDicomFile f;
    ASSERT_TRUE(f.LoadLazy(kt::FixtureQPath("native/multiframe3.dcm")));
    ASSERT_NE(f.GetFrame(1), nullptr);
    std::vector<std::unique_ptr<MCImage>> images = f.TakeFrames();
    ASSERT_EQ(images.size(), 3u);
    const NpyArray expected = kt::LoadExpected("native/multiframe3.npy");
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_TRUE(kt::ImageMatches(images[k].get(), expected, k)) << k;
        EXPECT_EQ(f.PeekFrame(int(k)), nullptr) << k;
    }
}

// TakeFrame empties the slot and FreeFrame deletes the image; a take out of range gives null, and
// FreeFrame(-1) leaves frame 2 in place.
TEST(FileFrames, TakeAndFree)
{
    CDicomFile f;
    ASSERT_TRUE(f.Load(kt::FixtureQPath("native/multiframe3_8.dcm"), true));
    std::unique_ptr<MCImage> taken = f.TakeFrame(1);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(f.PeekFrame(1), nullptr);
    f.FreeFrame(0);
    EXPECT_EQ(f.PeekFrame(0), nullptr);
    EXPECT_EQ(f.TakeFrame(7), nullptr);
    EXPECT_EQ(f.TakeFrame(-1), nullptr);
    f.FreeFrame(-1);
    EXPECT_NE(f.PeekFrame(2), nullptr);
    // The pixel data went at load, so a taken frame cannot come back.
    EXPECT_EQ(f.GetFrame(1), nullptr);
}

// Copying from a pointer keeps the data set, window, geometry and pixel range, but no pixel data
// tag and no frames.
TEST(FileCopy, KeepsTheDataSetWithoutPixelsOrFrames)
{
    CDicomFile source;
    ASSERT_TRUE(source.Load(kt::FixtureQPath("native/ct16_explicit_le.dcm"), false));
    ASSERT_TRUE(source.DecodeAllFrames());
    ASSERT_TRUE(source.m_bWindowPresent);

    CDicomFile copy(&source);
    EXPECT_FALSE(copy.HasFrameArray());
    EXPECT_EQ(copy.GetFrame(0), nullptr);
    for (const auto& tag : copy.GetTags())
        EXPECT_NE(tag->GetGroup(), 0x7FE0);
    EXPECT_EQ(copy.m_Window, source.m_Window);
    EXPECT_TRUE(copy.m_bWindowPresent);
    EXPECT_STREQ(copy.GetCompressionName(), "NONE");
    EXPECT_EQ(copy.m_nRows, source.m_nRows);
    EXPECT_EQ(copy.m_nNumberOfFrames, 1);
    EXPECT_EQ(copy.m_bPart10, source.m_bPart10);
    EXPECT_EQ(copy.m_bExplicitVR, source.m_bExplicitVR);
    EXPECT_EQ(copy.GetMinPixelValue(), source.GetMinPixelValue());
    EXPECT_EQ(copy.GetMaxPixelValue(), source.GetMaxPixelValue());
    EXPECT_TRUE(copy.OwnsFrames());
    EXPECT_FALSE(copy.IsPixelDataResident());
    EXPECT_EQ(copy.GetPatientName(), source.GetPatientName());

    // The copy is independent of its source.
    source.Clear();
    EXPECT_FALSE(copy.GetPatientName().isEmpty());

    // A null source gives an empty file that owns its (absent) frames.
    CDicomFile none(nullptr);
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_TRUE(none.OwnsFrames());
    EXPECT_FALSE(none.HasFrameArray());
}

// At load, aspect_2_1 comes out 100 wide and 200 high and aspect_1_2 100 by 50, while aspect_4_3
// stays 64 by 64.
TEST(FileAspectRatio, FramesDecodedAtLoadAreResized)
{
    struct Case {
        const char* file;
        uint32_t width, height;
    };
    const Case cases[] = {{"native/aspect_2_1.dcm", 100, 200},
                          {"native/aspect_1_2.dcm", 100, 50},
                          {"native/aspect_4_3.dcm", 64, 64}};
    for (const Case& c : cases) {
        CDicomFile f;
        ASSERT_TRUE(f.Load(kt::FixtureQPath(c.file), true)) << c.file;
        MCImage* image = f.GetFrame(0);
        ASSERT_NE(image, nullptr) << c.file;
        EXPECT_EQ(image->GetWidth(), c.width) << c.file;
        EXPECT_EQ(image->GetHeight(), c.height) << c.file;
    }
    // Decoded on demand, the frame keeps rows x columns.
    CDicomFile lazy;
    ASSERT_TRUE(lazy.LoadLazy(kt::FixtureQPath("native/aspect_2_1.dcm")));
    ASSERT_NE(lazy.GetFrame(0), nullptr);
    // Decoded lazily, aspect_2_1 keeps its 100 rows instead of the 200 it gets at load.
    EXPECT_EQ(lazy.GetFrame(0)->GetHeight(), 100u);
}

}  // namespace
