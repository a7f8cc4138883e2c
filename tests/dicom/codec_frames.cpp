// The compressed-frame decoders as members of CDicomFile, on the fixture files: one-frame and
// all-frames forms against the oracle, the precision rule, broken fragments, and whole loads in
// which every encoding of one picture gives the same frame image.

#include "codec_fixture.h"

#include "dicom/codecs/codec_message.h"
#include "dicom/dicom_file.h"
#include "imaging/image_buffer.h"

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using codec_fixture::Case;

namespace {

QString DcmPath(const std::string& name) { return QString::fromStdString(codec_fixture::Path(name, ".dcm")); }

// The file parsed in full (no frame decoded yet).
std::unique_ptr<CDicomFile> Parsed(const std::string& name)
{
    // EXPECT_TRUE only records a failure, so a missing or unreadable fixture still returns a
    // parsed-but-empty file and the caller carries on until its own checks fail.
    auto file = std::make_unique<CDicomFile>();
    EXPECT_TRUE(file->LoadFull(DcmPath(name)))
        << "fixture missing or unreadable: " << name << " (run scripts/make_fixtures)";
    return file;
}

// The three decoder families a fixture can name; each maps to one one-frame and one all-frames
// member of CDicomFile.
enum class Codec { Rle, Jpeg, Jpeg2000 };

Codec CodecOf(const Case& c)
{
    // The fixture's "compression" text picks the decoder: exactly "RLE" selects Rle, any name
    // beginning with "JPEG2000" (rfind at position 0 is a prefix test) selects Jpeg2000, and every
    // other name, "JPEG Lossless" included, falls to Jpeg.
    const std::string name = c.Text("compression");
    if (name == "RLE")
        return Codec::Rle;
    return name.rfind("JPEG2000", 0) == 0 ? Codec::Jpeg2000 : Codec::Jpeg;
}

// Decodes the zero-based frame index into buffer, with its byte count in size, through the member
// that matches codec.
bool DecodeOne(CDicomFile& file, Codec codec, int index, TagBytes& buffer, uint32_t& size)
{
    switch (codec) {
    case Codec::Rle: return file.DecodeRleFrame(index, buffer, size);
    case Codec::Jpeg: return file.DecodeJpegFrame(index, buffer, size);
    case Codec::Jpeg2000: return file.DecodeJpeg2000Frame(index, buffer, size);
    }
    // Reached only for a value outside the three enumerators.
    return false;
}

// Runs the all-frames member, whose frames are afterwards read back from the pixel data element
// rather than returned.
bool DecodeAll(CDicomFile& file, Codec codec)
{
    switch (codec) {
    case Codec::Rle: return file.DecodeRleFrames();
    case Codec::Jpeg: return file.DecodeJpegFrames();
    case Codec::Jpeg2000: return file.DecodeJpeg2000Frames();
    }
    return false;
}

const CDicomTag7FE0* PixelData(const CDicomFile& file)
{
    // The pixel data element is (7FE0,0010); dynamic_cast gives nullptr both when FindTag finds
    // nothing and when the tag is not a CDicomTag7FE0.
    return dynamic_cast<const CDicomTag7FE0*>(file.FindTag(0x7FE0, 0x0010));
}

int LargestDifference(const Case& c, const uint8_t* a, const uint8_t* b, size_t size)
{
    int worst = 0;
    // Single-sample 16-bit frames are compared as little-endian words, so bytes 0x34 0x12 read as
    // 4660. Every other layout, 16-bit colour included, is compared byte by byte.
    const bool wide = c.Int("bits_allocated") == 16 && c.Int("samples") <= 1;
    // Steps one whole sample at a time; in wide mode it reads a[i + 1], so size is taken to be a
    // whole number of words.
    for (size_t i = 0; i < size; i += wide ? 2 : 1) {
        const int x = wide ? (a[i] | (a[i + 1] << 8)) : a[i];
        const int y = wide ? (b[i] | (b[i + 1] << 8)) : b[i];
        worst = std::max(worst, std::abs(x - y));
    }
    return worst;
}

}  // namespace

// Each parameter is a fixture name that serves both as the .dcm file and as the oracle Case.
class CompressedFile : public ::testing::TestWithParam<const char*> {};

TEST_P(CompressedFile, BothFormsGiveTheOracleFrames)
{
    const Case c = codec_fixture::Load(GetParam());
    ASSERT_TRUE(c.loaded) << "fixture missing (run scripts/make_fixtures)";
    const auto file = Parsed(GetParam());
    const Codec codec = CodecOf(c);
    const size_t frameSize = c.FrameSize();
    const int frames = c.Int("frames");
    // The "lossy" value is the largest per-sample difference allowed from the oracle.
    const int tolerance = c.Int("lossy");
    // raw holds every frame back to back, so its length must be exactly frames whole frames; frame
    // k starts at k * frameSize.
    ASSERT_EQ(c.raw.size(), frameSize * size_t(frames));

    for (int k = 0; k < frames; ++k) {
        TagBytes buffer;
        uint32_t size = 0;
        ASSERT_TRUE(DecodeOne(*file, codec, k, buffer, size)) << "frame " << k;
        // The decoded length must equal the frame size exactly, not merely fit in it.
        ASSERT_EQ(size, frameSize);
        EXPECT_LE(LargestDifference(c, buffer.get(), c.raw.data() + size_t(k) * frameSize, frameSize),
                  tolerance)
            << "frame " << k;
    }
    TagBytes none;
    // The size starts non-zero and the buffer empty, so a refused index past the last frame must
    // leave no buffer behind.
    uint32_t noneSize = 7;
    EXPECT_FALSE(DecodeOne(*file, codec, frames, none, noneSize)) << "index past the last frame";
    EXPECT_FALSE(none);

    // The all-frames form writes each frame into the pixel data element, which is checked frame by
    // frame against the same oracle slices.
    ASSERT_TRUE(DecodeAll(*file, codec));
    const CDicomTag7FE0* pixelData = PixelData(*file);
    ASSERT_NE(pixelData, nullptr);
    ASSERT_EQ(pixelData->GetFrameBufferCount(), size_t(frames));
    for (int k = 0; k < frames; ++k) {
        ASSERT_EQ(pixelData->GetFrameBufferLength(size_t(k)), frameSize);
        EXPECT_LE(LargestDifference(c, pixelData->GetFrameBuffer(size_t(k)),
                                    c.raw.data() + size_t(k) * frameSize, frameSize),
                  tolerance)
            << "frame " << k;
    }
    // Running the all-frames form again does not pile up frames.
    ASSERT_TRUE(DecodeAll(*file, codec));
    // The pointer was taken before the second run, so this also relies on the pixel data element
    // surviving that run.
    EXPECT_EQ(pixelData->GetFrameBufferCount(), size_t(frames));
}

// The list covers RLE, baseline, extended and lossless JPEG, multi-fragment layouts and JPEG 2000;
// the lambda turns each fixture name into its test name.
INSTANTIATE_TEST_SUITE_P(
    Files, CompressedFile,
    ::testing::Values("rle_mono8", "rle_signed16", "rle_rgb8", "rle_rgb8_planar", "jpeg_baseline_rgb8",
                      "jpeg_extended_mono12", "jpeg_lossless_sv1_mono16", "jpeg_lossless_sv1_mono12",
                      "jpeg_lossless_p12_mono12", "jpeg_lossless_sv1_rgb8", "jpeg_multifragment_single",
                      "jpeg_multifragment_frames", "jpeg_multifragment_no_table", "j2k_lossless_mono16",
                      "j2k_lossless_rgb8", "j2k_lossy_mono16", "jpeg_baseline_mono8_words"),
    [](const auto& info) { return std::string(info.param); });

// Bits stored picks the precision: 10 is read as bits allocated, 12 under "JPEG Lossless" as 16.
TEST(CompressedFileJpeg, PrecisionRule)
{
    struct Row {
        const char* what;
        const char* fixture;
        const char* compression;
        int bitsStored;
        bool decodes;
    };
    // The same two 12-bit fixtures appear under both compression names. A stream of precision 16
    // with 12 bits stored decodes only when the name is "JPEG Lossless", which raises 12 to 16;
    // under "JPEG" the 12 is kept and the wider stream is refused.
    const Row rows[] = {
        {"12 stored, 'JPEG Lossless', stream precision 12", "jpeg_lossless_p12_mono12", "JPEG Lossless", 12,
         true},
        {"12 stored, 'JPEG', stream precision 12", "jpeg_lossless_p12_mono12", "JPEG", 12, true},
        {"12 stored, 'JPEG Lossless', stream precision 16", "jpeg_lossless_sv1_mono12", "JPEG Lossless", 12,
         true},
        {"12 stored, 'JPEG', stream precision 16", "jpeg_lossless_sv1_mono12", "JPEG", 12, false},
        {"10 stored, 16 allocated", "jpeg_lossless_sv1_mono12", "JPEG", 10, true},
        {"11 stored", "jpeg_lossless_p12_mono12", "JPEG Lossless", 11, false},
        {"13 stored", "jpeg_lossless_p12_mono12", "JPEG Lossless", 13, false},
        {"14 stored", "jpeg_lossless_sv1_mono16", "JPEG Lossless", 14, true},
    };
    for (const Row& row : rows) {
        const Case c = codec_fixture::Load(row.fixture);
        ASSERT_TRUE(c.loaded) << "fixture missing (run scripts/make_fixtures)";
        const auto file = Parsed(row.fixture);
        // Overriding the compression name and bits stored after parsing runs the rule on an
        // unchanged stream under different labels.
        file->SetCompressionName(row.compression);
        file->m_nBitsStored = int16_t(row.bitsStored);
        TagBytes buffer;
        uint32_t size = 0;
        EXPECT_EQ(file->DecodeJpegFrame(0, buffer, size), row.decodes) << row.what;
        if (row.decodes) {
            ASSERT_TRUE(buffer) << row.what;
            // These rows are lossless, so the frame must match the oracle byte for byte.
            EXPECT_EQ(0, std::memcmp(buffer.get(), c.raw.data(), c.FrameSize())) << row.what;
        }
        // The all-frames form must reach the same verdict as the one-frame form for frame 0.
        EXPECT_EQ(file->DecodeJpegFrames(), row.decodes) << row.what;
    }
}

// A stream whose bytes end before its image is a damaged frame in every form: its missing rows were
// never stored. One that lacks only its EOI marker holds every row and decodes whole.
TEST(CompressedFileJpeg, CutShortStreamIsADamagedFrame)
{
    for (const char* name : {"jpeg_truncated", "jpeg_extended_truncated"}) {
        SCOPED_TRACE(name);
        const auto file = Parsed(name);
        TagBytes buffer;
        uint32_t size = 0;
        EXPECT_FALSE(file->DecodeJpegFrame(0, buffer, size));
        EXPECT_FALSE(buffer);
        EXPECT_FALSE(file->DecodeJpegFrames());

        CDicomFile loaded;
        // A whole load still succeeds; the damaged frame is left out and the file switches to
        // decoding on demand.
        ASSERT_TRUE(loaded.Load(DcmPath(name), true));
        EXPECT_EQ(loaded.GetFrame(0), nullptr);
        EXPECT_TRUE(loaded.IsDecodeOnDemand());
        // Searching for "remature end" matches the decoder's message whether its first letter is
        // capital or not.
        EXPECT_NE(LastCodecMessage().find("remature end"), std::string::npos) << LastCodecMessage();
    }

    const Case c = codec_fixture::Load("jpeg_no_eoi");
    ASSERT_TRUE(c.loaded) << "fixture missing (run scripts/make_fixtures)";
    const auto file = Parsed("jpeg_no_eoi");
    TagBytes buffer;
    uint32_t size = 0;
    // A stream that lacks only its EOI marker must decode exactly, with no tolerance.
    ASSERT_TRUE(file->DecodeJpegFrame(0, buffer, size));
    EXPECT_EQ(0, std::memcmp(buffer.get(), c.raw.data(), c.FrameSize()));

    const auto headerOnly = Parsed("jpeg_header_only");
    // A stream holding a header but no scan must fail rather than yield a zero-filled frame.
    EXPECT_FALSE(headerOnly->DecodeJpegFrame(0, buffer, size)) << "not a black frame";
    EXPECT_FALSE(buffer);
    EXPECT_FALSE(headerOnly->DecodeJpegFrames());
}

TEST(CompressedFileRle, BrokenHeadersFailTheFrame)
{
    // Each of these fixtures must fail frame 0, and with it the all-frames form.
    for (const char* name :
         {"rle_bad_offset_beyond", "rle_bad_offset_descending", "rle_bad_offset_header", "rle_bad_count"}) {
        const auto file = Parsed(name);
        TagBytes buffer;
        uint32_t size = 0;
        EXPECT_FALSE(file->DecodeRleFrame(0, buffer, size)) << name;
        EXPECT_FALSE(file->DecodeRleFrames()) << name;
    }
}

TEST(CompressedFileRle, FrameWithThreeSegmentsLeavesTheOthers)
{
    const Case c = codec_fixture::Load("rle_three_segments");
    ASSERT_TRUE(c.loaded) << "fixture missing (run scripts/make_fixtures)";
    const size_t frameSize = c.FrameSize();
    {
        const auto file = Parsed("rle_three_segments");
        TagBytes buffer;
        uint32_t size = 0;
        // Frame 0 of this fixture is refused, yet frame 1 still decodes and matches the oracle's
        // second slice, so one bad frame does not spoil its neighbours. The all-frames form still
        // reports failure.
        EXPECT_FALSE(file->DecodeRleFrame(0, buffer, size));
        ASSERT_TRUE(file->DecodeRleFrame(1, buffer, size));
        EXPECT_EQ(0, std::memcmp(buffer.get(), c.raw.data() + frameSize, frameSize));
        EXPECT_FALSE(file->DecodeRleFrames());
    }
    // A whole load: frame 0 is lost, frame 1 decodes on demand.
    CDicomFile file;
    ASSERT_TRUE(file.Load(DcmPath("rle_three_segments"), true));
    EXPECT_TRUE(file.IsDecodeOnDemand());
    EXPECT_EQ(file.GetFrame(0), nullptr);
    EXPECT_NE(file.GetFrame(1), nullptr);
}

TEST(CompressedFileRle, MissingItemFails)
{
    const auto file = Parsed("rle_missing_item");
    TagBytes buffer;
    uint32_t size = 0;
    // Frame 0 decodes while frame 1, which has no item, fails; one missing frame is enough to fail
    // the all-frames form.
    EXPECT_TRUE(file->DecodeRleFrame(0, buffer, size));
    EXPECT_FALSE(file->DecodeRleFrame(1, buffer, size));
    EXPECT_FALSE(file->DecodeRleFrames());
}

// One picture stored natively and in several encodings: after a whole load every encoding gives
// the same frame image (colour RLE laid out by the planar configuration, colour JPEG and JPEG
// 2000 pixel by pixel).
TEST(CompressedFileLoad, EveryEncodingGivesTheSameImage)
{
    // Within a group, the first file's pixels become the reference that every later encoding must
    // equal exactly.
    const std::vector<std::vector<const char*>> groups = {
        {"rle_mono16", "jpeg_lossless_sv1_mono16", "j2k_lossless_mono16"},
        {"rle_signed16", "jpeg_lossless_sv1_signed16", "j2k_lossless_signed16"},
        {"rle_mono8", "jpeg_lossless_sv1_mono8", "j2k_lossless_mono8"},
        {"rle_rgb8", "rle_rgb8_planar", "jpeg_lossless_sv1_rgb8", "j2k_lossless_rgb8"},
    };
    for (const auto& group : groups) {
        std::vector<uint8_t> first;
        for (const char* name : group) {
            CDicomFile file;
            ASSERT_TRUE(file.Load(DcmPath(name), true)) << name << " (run scripts/make_fixtures)";
            // Every frame decoded during the load, so none is left for decoding on demand.
            EXPECT_FALSE(file.IsDecodeOnDemand()) << name;
            const MCImage* image = file.GetFrame(0);
            ASSERT_NE(image, nullptr) << name;
            // For an RGB group the count is width × height × 3, for example 64 × 64 × 3 = 12288
            // bytes. Otherwise the factor 0 makes bytes zero, and the whole pixel area after the
            // pixel offset is compared instead.
            const size_t bytes = size_t(image->GetWidth()) * image->GetHeight() *
                                 (std::string(group[0]).find("rgb") != std::string::npos ? 3 : 0);
            const size_t size =
                bytes ? bytes : size_t(image->GetDataSizeBytes()) - MCImage::GetPixelOffset(image->GetData());
            std::vector<uint8_t> pixels(image->GetBits(), image->GetBits() + size);
            if (first.empty())
                first = pixels;
            else
                EXPECT_EQ(pixels, first) << name << " differs from " << group[0];
        }
    }
}

// An 8-bit stream in 16-bit words (Bits Stored 8) shows its samples, each in a word of its own: the
// picture the same stream gives in a data set of 8 bits allocated, not two copies half as wide.
TEST(CompressedFileLoad, EightBitStreamInSixteenBitWordsShowsItsSamples)
{
    CDicomFile bytes, words;
    ASSERT_TRUE(bytes.Load(DcmPath("jpeg_baseline_mono8"), true)) << "(run scripts/make_fixtures)";
    ASSERT_TRUE(words.Load(DcmPath("jpeg_baseline_mono8_words"), true)) << "(run scripts/make_fixtures)";
    EXPECT_EQ(words.m_nBitsStored, 8);
    // Both fixtures hold two frames; each must match sample for sample.
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const MCImage* a = bytes.GetFrame(k);
        const MCImage* b = words.GetFrame(k);
        ASSERT_TRUE(a && b);
        // The 8-bit data set gives 8-bit images and the 16-bit one gives 16-bit images of the same
        // pixel count.
        ASSERT_EQ(a->GetData()->bitsPerPixel(), 8);
        ASSERT_EQ(b->GetData()->bitsPerPixel(), 16);
        ASSERT_EQ(a->GetWidth() * a->GetHeight(), b->GetWidth() * b->GetHeight());
        const size_t p = size_t(a->GetWidth()) * a->GetHeight();
        // Copying both sides into ints compares sample values rather than raw bytes, so byte 200
        // must equal word 200.
        const std::vector<int> fromBytes(a->GetBits(), a->GetBits() + p);
        const uint16_t* w = reinterpret_cast<const uint16_t*>(b->GetBits());
        EXPECT_EQ(std::vector<int>(w, w + p), fromBytes);
    }
}

TEST(CompressedFileLoad, JpegLsLoadsWithoutFrames)
{
    CDicomFile file;
    ASSERT_TRUE(file.Load(DcmPath("jpegls_lossless_mono16"), true)) << "(run scripts/make_fixtures)";
    // The JPEG-LS file loads, but no frame image comes out of it.
    EXPECT_EQ(file.GetFrame(0), nullptr);
}
