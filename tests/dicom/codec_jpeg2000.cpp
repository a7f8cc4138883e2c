// JPEG 2000 codestreams made here with OpenJPEG's encoder: sample widths, images larger or smaller
// than the frame, colour, and components the frame cannot use.

#include "dicom/codecs/jpeg2000_decoder.h"
#include "dicom/codecs/codec_message.h"

#include "tests/common/codec_writers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

using Component = kcommon::J2kComponent;

// A lossless J2K codestream of a width x height image.
Bytes Encode(unsigned width, unsigned height, unsigned precision, bool isSigned,
             const std::vector<Component>& comps)
{
    return kcommon::EncodeJ2k(width, height, precision, isSigned, comps, 2);
}

std::vector<int> Ramp(unsigned w, unsigned h, int start, int step)
{
    std::vector<int> v(size_t(w) * h);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = start + int(i) * step;
    return v;
}

Jpeg2000Layout Layout(int rows, int columns, int bits, int samples = 1)
{
    Jpeg2000Layout layout;
    layout.rows = rows;
    layout.columns = columns;
    layout.bitsAllocated = bits;
    layout.samplesPerPixel = samples;
    return layout;
}

uint16_t Sample16(const Bytes& b, size_t index) { return uint16_t(b[2 * index] | (b[2 * index + 1] << 8)); }

}  // namespace

TEST(Jpeg2000, SampleWidths)
{
    const unsigned w = 12, h = 8;
    {
        const Bytes cs = Encode(w, h, 16, false, {{1, 1, Ramp(w, h, 60000, 37)}});
        ASSERT_FALSE(cs.empty());
        Bytes out(w * h * 2, 0);
        ASSERT_TRUE(DecodeJpeg2000Codestream(cs, Layout(h, w, 16), out.data(), out.size()));
        for (size_t i = 0; i < size_t(w) * h; ++i)
            ASSERT_EQ(Sample16(out, i), uint16_t(60000 + 37 * int(i))) << i;
    }
    {
        // Signed samples keep their two's-complement form.
        const Bytes cs = Encode(w, h, 16, true, {{1, 1, Ramp(w, h, -1500, 29)}});
        Bytes out(w * h * 2, 0);
        ASSERT_TRUE(DecodeJpeg2000Codestream(cs, Layout(h, w, 16), out.data(), out.size()));
        for (size_t i = 0; i < size_t(w) * h; ++i)
            ASSERT_EQ(int16_t(Sample16(out, i)), int16_t(-1500 + 29 * int(i))) << i;
    }
    {
        // 8 bits allocated take the low byte of each sample.
        const Bytes cs = Encode(w, h, 12, false, {{1, 1, Ramp(w, h, 100, 41)}});
        Bytes out(w * h, 0);
        ASSERT_TRUE(DecodeJpeg2000Codestream(cs, Layout(h, w, 8), out.data(), out.size()));
        for (size_t i = 0; i < size_t(w) * h; ++i)
            ASSERT_EQ(out[i], uint8_t(100 + 41 * int(i))) << i;
    }
}

TEST(Jpeg2000, LargerImageIsCutToTheFrame)
{
    const unsigned w = 40, h = 30;
    const Bytes cs = Encode(w, h, 16, false, {{1, 1, Ramp(w, h, 0, 3)}});
    const int rows = 20, columns = 32;
    const size_t size = size_t(rows) * columns * 2;
    Bytes out(size + 32, 0xEE);
    ASSERT_TRUE(DecodeJpeg2000Codestream(cs, Layout(rows, columns, 16), out.data(), size));
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x)
            ASSERT_EQ(Sample16(out, size_t(y) * columns + size_t(x)), uint16_t(3 * (y * int(w) + x)))
                << x << "," << y;
    EXPECT_TRUE(std::all_of(out.begin() + long(size), out.end(), [](uint8_t b) { return b == 0xEE; }));
}

TEST(Jpeg2000, ImageSmallerThanTheFrameFails)
{
    const unsigned w = 10, h = 6;
    const Bytes cs = Encode(w, h, 8, false, {{1, 1, Ramp(w, h, 1, 1)}});
    for (const auto& [rows, columns] : {std::pair{8, 16}, std::pair{6, 11}, std::pair{7, 10}}) {
        Bytes out(size_t(rows) * columns, 0);
        EXPECT_FALSE(DecodeJpeg2000Codestream(cs, Layout(rows, columns, 8), out.data(), out.size()))
            << rows << " x " << columns;
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0; }));
        EXPECT_NE(LastCodecMessage().find("does not fill"), std::string::npos) << LastCodecMessage();
    }
}

TEST(Jpeg2000, ColourComponentsInterleaved)
{
    const unsigned w = 8, h = 4;
    const Bytes cs = Encode(
        w, h, 8, false, {{1, 1, Ramp(w, h, 0, 1)}, {1, 1, Ramp(w, h, 100, 1)}, {1, 1, Ramp(w, h, 200, 1)}});
    Bytes out(w * h * 3, 0);
    ASSERT_TRUE(DecodeJpeg2000Codestream(cs, Layout(h, w, 8, 3), out.data(), out.size()));
    for (size_t i = 0; i < size_t(w) * h; ++i) {
        ASSERT_EQ(out[3 * i], uint8_t(i));
        ASSERT_EQ(out[3 * i + 1], uint8_t(100 + i));
        ASSERT_EQ(out[3 * i + 2], uint8_t(200 + i));
    }
    // One sample per pixel takes component 0 of a colour codestream.
    Bytes grey(w * h, 0);
    ASSERT_TRUE(DecodeJpeg2000Codestream(cs, Layout(h, w, 8, 1), grey.data(), grey.size()));
    EXPECT_EQ(grey[5], 5);
}

TEST(Jpeg2000, UnusableComponentsFail)
{
    const unsigned w = 16, h = 8;
    Bytes out(w * h * 3, 0);
    const Bytes grey = Encode(w, h, 8, false, {{1, 1, Ramp(w, h, 0, 1)}});
    EXPECT_FALSE(DecodeJpeg2000Codestream(grey, Layout(h, w, 8, 3), out.data(), out.size()))
        << "colour frame from one component";
    const Bytes subsampled = Encode(
        w, h, 8, false,
        {{1, 1, Ramp(w, h, 0, 1)}, {2, 2, Ramp(w / 2, h / 2, 0, 1)}, {2, 2, Ramp(w / 2, h / 2, 0, 1)}});
    ASSERT_FALSE(subsampled.empty());
    EXPECT_FALSE(DecodeJpeg2000Codestream(subsampled, Layout(h, w, 8, 3), out.data(), out.size()))
        << "subsampled chroma";
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0; }));
}

TEST(Jpeg2000, BrokenCodestreamsFail)
{
    const unsigned w = 16, h = 8;
    const Bytes cs = Encode(w, h, 16, false, {{1, 1, Ramp(w, h, 0, 7)}});
    Bytes out(w * h * 2, 0);
    const Bytes headerOnly(cs.begin(), cs.begin() + 20);
    EXPECT_FALSE(DecodeJpeg2000Codestream(headerOnly, Layout(h, w, 16), out.data(), out.size()));
    Bytes garbage(300);
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = uint8_t(i * 13 + 5);
    EXPECT_FALSE(DecodeJpeg2000Codestream(garbage, Layout(h, w, 16), out.data(), out.size()));
    EXPECT_FALSE(DecodeJpeg2000Codestream({}, Layout(h, w, 16), out.data(), out.size()));
    EXPECT_FALSE(DecodeJpeg2000Codestream(cs, Layout(0, w, 16), out.data(), out.size()));
}

// OpenJPEG ends its refusal of some headers with "Cannot decode tile, memory error", after an error
// that names the data: such a stream fails for what it holds, not for want of memory, and fails at
// once. The streams are a small codestream with its SIZ (and COD) sizes patched.
TEST(Jpeg2000, StreamRefusedForWhatItHoldsIsNotTakenForWantOfMemory)
{
    const unsigned w = 64, h = 48;
    const Bytes cs = Encode(w, h, 16, false, {{1, 1, Ramp(w, h, 0, 3)}});
    auto sizes = [](const Bytes& b, uint32_t x, uint32_t y, uint32_t tileX, uint32_t tileY) {
        return kcommon::WithJ2kSizes(b, x, y, tileX, tileY);
    };
    // One resolution and code blocks of 4 x 4: a tile of 32768 x 32768 is one precinct of 2^26
    // code blocks, whose array passes 32 bits.
    const Bytes smallBlocks = kcommon::WithSmallestJ2kCodeBlocks(
        kcommon::EncodeJ2k(w, h, 16, false, {{1, 1, Ramp(w, h, 0, 3)}}, 1));
    ASSERT_FALSE(sizes(cs, w, h, w, h).empty());
    ASSERT_FALSE(smallBlocks.empty());
    // Named by OpenJPEG's first error for each.
    struct Case {
        const char* name;
        Bytes stream;
    };
    // Sizes past 16 bits, which no frame has, are refused before the library sets up a tile: one
    // 2^31 - 1 wide made it take gigabytes and a minute to fail.
    const char* const tooLarge = "is larger than any frame";
    const Case cases[] = {
        {"Tile X coordinates are not supported", sizes(cs, 0xFFFFFF00u, h, 0xFFFFFFFFu, h)},
        {"Size of tile data exceeds system limits (precincts)",
         sizes(cs, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF)},
        {"Integer overflow, after gigabytes", sizes(cs, 0x7FFFFFFF, h, 0x7FFFFFFF, h)},
        {"Size of code block data exceeds system limits", sizes(smallBlocks, 32768, 32768, 32768, 32768)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out(w * h * 2, 0);
        EXPECT_FALSE(DecodeJpeg2000Codestream(c.stream, Layout(h, w, 16), out.data(), out.size()));
        EXPECT_FALSE(CodecRanOutOfMemory()) << LastCodecMessage();
        const bool refused = LastCodecMessage().find(tooLarge) != std::string::npos;
        EXPECT_TRUE(refused || LastCodecMessage().find("Cannot decode tile") != std::string::npos)
            << LastCodecMessage();
        EXPECT_EQ(refused, &c != &cases[3]) << LastCodecMessage();
    }
}
