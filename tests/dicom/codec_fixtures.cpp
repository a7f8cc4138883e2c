// Every compressed fixture decoded by our codecs and compared with the oracle's frames: exactly
// for the lossless syntaxes, within +-1 for the lossy ones.

#include "codec_fixture.h"

#include "dicom/dicom_tag.h"
#include "dicom/codecs/jpeg2000_decoder.h"
#include "dicom/codecs/jpeg_decoder.h"
#include "dicom/pixel_module.h"
#include "dicom/codecs/rle_decoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

using codec_fixture::Case;

namespace {

// Each name is loaded by the parameterised test below and also becomes its test name, so it may
// hold only letters, digits and underscores, as gtest requires.
const char* const kOracleCases[] = {
    "rle_mono8",
    "rle_mono16",
    "rle_signed16",
    "rle_rgb8",
    "rle_rgb8_planar",
    "jpeg_baseline_mono8",
    "jpeg_baseline_rgb8",
    "jpeg_extended_mono12",
    "jpeg_progressive_mono8",
    "jpeg_lossless_sv1_mono8",
    "jpeg_lossless_sv1_mono12",
    "jpeg_lossless_p12_mono12",
    "jpeg_lossless_sv1_mono16",
    "jpeg_lossless_sv1_signed16",
    "jpeg_lossless_sv1_rgb8",
    "jpeg_lossless_sv2_mono16",
    "jpeg_lossless_sv5_mono16",
    "jpeg_lossless_sv7_mono16",
    "jpeg_lossless_sv6_mono12",
    "jpeg_lossless_sv4_mono8",
    "jpeg_multifragment_single",
    "jpeg_multifragment_frames",
    "jpeg_multifragment_no_table",
    "j2k_lossless_mono8",
    "j2k_lossless_mono16",
    "j2k_lossless_signed16",
    "j2k_lossless_rgb8",
    "j2k_lossy_mono16",
};

// The Pixel Data element of the case, its items as children.
std::unique_ptr<CDicomTag7FE0> PixelDataOf(const Case& c)
{
    auto element = std::make_unique<CDicomTag7FE0>();
    for (const auto& bytes : c.items) {
        // Each fixture item becomes an FFFE,E000 child in file order, offset table first. An empty
        // item, such as an empty offset table, gets no value set.
        auto item = std::make_unique<CDicomTag>(0xFFFE, 0xE000);
        if (!bytes.empty())
            item->SetValue(bytes.data(), uint32_t(bytes.size()));
        element->AddChild(std::move(item));
    }
    return element;
}

int JpegPrecision(const Case& c)
{
    // The JPEG decoder's precision is bits stored, with two exceptions. A value of 10 takes bits
    // allocated instead. A value of 12 under JPEG Lossless becomes 16, while 12 under JPEG stays
    // 12.
    int p = c.Int("bits_stored");
    if (p == 10)
        p = c.Int("bits_allocated");
    if (p == 12 && c.Text("compression") == "JPEG Lossless")
        p = 16;
    return p;
}

// Decodes frame k of the case with the codec its compression name selects.
bool DecodeCaseFrame(const Case& c, const CDicomTag7FE0& pixelData, int k, std::vector<uint8_t>& out)
{
    // GetEncapsulatedFrame fills bytes with frame k and is handed joined as storage. Both stay
    // alive until the decoder has run.
    std::vector<uint8_t> joined;
    std::span<const uint8_t> bytes;
    if (!GetEncapsulatedFrame(&pixelData, k, c.Int("frames"), joined, bytes))
        return false;
    out.assign(c.FrameSize(), 0);
    const std::string compression = c.Text("compression");
    if (compression == "RLE") {
        RleFrameLayout layout;
        layout.pixels = uint64_t(c.Int("rows")) * uint64_t(c.Int("columns"));
        layout.bitsAllocated = c.Int("bits_allocated");
        layout.samplesPerPixel = c.Int("samples");
        layout.interleaved = c.Int("samples") > 1 && c.Int("planar") == 0;
        return DecodeRleFragment(bytes, layout, out.data(), out.size());
    }
    // Here success means more than zero lines decoded, not the call's return value. RGB
    // photometric is passed as the colour flag.
    if (compression == "JPEG" || compression == "JPEG Lossless") {
        int lines = 0;
        DecodeJpegMemory(bytes.data(), bytes.size(), JpegPrecision(c), out.data(), out.size(),
                         c.Text("photometric") == "RGB", &lines);
        return lines > 0;
    }
    // Any other compression name falls through to the JPEG 2000 decoder.
    Jpeg2000Layout layout;
    layout.rows = c.Int("rows");
    layout.columns = c.Int("columns");
    layout.bitsAllocated = c.Int("bits_allocated");
    layout.samplesPerPixel = c.Int("samples");
    return DecodeJpeg2000Codestream(bytes, layout, out.data(), out.size());
}

// Compares one frame with the oracle; answers the largest difference of a sample.
int LargestDifference(const Case& c, const std::vector<uint8_t>& frame, const uint8_t* oracle)
{
    int worst = 0;
    // Single-sample 16-bit frames compare little-endian words. Frame bytes 00 01 (256) against
    // oracle FF 00 (255) differ by 1 rather than 255. All other frames compare byte by byte.
    if (c.Int("bits_allocated") == 16 && c.Int("samples") <= 1) {
        for (size_t i = 0; i + 1 < frame.size(); i += 2) {
            const int a = frame[i] | (frame[i + 1] << 8);
            const int b = oracle[i] | (oracle[i + 1] << 8);
            worst = std::max(worst, std::abs(a - b));
        }
    } else {
        for (size_t i = 0; i < frame.size(); ++i)
            worst = std::max(worst, std::abs(int(frame[i]) - int(oracle[i])));
    }
    return worst;
}

}  // namespace

class CompressedFixture : public ::testing::TestWithParam<const char*> {};

TEST_P(CompressedFixture, DecodesLikeTheOracle)
{
    const Case c = codec_fixture::Load(GetParam());
    ASSERT_TRUE(c.loaded) << "fixture missing: " << codec_fixture::Path(GetParam(), ".info")
                          << " (run scripts/make_fixtures)";
    const size_t frameSize = c.FrameSize();
    const int frames = c.Int("frames");
    ASSERT_GT(frameSize, 0u);
    // This size check keeps the oracle pointer for frame k, raw + k*frameSize, inside raw on each
    // pass of the loop below.
    ASSERT_EQ(c.raw.size(), frameSize * size_t(frames)) << "oracle frames of another size";
    const auto pixelData = PixelDataOf(c);
    // Cases whose info has a nonzero lossy value may differ by 1 per sample; the others must match
    // exactly.
    const int tolerance = c.Int("lossy") ? 1 : 0;
    for (int k = 0; k < frames; ++k) {
        std::vector<uint8_t> frame;
        ASSERT_TRUE(DecodeCaseFrame(c, *pixelData, k, frame)) << "frame " << k;
        EXPECT_LE(LargestDifference(c, frame, c.raw.data() + size_t(k) * frameSize), tolerance)
            << "frame " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(All, CompressedFixture, ::testing::ValuesIn(kOracleCases),
                         [](const auto& info) { return std::string(info.param); });

// The JPEG-LS fixture exists (recognised, not decoded) and its stream is no JPEG our decoder
// takes: its frame header marker is SOF55, which the JPEG path refuses.
TEST(CompressedFixtureJpegLs, IsNotTakenForJpeg)
{
    const Case c = codec_fixture::Load("jpegls_lossless_mono16");
    ASSERT_TRUE(c.loaded) << "fixture missing (run scripts/make_fixtures)";
    ASSERT_GE(c.items.size(), 2u);
    std::vector<uint8_t> out(c.FrameSize(), 0);
    // Starting at -1 shows that the decoder itself set lines to 0 when it refused the stream.
    int lines = -1;
    EXPECT_FALSE(
        DecodeJpegMemory(c.items[1].data(), c.items[1].size(), 16, out.data(), out.size(), false, &lines));
    EXPECT_EQ(lines, 0);
}
