// Every native pixel variant, and the lossless compressed ones, decoded through CDicomFile and
// compared with values the fixture scripts computed independently.

#include "dicom/dicom_file.h"
#include "imaging/image_buffer.h"

#include "support/frame_checks.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>

namespace {

// One fixture per row. frames is the count the file must report, and bits, isSigned and
// monochrome1 are what every decoded frame's image data must report.
struct NativeCase {
    const char* file;      // under the fixture folder
    const char* expected;  // .npy under the fixture folder
    int frames;
    int bits;  // bits per pixel of the decoded image
    bool isSigned;
    bool monochrome1;
};

// Packed 12-bit data decodes to 16 bits per pixel. RGB and YBR decode to 24, ARGB and CMYK to 32.
// The YBR rows of "native/" take their expected values from "frames/".
const NativeCase kNativeCases[] = {
    {"native/ct16_explicit_le.dcm", "native/ct16_explicit_le.npy", 1, 16, false, false},
    {"native/ct16_implicit_le.dcm", "native/ct16_implicit_le.npy", 1, 16, false, false},
    {"native/ct16_explicit_be.dcm", "native/ct16_explicit_be.npy", 1, 16, false, false},
    {"native/bare_implicit_le.dcm", "native/bare_implicit_le.npy", 1, 16, false, false},
    {"native/bare_explicit_le.dcm", "native/bare_explicit_le.npy", 1, 16, false, false},
    {"native/bare_explicit_be.dcm", "native/bare_explicit_be.npy", 1, 16, false, false},
    {"native/ct16_signed.dcm", "native/ct16_signed.npy", 1, 16, true, false},
    {"native/mono8.dcm", "native/mono8.npy", 1, 8, false, false},
    {"native/mono1_8.dcm", "native/mono1_8.npy", 1, 8, false, true},
    {"native/mono1_16.dcm", "native/mono1_16.npy", 1, 16, false, true},
    {"native/multiframe3.dcm", "native/multiframe3.npy", 3, 16, false, false},
    {"native/multiframe3_8.dcm", "native/multiframe3_8.npy", 3, 8, false, false},
    {"native/packed12.dcm", "native/packed12.npy", 1, 16, false, false},
    {"native/rescale.dcm", "native/rescale.npy", 1, 16, false, false},
    {"native/modality_lut_seq.dcm", "native/modality_lut_seq.npy", 1, 16, false, false},
    {"native/overlay.dcm", "native/overlay.npy", 1, 16, false, false},
    {"native/rgb_planar0.dcm", "native/rgb_planar0.npy", 1, 24, false, false},
    {"native/rgb_planar1.dcm", "native/rgb_planar1.npy", 1, 24, false, false},
    {"native/ybr_full.dcm", "frames/expected_ybr_full.npy", 1, 24, false, false},
    {"native/ybr_full_planar1.dcm", "frames/expected_ybr_full_planar1.npy", 1, 24, false, false},
    {"native/ybr_full_422.dcm", "frames/expected_ybr_full_422.npy", 1, 24, false, false},
    {"frames/ybr_full_422_planar1.dcm", "frames/ybr_full_422_planar1_expected.npy", 1, 24, false, false},
    {"frames/ybr_ict_planar0.dcm", "frames/ybr_ict_planar0_expected.npy", 1, 24, false, false},
    {"frames/ybr_ict_planar1.dcm", "frames/ybr_ict_planar1_expected.npy", 1, 24, false, false},
    {"frames/argb_planar0.dcm", "frames/argb_planar0_expected.npy", 1, 32, false, false},
    {"frames/argb_planar1.dcm", "frames/argb_planar1_expected.npy", 1, 32, false, false},
    {"frames/cmyk_planar0.dcm", "frames/cmyk_planar0_expected.npy", 1, 32, false, false},
    {"frames/cmyk_planar1.dcm", "frames/cmyk_planar1_expected.npy", 1, 32, false, false},
    {"frames/mono8_signed.dcm", "frames/mono8_signed_expected.npy", 1, 8, false, false},
    {"frames/padding_signed.dcm", "frames/padding_signed_expected.npy", 1, 16, true, false},
    {"frames/smallest_largest.dcm", "frames/smallest_largest_expected.npy", 1, 16, false, false},
    {"frames/packed12_odd.dcm", "frames/packed12_odd_expected.npy", 1, 16, false, false},
    {"frames/multiframe12.dcm", "frames/multiframe12_expected.npy", 12, 16, false, false},
    {"frames/rle_one_frame.dcm", "frames/rle_one_frame_expected.npy", 1, 8, false, false},
};

// Runs one test per row of kNativeCases.
class NativeFrames : public ::testing::TestWithParam<NativeCase> {};

TEST_P(NativeFrames, DecodeToTheExpectedPixels)
{
    const NativeCase& c = GetParam();
    const NpyArray expected = kt::LoadExpected(c.expected);
    CDicomFile file;
    ASSERT_TRUE(file.Load(kt::FixtureQPath(c.file), true)) << c.file;
    ASSERT_EQ(file.GetFrameCount(), uint32_t(c.frames));
    // These files decode every frame at load, so none of them stays in decode-on-demand mode
    // (compare UndecodedFrames).
    EXPECT_FALSE(file.IsDecodeOnDemand());
    for (int k = 0; k < c.frames; ++k) {
        MCImage* image = file.GetFrame(k);
        ASSERT_NE(image, nullptr) << "frame " << k;
        const MCImageData* d = image->GetData();
        EXPECT_EQ(d->bitsPerPixel(), c.bits);
        EXPECT_EQ(d->isSigned(), c.isSigned ? 1 : 0);
        EXPECT_EQ(d->monochrome1(), c.monochrome1 ? 1 : 0);
        // Every native case must report colour map 7. The 8-bit palette images below report -1
        // instead.
        EXPECT_EQ(image->GetColorMap(), 7);
        // ImageMatches compares the image with slice k of the expected array.
        EXPECT_TRUE(kt::ImageMatches(image, expected, size_t(k))) << c.file << " frame " << k;
    }
}

// The generator names each test after its fixture, so that failures read "ct16_explicit_le" and
// not an index. The stripped names must stay unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Fixtures, NativeFrames, ::testing::ValuesIn(kNativeCases),
                         [](const ::testing::TestParamInfo<NativeCase>& info) {
                             std::string name = info.param.file;
                             // Everything up to the first '/' and from the first '.' is cut:
                             // "native/ct16_explicit_le.dcm" becomes "ct16_explicit_le".
                             name = name.substr(name.find('/') + 1);
                             name = name.substr(0, name.find('.'));
                             return name;
                         });

// ---- palette colour ------------------------------------------------------------------------------

TEST(PaletteFrames, EightBitFramesCarryTheDicomPalette)
{
    // The same check runs over a palette with 16-bit entries and one with 8-bit entries.
    for (const char* name : {"palette8_lut16", "palette8_lut8"}) {
        SCOPED_TRACE(name);
        CDicomFile file;
        ASSERT_TRUE(file.Load(kt::FixtureQPath(std::string("native/") + name + ".dcm"), true));
        MCImage* image = file.GetFrame(0);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->GetData()->bitsPerPixel(), 8);
        // An 8-bit palette frame keeps 8 bits per pixel and reports colour map -1.
        EXPECT_EQ(image->GetColorMap(), -1);
        EXPECT_TRUE(kt::ImageMatches(image, kt::LoadExpected(std::string("native/") + name + ".npy"), 0));
        // The tables hold 16-bit entries whose high bytes are the 8-bit colours, or 8-bit entries.
        const NpyArray lut = kt::LoadExpected(std::string("native/") + name + "_lut.npy");
        // A 2-byte item size marks 16-bit entries, and only their high byte is kept: 0xAB12 gives
        // 0xAB.
        const bool sixteen = lut.itemSize == 2;
        const unsigned char* palette = image->GetData()->palette();
        // The image palette has 4 bytes per entry, three colours and then a zero byte. The
        // expected array stores the three 256-entry tables one after another, hence c * 256 + i.
        for (size_t i = 0; i < 256; ++i) {
            for (size_t c = 0; c < 3; ++c) {
                int64_t want = lut.at(c * 256 + i);
                if (sixteen)
                    want >>= 8;
                ASSERT_EQ(palette[4 * i + c], want) << "entry " << i << " colour " << c;
            }
            ASSERT_EQ(palette[4 * i + 3], 0);
        }
    }
}

// A 16-bit palette frame stays 16 bits per pixel and becomes a palette-16 image with 4096 entries.
// Unlike the 8-bit case, it keeps colour map 7.
TEST(PaletteFrames, SixteenBitFramesBecomePaletteImages)
{
    CDicomFile file;
    ASSERT_TRUE(file.Load(kt::FixtureQPath("native/palette16.dcm"), true));
    MCImage* image = file.GetFrame(0);
    ASSERT_NE(image, nullptr);
    const MCImageData* d = image->GetData();
    EXPECT_EQ(d->bitsPerPixel(), 16);
    EXPECT_EQ(d->kind(), uint32_t(kImagePalette16));
    EXPECT_EQ(d->paletteCount(), 4096u);
    EXPECT_EQ(image->GetColorMap(), 7);
    EXPECT_TRUE(kt::ImageMatches(image, kt::LoadExpected("native/palette16.npy"), 0));
    const NpyArray lut = kt::LoadExpected("native/palette16_lut.npy");
    const unsigned char* palette = d->palette();
    // Stepping by 97 samples entries across the 4096-entry range. Each one is compared with the
    // high byte of the expected 16-bit entry.
    for (size_t i = 0; i < 4096; i += 97)
        for (size_t c = 0; c < 3; ++c)
            EXPECT_EQ(palette[4 * i + c], lut.at(c * 4096 + i) >> 8) << "entry " << i;
}

// ---- interpretations that are not decoded ------------------------------------------------------

TEST(UndecodedFrames, LoadButYieldNoFrames)
{
    // These are interpretations and codecs that are not decoded. Loading still succeeds and
    // reports one frame, but that frame comes back null.
    for (const char* name :
         {"frames/no_frames_hsv.dcm", "frames/no_frames_ybr_rct.dcm", "frames/no_frames_rgba.dcm",
          "frames/jpegls_lossless.dcm", "frames/rle_argb.dcm", "compressed/jpegls_lossless_mono16.dcm"}) {
        SCOPED_TRACE(name);
        CDicomFile file;
        ASSERT_TRUE(file.Load(kt::FixtureQPath(name), true));
        ASSERT_EQ(file.GetFrameCount(), 1u);
        EXPECT_EQ(file.GetFrame(0), nullptr);
        // The frame stays undecodable, so the file keeps its pixel data and decodes on demand.
        EXPECT_TRUE(file.IsDecodeOnDemand());
        EXPECT_TRUE(file.IsPixelDataResident());
        // The pixel data element (7FE0,0010) stays in the header for later decoding.
        EXPECT_NE(file.FindTag(0x7FE0, 0x0010), nullptr);
    }
}

// ---- compressed frames through the file ------------------------------------------------------------

std::map<std::string, std::string> ReadInfo(const std::string& path)
{
    // Reads "key=value" lines, splitting at the first '=', so a value may hold more '=' signs.
    // Lines without '=' are skipped, and a repeated key keeps its last value.
    std::map<std::string, std::string> info;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            info[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return info;
}

class CompressedFrames : public ::testing::TestWithParam<const char*> {};

TEST_P(CompressedFrames, DecodeLikeTheOracle)
{
    // The .info, .raw and .dcm files share this base path.
    const std::string base = kt::FixturePath(std::string("compressed/") + GetParam());
    auto info = ReadInfo(base + ".info");
    ASSERT_FALSE(info.empty()) << "missing " << base << ".info";
    std::ifstream in(base + ".raw", std::ios::binary);
    ASSERT_TRUE(in) << "missing " << base << ".raw";
    const std::vector<uint8_t> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    // A missing key reads as an empty string, and std::stoi then throws, which fails the test.
    const int rows = std::stoi(info["rows"]), columns = std::stoi(info["columns"]);
    const int frames = std::stoi(info["frames"]), samples = std::stoi(info["samples"]);
    // More than 8 bits allocated means two bytes per sample.
    const int bytesPerSample = std::stoi(info["bits_allocated"]) > 8 ? 2 : 1;
    const bool planar = info["planar"] == "1";
    // p is the pixel count per frame. For 4 rows, 5 columns, 3 samples and one byte per sample,
    // frameBytes is 4 * 5 * 3 = 60.
    const size_t p = size_t(rows) * size_t(columns);
    const size_t frameBytes = p * size_t(samples) * size_t(bytesPerSample);
    // The raw file holds every frame back to back with nothing between them.
    ASSERT_EQ(raw.size(), frameBytes * size_t(frames));

    CDicomFile file;
    ASSERT_TRUE(file.Load(QString::fromStdString(base + ".dcm"), true));
    ASSERT_EQ(file.GetFrameCount(), uint32_t(frames));
    // Once every frame has decoded, the pixel data element is dropped. This is the opposite of the
    // undecoded case.
    EXPECT_EQ(file.FindTag(0x7FE0, 0x0010), nullptr) << "every frame decoded: the pixel data goes";
    for (int k = 0; k < frames; ++k) {
        MCImage* image = file.GetFrame(k);
        ASSERT_NE(image, nullptr) << "frame " << k;
        ASSERT_EQ(image->GetData()->pixelDataSize(), frameBytes);
        const uint8_t* want = raw.data() + size_t(k) * frameBytes;
        const unsigned char* got = image->GetBits();
        size_t differ = 0;
        for (size_t i = 0; i < frameBytes; ++i) {
            // Colour planes of the oracle's frame are interleaved in the image.
            const size_t from = planar && samples == 3 ? (i % 3) * p + i / 3 : i;
            // Mismatches are counted instead of stopping at the first one, so a failure reports
            // how many bytes differ.
            differ += got[i] != want[from];
        }
        EXPECT_EQ(differ, 0u) << "frame " << k;
    }
}

// Each name is the base of a .info, .raw and .dcm triple under "compressed/", covering RLE,
// lossless JPEG and lossless JPEG 2000.
INSTANTIATE_TEST_SUITE_P(Lossless, CompressedFrames,
                         ::testing::Values("rle_mono8", "rle_mono16", "rle_signed16", "rle_rgb8",
                                           "rle_rgb8_planar", "jpeg_lossless_sv1_mono8",
                                           "jpeg_lossless_sv1_mono12", "jpeg_lossless_sv1_mono16",
                                           "jpeg_lossless_sv1_signed16", "jpeg_lossless_sv1_rgb8",
                                           "jpeg_multifragment_frames", "j2k_lossless_mono8",
                                           "j2k_lossless_mono16", "j2k_lossless_signed16",
                                           "j2k_lossless_rgb8"));

}  // namespace
