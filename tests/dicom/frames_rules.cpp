// The rules of frame decoding on small hand-made data sets: depth, colour conversions, frames that
// are too short, value range, display window, attribute readers and rescaling.

#include "dicom/dicom_file.h"
#include "imaging/image_buffer.h"

#include "support/frame_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

namespace {

// A data set built element by element in memory.
class DataSet {
public:
    // Stores the value's two bytes as they lie in memory with VR US; `ss` does the same for a
    // signed value, and each setter returns `*this` so calls chain as in `d.us(...).us(...)`.
    DataSet& us(uint16_t g, uint16_t e, uint16_t v) { return bytes(g, e, "US", &v, 2); }
    DataSet& ss(uint16_t g, uint16_t e, int16_t v) { return bytes(g, e, "SS", &v, 2); }
    DataSet& text(uint16_t g, uint16_t e, const char* vr, const std::string& t)
    {
        return bytes(g, e, vr, t.data(), uint32_t(t.size()));
    }
    // Every setter ends here: each call builds one tag with the given VR and raw value bytes and
    // hands it to `SetTag`, and the length `n` is taken as given with no padding added.
    DataSet& bytes(uint16_t g, uint16_t e, const char* vr, const void* data, uint32_t n)
    {
        CDicomTag tag(g, e);
        tag.SetVR(QString::fromLatin1(vr));
        tag.SetValue(data, n);
        file.SetTag(&tag);
        return *this;
    }
    // Rows, columns, bits allocated, samples, photometric interpretation, planar configuration.
    DataSet& image(int rows, int columns, int bits, int samples, const std::string& photometric,
                   int planar = 0, bool isSigned = false)
    {
        // Bits allocated and bits stored both take `bits`, and pixel representation is 1 only when
        // `isSigned`. An odd-length photometric interpretation gets one trailing blank, so "RGB"
        // is stored as "RGB ".
        us(0x0028, 0x0002, uint16_t(samples));
        text(0x0028, 0x0004, "CS", photometric.size() % 2 ? photometric + " " : photometric);
        us(0x0028, 0x0006, uint16_t(planar));
        us(0x0028, 0x0010, uint16_t(rows));
        us(0x0028, 0x0011, uint16_t(columns));
        us(0x0028, 0x0100, uint16_t(bits));
        us(0x0028, 0x0101, uint16_t(bits));
        us(0x0028, 0x0103, isSigned ? 1 : 0);
        return *this;
    }
    // Takes the elements into the pixel-module fields.
    CDicomFile& filled()
    {
        // `Fill` is given the file's own tag list, so the pixel-module fields reflect only the
        // elements set before this call. The tests add every element first and call `filled` (or
        // `withFrames`) last.
        file.Fill(file.GetTags());
        return file;
    }
    // Appends a Pixel Data element holding the given frames, then fills.
    CDicomFile& withFrames(const std::vector<std::vector<uint8_t>>& frames)
    {
        // Each frame is copied into its own block. An empty frame still gets a one-byte block, so
        // `MakeTagBytes` is never asked for zero bytes, while the length recorded with
        // `AddFrameBuffer` stays 0.
        auto pixelData = std::make_unique<CDicomTag7FE0>();
        for (const auto& f : frames) {
            TagBytes b = MakeTagBytes(f.size() ? f.size() : 1);
            std::memcpy(b.get(), f.data(), f.size());
            pixelData->AddFrameBuffer(std::move(b), uint32_t(f.size()));
        }
        file.AppendTag(std::move(pixelData));
        return filled();
    }

    CDicomFile file;
};

// A text value padded to even length with a blank.
std::string Even(const std::string& text) { return text.size() % 2 ? text + " " : text; }

// Gives the converted bytes, whose count `ConvertFrame8` writes into `size`, or an empty vector
// when the call returns no buffer. The tests read "empty" as "the conversion failed".
std::vector<uint8_t> Convert8(CDicomFile& f, const std::vector<uint8_t>& frame)
{
    uint32_t size = 0;
    TagBytes out = f.ConvertFrame8(frame.data(), uint32_t(frame.size()), size);
    return out ? std::vector<uint8_t>(out.get(), out.get() + size) : std::vector<uint8_t>{};
}

// ---- depth ---------------------------------------------------------------------------------------

TEST(FrameDepth, FollowsBitsAllocatedAndPhotometric)
{
    struct Case {
        int bits;
        const char* photometric;
        int samples;
        int depth;
    };
    // 12- and 16-bit data have depth 16 whatever the sample count, so 16-bit RGB is 16, not 48. At
    // 8 bits the depth is 8 per sample: 8, 24 or 32.
    const Case cases[] = {
        {12, "MONOCHROME2", 1, 16}, {12, "RGB", 3, 16},         {8, "MONOCHROME1", 1, 8},
        {8, "MONOCHROME2", 1, 8},   {8, "PALETTE COLOR", 1, 8}, {8, "ARGB", 4, 32},
        {8, "CMYK", 4, 32},         {8, "RGB", 3, 24},          {8, "YBR_FULL", 3, 24},
        {8, "HSV", 3, 24},          {16, "MONOCHROME2", 1, 16}, {16, "RGB", 3, 16},
        {32, "MONOCHROME2", 1, 32}, {1, "MONOCHROME2", 1, 1},
    };
    for (const Case& c : cases) {
        DataSet d;
        d.image(2, 2, c.bits, c.samples, c.photometric);
        EXPECT_EQ(d.filled().GetFrameDepth(), c.depth) << c.bits << " " << c.photometric;
    }
}

// ---- 8-bit conversions ---------------------------------------------------------------------------

TEST(ConvertFrame8, YbrFormulaAtItsReferencePoints)
{
    DataSet d;
    d.image(1, 2, 8, 3, "YBR_FULL");
    CDicomFile& f = d.filled();
    // The first pixel, with Y, Cb and Cr all 128, stays grey 128. The second, with Y 0, Cb 0 and
    // Cr 255, gives R 178, matching Y + 1.402 × (255 − 128) = 178.05, while G and B fall below 0
    // and are clamped to 0.
    EXPECT_EQ(Convert8(f, {128, 128, 128, 0, 0, 255}), (std::vector<uint8_t>{128, 128, 128, 178, 0, 0}));
}

TEST(ConvertFrame8, YbrPartial422TakesSixteenOffY)
{
    // Two pixels share Cb and Cr: Y1 Y2 Cb Cr.
    DataSet d;
    d.image(1, 2, 8, 3, "YBR_PARTIAL_422");
    CDicomFile& f = d.filled();
    // Y values 144 and 16 with Cb and Cr at 128 become 128 and 0. The partial range therefore only
    // subtracts 16 from Y here, with no further scaling.
    EXPECT_EQ(Convert8(f, {144, 16, 128, 128}), (std::vector<uint8_t>{128, 128, 128, 0, 0, 0}));
}

TEST(ConvertFrame8, YbrPartial422FixtureMatchesTheFormula)
{
    // The reader keeps no frame of this native file (its frame size rule is for YBR_FULL_422 only),
    // so the frame is taken from the file's last bytes, where the pixel data lies.
    const std::string path = kt::FixturePath("native/ybr_partial_422.dcm");
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    // The whole file is read as raw bytes. `LoadFull` is used only for the rows, columns and
    // interpretation that `ConvertFrame8` needs on `header`.
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CDicomFile header;
    ASSERT_TRUE(header.LoadFull(QString::fromStdString(path)));
    const size_t p = size_t(header.m_nRows) * size_t(header.m_nColumns);
    ASSERT_GE(file.size(), 2 * p);
    // 4:2:2 data takes four bytes per two pixels, two per pixel, so the frame is the last 2 × rows
    // × columns bytes of the file.
    const std::vector<uint8_t> frame(file.end() - long(2 * p), file.end());
    const std::vector<uint8_t> rgb = Convert8(header, frame);
    const NpyArray expected = kt::LoadExpected("frames/expected_ybr_partial_422.npy");
    // The expected array holds one value per output byte, so its count must equal the RGB length
    // before the byte-by-byte comparison.
    ASSERT_EQ(rgb.size(), expected.count());
    for (size_t i = 0; i < rgb.size(); ++i)
        ASSERT_EQ(rgb[i], expected.at(i)) << "byte " << i;
}

TEST(ConvertFrame8, JpegSyntaxesTakeTheCodecOutputAsItIs)
{
    // The codecs give RGB (or gray) already; only planar configuration 1 is interleaved.
    for (const char* uid : {"1.2.840.10008.1.2.4.50", "1.2.840.10008.1.2.4.70", "1.2.840.10008.1.2.4.90"}) {
        DataSet d;
        // The transfer syntax UID is padded to even length with a NUL, not a blank as text values
        // are.
        d.text(0x0002, 0x0010, "UI", std::string(uid) + (std::strlen(uid) % 2 ? std::string(1, '\0') : ""));
        d.image(1, 2, 8, 3, "YBR_FULL_422");
        CDicomFile& f = d.filled();
        // Under these syntaxes YBR_FULL_422 with planar 0 passes through byte for byte: six bytes
        // in, the same six out.
        EXPECT_EQ(Convert8(f, {1, 2, 3, 4, 5, 6}), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6})) << uid;
        DataSet g;
        g.text(0x0002, 0x0010, "UI", std::string(uid) + (std::strlen(uid) % 2 ? std::string(1, '\0') : ""));
        g.image(1, 2, 8, 3, "RGB", 1);
        // Planar RGB is interleaved: the planes R{1,2}, G{3,4} and B{5,6} become 1,3,5 and 2,4,6.
        EXPECT_EQ(Convert8(g.filled(), {1, 2, 3, 4, 5, 6}), (std::vector<uint8_t>{1, 3, 5, 2, 4, 6})) << uid;
    }
}

TEST(ConvertFrame8, UndecodedInterpretationsAndDepthsGiveNothing)
{
    // Each of these interpretations gets 4 bytes for a 1×1 three-sample image, more than enough,
    // so the empty output comes from the interpretation itself and not from the length.
    for (const char* pi : {"HSV", "RGBA", "YBR_RCT"}) {
        DataSet d;
        d.image(1, 1, 8, 3, pi);
        EXPECT_TRUE(Convert8(d.filled(), {1, 2, 3, 4}).empty()) << pi;
    }
    DataSet d;
    d.image(1, 1, 16, 1, "MONOCHROME2");
    // `ConvertFrame8` handles only 8-bit data; a 16-bit frame gives no output even when its length
    // fits.
    EXPECT_TRUE(Convert8(d.filled(), {1, 2}).empty());
}

// A frame one byte shorter than its layout needs fails; the exact length converts.
TEST(ConvertFrame8, FramesTooShortFail)
{
    struct Case {
        const char* pi;
        int samples;
        int planar;
        size_t bytes;
        size_t out;
    };
    // Every case is 2×3 = 6 pixels. `bytes` is the exact input size and `out` is the output size.
    // 4:2:2 takes 2 bytes per pixel, 12 in all, and comes out as 3-byte RGB, 18. Four-sample data
    // comes out at 4 bytes per pixel, 24.
    const Case cases[] = {
        {"MONOCHROME2", 1, 0, 6, 6},
        {"PALETTE COLOR", 1, 0, 6, 6},
        {"RGB", 3, 0, 18, 18},
        {"RGB", 3, 1, 18, 18},
        {"ARGB", 4, 0, 24, 24},
        {"ARGB", 4, 1, 24, 24},
        {"CMYK", 4, 1, 24, 24},
        {"YBR_FULL", 3, 1, 18, 18},
        {"YBR_ICT", 3, 0, 18, 18},
        {"YBR_FULL_422", 3, 0, 12, 18},
        {"YBR_PARTIAL_422", 3, 0, 12, 18},
        {"YBR_FULL_422", 3, 1, 12, 18},
    };
    for (const Case& c : cases) {
        DataSet d;
        d.image(2, 3, 8, c.samples, c.pi, c.planar);
        CDicomFile& f = d.filled();
        // Each case is checked at exactly `c.bytes` and at one byte less, so the size rule is
        // pinned on both sides.
        const std::vector<uint8_t> exact(c.bytes, 100);
        EXPECT_EQ(Convert8(f, exact).size(), c.out) << c.pi << " planar " << c.planar;
        const std::vector<uint8_t> shorter(c.bytes - 1, 100);
        EXPECT_TRUE(Convert8(f, shorter).empty()) << c.pi << " planar " << c.planar;
    }
}

// An odd number of 4:2:2 pixels: the last pixel still reads a whole pair (Y1 Y2 Cb Cr) when the
// pixels are interleaved, and its own Cb and Cr when they lie in planes.
TEST(ConvertFrame8, OddYbr422FramesReadWholePairs)
{
    DataSet interleaved;
    interleaved.image(1, 3, 8, 3, "YBR_FULL_422", 0);
    CDicomFile& f = interleaved.filled();
    // Interleaved 4:2:2 reads 4 bytes per pixel pair. Three pixels need two whole pairs, 8 bytes,
    // so 7 fails. The output is 3 RGB pixels, 9 bytes.
    EXPECT_TRUE(Convert8(f, std::vector<uint8_t>(7, 128)).empty());
    EXPECT_EQ(Convert8(f, std::vector<uint8_t>(8, 128)).size(), 9u);

    DataSet planes;
    planes.image(1, 3, 8, 3, "YBR_FULL_422", 1);
    CDicomFile& g = planes.filled();
    EXPECT_TRUE(Convert8(g, std::vector<uint8_t>(6, 128)).empty());
    // In planes, 3 pixels take 3 Y bytes plus 2 Cb and 2 Cr, one of each per pair counting the odd
    // last pixel as a pair: 7 bytes, so 6 fails.
    EXPECT_EQ(Convert8(g, std::vector<uint8_t>(7, 128)).size(), 9u);
}

// ---- 16-bit widening -------------------------------------------------------------------------------

std::vector<uint16_t> Convert16(CDicomFile& f, const std::vector<uint8_t>& frame)
{
    // `size` comes back in bytes, so the sample count is half of it. A failed call is expected to
    // leave `size` at 0, giving an empty vector.
    uint32_t size = 0;
    TagBytes out = f.ConvertFrame16(frame.data(), uint32_t(frame.size()), size);
    std::vector<uint16_t> v(size / 2);
    if (out)
        std::memcpy(v.data(), out.get(), size);
    return v;
}

TEST(ConvertFrame16, WidensUnpacksAndCopies)
{
    DataSet d8;
    d8.image(1, 3, 8, 1, "MONOCHROME2");
    // 8-bit samples widen one byte to one 16-bit value unchanged.
    EXPECT_EQ(Convert16(d8.filled(), {0, 200, 255}), (std::vector<uint16_t>{0, 200, 255}));

    // Four samples in six bytes: b0 + (b1 & 15) * 256 and (b1 >> 4) + b2 * 16.
    DataSet d12;
    d12.image(1, 4, 12, 1, "MONOCHROME2");
    // Tracing the formula: 0x23 + (0xC1 & 15) × 256 = 0x123, and (0xC1 >> 4) + 0xAB × 16 = 0xABC.
    // The next three bytes give 0xFFF and 0x000 the same way.
    EXPECT_EQ(Convert16(d12.filled(), {0x23, 0xC1, 0xAB, 0xFF, 0x0F, 0x00}),
              (std::vector<uint16_t>{0x123, 0xABC, 0xFFF, 0x000}));

    DataSet d16;
    d16.image(1, 2, 16, 1, "MONOCHROME2");
    // 16-bit samples are taken two bytes at a time, low byte first: 0x34, 0x12 gives 0x1234.
    EXPECT_EQ(Convert16(d16.filled(), {0x34, 0x12, 0xFF, 0xFF}), (std::vector<uint16_t>{0x1234, 0xFFFF}));

    DataSet d32;
    d32.image(1, 1, 32, 1, "MONOCHROME2");
    // `ConvertFrame16` has no path for 32-bit data, so it gives no samples.
    EXPECT_TRUE(Convert16(d32.filled(), {1, 2, 3, 4}).empty());
}

TEST(ConvertFrame16, UnpackPacked12)
{
    const uint8_t packed[] = {0x23, 0xC1, 0xAB, 0x45, 0x06};
    uint16_t out[3] = {0xEEEE, 0xEEEE, 0xEEEE};
    // The arguments are the packed bytes, their count, the sample count and the output. The third
    // sample is 0x45 + (0x06 & 15) × 256 = 0x645.
    ASSERT_TRUE(UnpackPacked12(packed, 5, 3, out));
    EXPECT_EQ(out[0], 0x123);
    EXPECT_EQ(out[1], 0xABC);
    EXPECT_EQ(out[2], 0x645);
    // An odd last sample whose high nibble lies beyond the bytes reads it as 0.
    ASSERT_TRUE(UnpackPacked12(packed, 4, 3, out));
    EXPECT_EQ(out[2], 0x045);
    // Three samples need at least two whole bytes for the first and 1.5 for the second plus the
    // third's low byte, 4 bytes in all; with 3 the call fails. A null input with zero counts also
    // fails.
    EXPECT_FALSE(UnpackPacked12(packed, 3, 3, out));
    EXPECT_FALSE(UnpackPacked12(nullptr, 0, 0, out));
}

TEST(ConvertFrame16, FramesTooShortFail)
{
    struct Case {
        int bits;
        int columns;
        size_t bytes;
    };
    // 12 bits: 5 samples need 7 bytes (the last one's high nibble may be missing).
    const Case cases[] = {{8, 5, 5}, {12, 4, 6}, {12, 5, 7}, {16, 5, 10}};
    for (const Case& c : cases) {
        DataSet d;
        d.image(1, c.columns, c.bits, 1, "MONOCHROME2");
        CDicomFile& f = d.filled();
        EXPECT_EQ(Convert16(f, std::vector<uint8_t>(c.bytes, 1)).size(), size_t(c.columns)) << c.bits;
        EXPECT_TRUE(Convert16(f, std::vector<uint8_t>(c.bytes - 1, 1)).empty()) << c.bits;
    }
}

TEST(FrameDecoding, ShortNativeFrameFailsOnlyThatFrame)
{
    DataSet d;
    d.image(2, 2, 16, 1, "MONOCHROME2");
    // The Number of Frames value "3 " is padded to even length, as every text value here is.
    d.text(0x0028, 0x0008, "IS", "3 ");
    // Frame 1 holds 6 bytes where a 2×2 16-bit frame needs 8. Frames 0 and 2 are whole.
    CDicomFile& f = d.withFrames({{1, 0, 2, 0, 3, 0, 4, 0}, {1, 0, 2, 0, 3, 0}, {5, 0, 6, 0, 7, 0, 8, 0}});
    // `DecodeAllFrames` still returns true: one short frame fails only that frame, not the whole
    // load.
    ASSERT_TRUE(f.DecodeAllFrames());
    // Frame 1 is too short: the file switches to decoding on demand and keeps its pixel data.
    EXPECT_TRUE(f.IsDecodeOnDemand());
    EXPECT_TRUE(f.IsPixelDataResident());
    // `PeekFrame(0)` is null while `GetFrame(0)` is not, so in this mode a frame exists only once
    // it has been asked for.
    EXPECT_EQ(f.PeekFrame(0), nullptr);
    EXPECT_NE(f.GetFrame(0), nullptr);
    EXPECT_EQ(f.GetFrame(1), nullptr);
    ASSERT_NE(f.GetFrame(2), nullptr);
    // Frame 2's fourth sample comes from the bytes 8, 0, so it reads 8.
    EXPECT_EQ(reinterpret_cast<const uint16_t*>(f.GetFrame(2)->GetBits())[3], 8);
}

TEST(FrameDecoding, PackedTwelveBitRangeCoversAllSamples)
{
    DataSet d;
    d.image(1, 4, 12, 1, "MONOCHROME2");
    CDicomFile& f = d.withFrames({{0x23, 0xC1, 0xAB, 0xFF, 0x0F, 0x00}});
    ASSERT_TRUE(f.DecodeAllFrames());
    ASSERT_NE(f.GetFrame(0), nullptr);
    EXPECT_EQ(f.GetFrame(0)->GetData()->bitsPerPixel(), 16);
    EXPECT_EQ(f.GetMinPixelValue(), 0);
    // Samples are 0x123, 0xABC, 0xFFF and 0. The maximum is above 255, so the 8-bit widening does
    // not apply, and the file range is the sample range 0..0xFFF.
    EXPECT_EQ(f.GetMaxPixelValue(), 0xFFF);
}

// ---- value range -----------------------------------------------------------------------------------

struct RangeResult {
    int32_t lo, hi;
    std::vector<uint16_t> samples;
};

// `ComputeFrameRange` may rewrite the samples in place (clamping), so `samples` is copied into the
// result only after the call. The file's min and max must match the returned range.
RangeResult Range(DataSet& d, std::vector<uint16_t> samples)
{
    CDicomFile& f = d.filled();
    RangeResult r{};
    f.ComputeFrameRange(samples.data(), uint32_t(samples.size()), r.lo, r.hi);
    EXPECT_EQ(f.GetMinPixelValue(), r.lo);
    EXPECT_EQ(f.GetMaxPixelValue(), r.hi);
    r.samples = samples;
    return r;
}

// Reinterprets a signed value as its 16-bit pattern, e.g. `S(-5)` is 0xFFFB.
uint16_t S(int v) { return uint16_t(int16_t(v)); }

TEST(FrameRange, UnsignedSmallRangesWidenToEightBits)
{
    DataSet a;
    a.image(1, 3, 16, 1, "MONOCHROME2");
    // For unsigned data a maximum of 254 or less widens the range to 0..255. A maximum of exactly
    // 255 only pulls the minimum to 0. A maximum of 256 keeps the real range, 100..256.
    RangeResult r = Range(a, {10, 100, 254});
    EXPECT_EQ(r.lo, 0);
    EXPECT_EQ(r.hi, 255);
    DataSet b;
    b.image(1, 3, 16, 1, "MONOCHROME2");
    r = Range(b, {100, 200, 255});
    EXPECT_EQ(r.lo, 0);
    EXPECT_EQ(r.hi, 255);
    DataSet c;
    c.image(1, 3, 16, 1, "MONOCHROME2");
    r = Range(c, {100, 200, 256});
    EXPECT_EQ(r.lo, 100);
    EXPECT_EQ(r.hi, 256);
    // Signed samples keep their range.
    DataSet s;
    s.image(1, 3, 16, 1, "MONOCHROME2", 0, true);
    r = Range(s, {S(-5), 10, 20});
    EXPECT_EQ(r.lo, -5);
    EXPECT_EQ(r.hi, 20);
}

TEST(FrameRange, PaddingSamplesAreLeftOut)
{
    DataSet d;
    d.image(1, 4, 16, 1, "MONOCHROME2", 0, true);
    d.ss(0x0028, 0x0120, -2000);
    RangeResult r = Range(d, {S(-2000), S(-1000), 500, S(-2000)});
    EXPECT_EQ(r.lo, -1000);
    EXPECT_EQ(r.hi, 500);
    // The padding samples are left out of the range but stay unchanged in the frame.
    EXPECT_EQ(r.samples[0], S(-2000));

    // A frame of nothing but padding has the range 0..0, not the starting sentinels.
    DataSet all;
    all.image(1, 2, 16, 1, "MONOCHROME2", 0, true);
    all.ss(0x0028, 0x0120, -2000);
    r = Range(all, {S(-2000), S(-2000)});
    EXPECT_EQ(r.lo, 0);
    // When every sample is padding, no sample is counted, and the range is 0..0.
    EXPECT_EQ(r.hi, 0);

    // On unsigned data the padding value compares as a 16-bit value.
    DataSet u;
    u.image(1, 3, 16, 1, "MONOCHROME2");
    u.ss(0x0028, 0x0120, -1);
    // The SS value −1 is compared as 0xFFFF, so that sample is skipped. The maximum of 4000 means
    // no 8-bit widening applies.
    r = Range(u, {0xFFFF, 300, 4000});
    EXPECT_EQ(r.lo, 300);
    EXPECT_EQ(r.hi, 4000);
}

TEST(FrameRange, SmallestAndLargestClampTheSamples)
{
    DataSet d;
    d.image(1, 4, 16, 1, "MONOCHROME2");
    d.us(0x0028, 0x0106, 0).us(0x0028, 0x0107, 1000);
    RangeResult r = Range(d, {0, 500, 1001, 4095});
    // With smallest 0 and largest 1000, the samples 1001 and 4095 are both rewritten to 1000
    // before the range is taken.
    EXPECT_EQ(r.samples, (std::vector<uint16_t>{0, 500, 1000, 1000}));
    EXPECT_EQ(r.lo, 0);
    EXPECT_EQ(r.hi, 1000);

    // Both 0: no clamping.
    DataSet z;
    z.image(1, 2, 16, 1, "MONOCHROME2");
    z.us(0x0028, 0x0106, 0).us(0x0028, 0x0107, 0);
    r = Range(z, {300, 4095});
    EXPECT_EQ(r.samples, (std::vector<uint16_t>{300, 4095}));

    // Signed limits on signed samples.
    DataSet s;
    s.image(1, 3, 16, 1, "MONOCHROME2", 0, true);
    s.ss(0x0028, 0x0106, -100).ss(0x0028, 0x0107, 100);
    r = Range(s, {S(-1000), 0, 1000});
    // The signed limits −100..100 clamp −1000 up and 1000 down, and the written samples are the
    // clamped 16-bit patterns.
    EXPECT_EQ(r.samples, (std::vector<uint16_t>{S(-100), 0, 100}));
    EXPECT_EQ(r.lo, -100);
    EXPECT_EQ(r.hi, 100);
}

// The range loops work on blocks of samples with a scalar tail: lengths around the block size,
// extreme values and padding values in every lane against a plain reading of the rule.
TEST(FrameRange, AgreesWithThePlainRuleOnEveryLength)
{
    // A fixed seed makes every run draw the same samples.
    std::mt19937 rng(7);
    for (int variant = 0; variant < 6; ++variant) {
        const bool isSigned = variant % 2 == 1;
        const int kind = variant / 2;  // 0: plain, 1: padding value, 2: smallest and largest
        // The lengths sit just below, on and just above multiples of 8 and 16, plus longer runs,
        // so both the block loop and the scalar tail are exercised.
        for (uint32_t n : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 64u, 100u, 333u}) {
            DataSet d;
            d.image(1, int(n), 16, 1, "MONOCHROME2", 0, isSigned);
            const int pad = isSigned ? -2000 : 65000;
            if (kind == 1)
                d.bytes(0x0028, 0x0120, isSigned ? "SS" : "US", &pad, 2);
            // The signed limits −300..30000 and the unsigned limits 100..60000 lie inside the
            // 16-bit range, so random samples fall on both sides of each limit.
            const int smallest = isSigned ? -300 : 100, largest = isSigned ? 30000 : 60000;
            if (kind == 2) {
                if (isSigned)
                    d.ss(0x0028, 0x0106, int16_t(smallest)).ss(0x0028, 0x0107, int16_t(largest));
                else
                    d.us(0x0028, 0x0106, uint16_t(smallest)).us(0x0028, 0x0107, uint16_t(largest));
            }
            std::vector<uint16_t> samples(n);
            for (uint32_t i = 0; i < n; ++i) {
                const uint32_t r = rng();
                // About one sample in five is the padding value. Others are the signed extremes
                // 0x7FFF and 0x8000, or the unsigned extremes 0xFFFF and 0, and the rest take bits
                // of the random word.
                samples[i] = r % 5 == 0    ? uint16_t(pad)
                             : r % 7 == 0  ? uint16_t(r % 2 ? 0x7FFF : 0x8000)
                             : r % 11 == 0 ? uint16_t(r % 2 ? 0xFFFF : 0)
                                           : uint16_t(r >> 8);
            }
            // The rule read plainly.
            auto value = [&](uint16_t v) { return isSigned ? int32_t(int16_t(v)) : int32_t(v); };
            std::vector<uint16_t> want = samples;
            int32_t lo = INT32_MAX, hi = INT32_MIN;
            // Clamping comes before the padding test. The kinds never mix, so under kind 2 a
            // padding-valued sample is clamped like any other: unsigned 65000 becomes 60000.
            for (uint16_t& v : want) {
                if (kind == 2) {
                    int32_t x = std::max(value(v), smallest);
                    x = std::min(x, largest);
                    v = uint16_t(x);
                }
                if (kind == 1 && v == uint16_t(pad))
                    continue;
                lo = std::min(lo, value(v));
                hi = std::max(hi, value(v));
            }
            // `lo` above `hi` means no sample was counted, so the range becomes 0..0.
            if (lo > hi)
                lo = hi = 0;
            // The unsigned widening is applied after padding and clamping, the same order the
            // tests above show.
            if (!isSigned) {
                if (hi <= 254) {
                    lo = 0;
                    hi = 255;
                } else if (hi == 255) {
                    lo = 0;
                }
            }
            RangeResult r = Range(d, samples);
            SCOPED_TRACE("variant " + std::to_string(variant) + " length " + std::to_string(n));
            EXPECT_EQ(r.lo, lo);
            EXPECT_EQ(r.hi, hi);
            EXPECT_EQ(r.samples, want);
        }
    }
}

TEST(FrameRange, DecodedFixturesSetTheFileRange)
{
    // The padded fixture's range is that of its samples other than -2000.
    const NpyArray padded = kt::LoadExpected("frames/padding_signed_expected.npy");
    int32_t lo = INT32_MAX, hi = INT32_MIN;
    for (size_t i = 0; i < padded.count(); ++i) {
        const int32_t v = int32_t(padded.at(i));
        if (v != -2000) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    struct Case {
        const char* file;
        int32_t lo, hi;
    };
    const Case cases[] = {{"frames/padding_signed.dcm", lo, hi},
                          {"frames/padding_all.dcm", 0, 0},
                          {"frames/smallest_largest.dcm", 0, 1000},
                          {"native/mono8.dcm", 0, 255}};
    for (const Case& c : cases) {
        CDicomFile f;
        ASSERT_TRUE(f.Load(kt::FixtureQPath(c.file), true)) << c.file;
        EXPECT_EQ(f.GetMinPixelValue(), c.lo) << c.file;
        EXPECT_EQ(f.GetMaxPixelValue(), c.hi) << c.file;
    }
    // The image itself still spans every sample, the padding included.
    CDicomFile f;
    ASSERT_TRUE(f.Load(kt::FixtureQPath("frames/padding_signed.dcm"), true));
    // The image's own minimum is −2000: padding is left out of the file range only, not out of the
    // pixel data.
    EXPECT_EQ(f.GetFrame(0)->GetData()->minimum(), -2000);
}

// ---- window ----------------------------------------------------------------------------------------

TEST(FrameWindow, FixturesGetTheirWindowState)
{
    // The state values read as centre, starting centre, then the lowest and highest centre, then
    // the width, a second width value, and the lowest and highest width.
    struct Case {
        const char* file;
        WindowLevelState window;
    };
    const Case cases[] = {
        // 8-bit data without a window: the range 0..255.
        {"native/mono8.dcm", {127, 127, 0, 510, 256, 256, 0, 512}},
        {"frames/window_none.dcm", {2047, 2047, 0, 8190, 4096, 4096, 0, 8192}},
        // A centre far outside the data falls back to the middle; a width above twice the range
        // becomes the range.
        {"frames/window_far.dcm", {2047, 2047, 0, 8190, 4096, 4096, 0, 8192}},
        // Window 40/400 in modality units with intercept -1024.
        {"frames/window_rescale.dcm", {1064, 1064, 0, 8190, 400, 400, 0, 8192}},
    };
    for (const Case& c : cases) {
        CDicomFile f;
        ASSERT_TRUE(f.Load(kt::FixtureQPath(c.file), true)) << c.file;
        EXPECT_EQ(f.m_Window, c.window) << c.file;
        const MCImageData* d = f.GetFrame(0)->GetData();
        EXPECT_EQ(d->windowCenter(), c.window.centre) << c.file;
        EXPECT_EQ(d->windowWidth(), c.window.width) << c.file;
    }
}

TEST(FrameWindow, WindowRuleCases)
{
    struct Case {
        const char* centre;
        const char* width;
        const char* intercept;
        const char* slope;
        int lo, hi;
        int32_t wantCentre, wantWidth;
    };
    // Traces with lo −1000 and hi 3000 (range 4000). Centres below −1000 − 2000 or above 3000 +
    // 2000 fall back to the middle, 1000. Widths above 2 × 4001 = 8002 become 4001. With intercept
    // −1000 and slope 2, (40 + 1000) / 2 = 520 and 400 / 2 = 200. With slope −2, (−41 − 0) / −2 =
    // 20.5, which comes out as 21. With no window element, the middle and the width hi − lo + 1
    // apply: 2050 and 3901.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, nullptr, 100, 4000, 2050, 3901},
        {"40", "400", nullptr, nullptr, -1000, 3000, 40, 400},
        {"-3001", "400", nullptr, nullptr, -1000, 3000, -1000 + 4000 / 2, 400},  // below min - range / 2
        {"-3000", "8002", nullptr, nullptr, -1000, 3000, -3000, 8002},           // on the limits
        {"5001", "8003", nullptr, nullptr, -1000, 3000, 1000, 4001},             // above both
        {"40", "400", "-1000", "2", 0, 4095, 520, 200},
        {"-41", "400", "0", "-2", 0, 4095, 21, 200},      // |slope| for the width
        {"40", "400", "-1024", "0", 0, 4095, 1064, 400},  // slope 0 taken as 1
    };
    for (const Case& c : cases) {
        DataSet d;
        // Signed pixel representation is set exactly when the test range goes below zero.
        d.image(1, 1, 16, 1, "MONOCHROME2", 0, c.lo < 0);
        if (c.centre)
            d.text(0x0028, 0x1050, "DS", Even(c.centre)).text(0x0028, 0x1051, "DS", Even(c.width));
        if (c.intercept)
            d.text(0x0028, 0x1052, "DS", Even(c.intercept)).text(0x0028, 0x1053, "DS", Even(c.slope));
        CDicomFile& f = d.filled();
        f.SetFrameWindow(c.lo, c.hi);
        SCOPED_TRACE(std::string(c.centre ? c.centre : "none") + " " + (c.slope ? c.slope : ""));
        EXPECT_EQ(f.m_Window.centre, c.wantCentre);
        EXPECT_EQ(f.m_Window.initialCentre, c.wantCentre);
        EXPECT_EQ(f.m_Window.width, c.wantWidth);
        // The limits depend only on the range passed in, never on the window elements: centre from
        // lo to 2 × hi, width from 0 to 2 × (hi − lo + 1).
        EXPECT_EQ(f.m_Window.lowestCentre, c.lo);
        EXPECT_EQ(f.m_Window.highestCentre, 2 * c.hi);
        EXPECT_EQ(f.m_Window.lowestWidth, 0);
        EXPECT_EQ(f.m_Window.highestWidth, 2 * (c.hi - c.lo + 1));
    }
}

// ---- attribute readers -----------------------------------------------------------------------------

TEST(PixelValueReaders, ReadByVrOrLength)
{
    const uint8_t ffff[] = {0xFF, 0xFF};
    const uint8_t minus2[] = {0xFE, 0xFF, 0xFF, 0xFF};
    const uint8_t six[] = {1, 0, 0, 0, 0, 0};
    int v = 0;
    {
        DataSet d;
        // With no element present, all three readers return false.
        EXPECT_FALSE(d.filled().GetPixelPaddingValue(v));
        EXPECT_FALSE(d.file.GetSmallestImagePixelValue(v));
        EXPECT_FALSE(d.file.GetLargestImagePixelValue(v));
    }
    struct Case {
        const char* vr;
        const uint8_t* bytes;
        uint32_t n;
        bool ok;
        int padding, smallest, largest;
    };
    // For VRs other than US and SS the value is read by its length. Two OB bytes 0xFFFF give 65535
    // for padding and largest but −1 for smallest. Four bytes give the 32-bit value −2. Six bytes
    // fail every reader.
    const Case cases[] = {
        {"US", ffff, 2, true, 65535, 65535, 65535},
        {"SS", ffff, 2, true, -1, -1, -1},
        {"OB", ffff, 2, true, 65535, -1, 65535},
        {"OB", minus2, 4, true, -2, -2, -2},
        {"OB", six, 6, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.vr) + " " + std::to_string(c.n));
        DataSet d;
        d.bytes(0x0028, 0x0120, c.vr, c.bytes, c.n)
            .bytes(0x0028, 0x0106, c.vr, c.bytes, c.n)
            .bytes(0x0028, 0x0107, c.vr, c.bytes, c.n);
        CDicomFile& f = d.file;
        ASSERT_EQ(f.GetPixelPaddingValue(v), c.ok);
        if (c.ok) {
            EXPECT_EQ(v, c.padding);
        }
        ASSERT_EQ(f.GetSmallestImagePixelValue(v), c.ok);
        if (c.ok) {
            EXPECT_EQ(v, c.smallest);
        }
        ASSERT_EQ(f.GetLargestImagePixelValue(v), c.ok);
        if (c.ok) {
            EXPECT_EQ(v, c.largest);
        }
    }
    // The series values stand in when the image values are absent.
    DataSet s;
    // Only the series elements 0x0104 and 0x0105 are set, and the smallest and largest readers
    // still succeed with their values.
    s.ss(0x0028, 0x0104, -7).ss(0x0028, 0x0105, 900);
    ASSERT_TRUE(s.file.GetSmallestImagePixelValue(v));
    EXPECT_EQ(v, -7);
    ASSERT_TRUE(s.file.GetLargestImagePixelValue(v));
    EXPECT_EQ(v, 900);
}

TEST(PixelValueReaders, SamplesPerPixelZeroReadsAsOne)
{
    DataSet d;
    d.us(0x0028, 0x0002, 0);
    // A Samples per Pixel of 0 reads as 1; any other value is kept, as 3 shows.
    EXPECT_EQ(d.filled().GetSamplesPerPixel(), 1);
    DataSet e;
    e.us(0x0028, 0x0002, 3);
    EXPECT_EQ(e.filled().GetSamplesPerPixel(), 3);
}

TEST(Rescale, ValueAndWidthInModalityUnits)
{
    DataSet none;
    CDicomFile& n = none.filled();
    // With no rescale elements, value and width pass through unchanged.
    EXPECT_EQ(n.RescaleValue(123), 123);
    EXPECT_EQ(n.RescaleWidth(400), 400);

    DataSet d;
    d.text(0x0028, 0x1052, "DS", "-1000 ").text(0x0028, 0x1053, "DS", "2 ");
    CDicomFile& f = d.filled();
    EXPECT_EQ(f.RescaleValue(100), -799);  // 200 - 1000 + 0.5 = -799.5, truncated toward zero
    // 700 × 2 − 1000 = 400, plus 0.5 is 400.5, truncated to 400. The width 400 × 2 = 800.
    EXPECT_EQ(f.RescaleValue(700), 400);
    EXPECT_EQ(f.RescaleWidth(400), 800);

    DataSet neg;
    neg.text(0x0028, 0x1053, "DS", "-2");
    CDicomFile& g = neg.filled();
    EXPECT_EQ(g.RescaleWidth(400), 799);  // |-800 + 0.5|
}

}  // namespace
