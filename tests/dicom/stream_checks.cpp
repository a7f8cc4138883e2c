// Frames whose words or stream do not say what the data set says: signed samples that are not
// sign-extended or are signed values of another precision, a JPEG stream larger than its data set,
// a JPEG 2000 frame in JP2 boxes, pixel descriptions no frame can be made of, and the codec
// libraries' messages kept rather than printed.

#include "dicom/codecs/codec_message.h"
#include "dicom/codecs/jpeg2000_decoder.h"
#include "dicom/codecs/jpeg_decoder.h"
#include "dicom/codecs/rle_decoder.h"
#include "dicom/dicom_file.h"
#include "dicom/dicom_tag.h"
#include "imaging/image_buffer.h"

#include "support/dicom_bytes.h"
#include "support/frame_checks.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The first fragment of a file's encapsulated pixel data.
std::vector<uint8_t> FirstFragment(const std::string& relative)
{
    CDicomHeader h;
    if (!h.LoadFull(kt::FixtureQPath(relative)))
        return {};
    const CDicomTag* pixelData = h.FindTag(0x7FE0, 0x0010);
    if (!pixelData || pixelData->m_Children.size() < 2)
        return {};
    const CDicomTag* item = pixelData->m_Children[1].get();
    if (!item || !item->GetBytes())
        return {};
    return std::vector<uint8_t>(item->GetBytes(), item->GetBytes() + item->GetLength());
}

// Standard error redirected to a file while in scope; what was written, on request.
class StderrCapture {
public:
    StderrCapture()
    {
        std::fflush(stderr);
        m_saved = dup(2);
        m_file = std::tmpfile();
        if (m_file)
            dup2(fileno(m_file), 2);
    }
    ~StderrCapture() { restore(); }
    std::string text()
    {
        restore();
        if (!m_file)
            return "(no capture)";
        std::string out;
        std::rewind(m_file);
        for (int c; (c = std::fgetc(m_file)) != EOF;)
            out += char(c);
        return out;
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        dup2(m_saved, 2);
        close(m_saved);
        m_saved = -1;
    }
    int m_saved = -1;
    std::FILE* m_file = nullptr;
};

}  // namespace

// Masking above the High Bit and extending from it, whatever the writer left above it.
TEST(SignedSamples, ExtendedFromTheHighBit)
{
    const struct {
        int representation, bitsStored, highBit;
        uint16_t in, out;
    } cases[] = {
        {1, 12, 11, 0x0800, 0xF800},                               // -2048 not extended
        {1, 12, 11, 0xF800, 0xF800},                               // already extended
        {1, 12, 11, 0x07FF, 0x07FF},                               // +2047
        {1, 12, 11, 0x3FFF, 0xFFFF},                               // junk above the High Bit: -1
        {1, 12, 11, 0xC123, 0x0123},                               // junk above a positive value is cleared
        {1, 12, 0, 0x0800, 0xF800},                                // no usable High Bit: the top stored bit
        {1, 10, 9, 0x0200, 0xFE00},  {1, 16, 15, 0x8000, 0x8000},  // a full word is left alone
        {1, 12, 15, 0x0800, 0x0800},  // stored in the high bits: nothing to extend
        {0, 12, 11, 0x0800, 0x0800},  // unsigned
    };
    for (const auto& c : cases) {
        CDicomHeader h;
        h.m_nPixelRepresentation = int8_t(c.representation);
        h.m_nBitsStored = int16_t(c.bitsStored);
        h.m_nHighBit = int16_t(c.highBit);
        uint16_t v = c.in;
        h.SignExtendSamples(&v, 1);
        EXPECT_EQ(v, c.out) << std::hex << c.in << " stored " << std::dec << c.bitsStored << " high bit "
                            << c.highBit;
    }
}

// -2048 stored as 0x0800 reads -2048, natively and after JPEG lossless decoding at precision 12.
TEST(SignedSamples, NativeAndJpegLosslessGiveTrueValues)
{
    const NpyArray expected = kt::LoadExpected("streams/signed12_expected.npy");
    for (const char* file : {"streams/signed12_native.dcm", "streams/signed12_jpegll.dcm"}) {
        SCOPED_TRACE(file);
        CDicomFile f;
        ASSERT_TRUE(f.Load(kt::FixtureQPath(file), true));
        MCImage* image = f.GetFrame(0);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->GetData()->isSigned(), 1);
        EXPECT_TRUE(kt::ImageMatches(image, expected, 0));
        EXPECT_EQ(f.GetMinPixelValue(), -2048);
        EXPECT_EQ(f.GetMaxPixelValue(), 2047);
    }
}

// Signed 12-bit CT in JPEG 2000: a codestream of signed samples in another precision than Bits
// Stored gives its values as they are (a lossy coder's run below -2048 included); samples of the
// stored precision, and those of an unsigned codestream, are stored patterns extended from the
// High Bit (-2000 stored as the 13-bit pattern 6192 reads -2000).
TEST(SignedSamples, Jpeg2000KeepsSignedValuesOfOtherPrecisions)
{
    for (const char* kind : {"lossy_p16", "lossless_p16", "lossless_p12", "unsigned_p13"}) {
        SCOPED_TRACE(kind);
        const std::string base = std::string("streams/j2k_signed12_") + kind;
        const NpyArray expected = kt::LoadExpected(base + "_expected.npy");
        CDicomFile whole;
        ASSERT_TRUE(whole.Load(kt::FixtureQPath(base + ".dcm"), true));
        EXPECT_TRUE(kt::ImageMatches(whole.GetFrame(0), expected, 0));
        CDicomFile lazy;
        ASSERT_TRUE(lazy.LoadLazy(kt::FixtureQPath(base + ".dcm")));
        EXPECT_TRUE(kt::ImageMatches(lazy.GetFrame(0), expected, 0));
    }
}

// A stream claiming 65500 x 65500 over a 128 x 128 data set: no frame, at once, with the reason
// kept and nothing printed.
TEST(StreamChecks, JpegLargerThanItsDataSetFailsTheFrame)
{
    StderrCapture capture;
    CDicomFile f;
    ASSERT_TRUE(f.LoadLazy(kt::FixtureQPath("streams/oversize_jpeg.dcm")));
    EXPECT_FALSE(f.DecodeFrame(0));
    EXPECT_NE(LastCodecMessage().find("65500"), std::string::npos) << LastCodecMessage();
    CDicomFile all;
    ASSERT_TRUE(all.Load(kt::FixtureQPath("streams/oversize_jpeg.dcm"), true));
    EXPECT_EQ(all.GetFrame(0), nullptr);
    EXPECT_EQ(capture.text(), "");
}

// The same stream decoded without the data set's size stops where the buffer is full.
TEST(StreamChecks, JpegDecodesNoMoreLinesThanTheBufferHolds)
{
    const std::vector<uint8_t> stream = FirstFragment("streams/oversize_jpeg.dcm");
    ASSERT_FALSE(stream.empty());
    std::vector<uint8_t> out(128 * 128 * 2, 0);
    int lines = 0;
    DecodeJpegMemory(stream.data(), stream.size(), 16, out.data(), out.size(), false, &lines);
    EXPECT_EQ(lines, 0) << "a 65500-wide row does not fit";
    // Frame sizes the stream cannot fill fail before decoding; an agreeing one decodes.
    const std::vector<uint8_t> good = FirstFragment("streams/signed12_jpegll.dcm");
    ASSERT_FALSE(good.empty());
    std::vector<uint8_t> frame(16 * 16 * 2, 0);
    EXPECT_FALSE(
        DecodeJpegMemory(good.data(), good.size(), 16, frame.data(), frame.size(), false, &lines, 17, 16));
    EXPECT_EQ(lines, 0);
    EXPECT_FALSE(
        DecodeJpegMemory(good.data(), good.size(), 16, frame.data(), frame.size(), false, &lines, 16, 17));
    EXPECT_TRUE(
        DecodeJpegMemory(good.data(), good.size(), 16, frame.data(), frame.size(), false, &lines, 16, 16));
    EXPECT_EQ(lines, 16);
    // A stream with more lines than the frame: only the frame's lines are decoded.
    std::vector<uint8_t> top(16 * 8 * 2, 0);
    EXPECT_TRUE(DecodeJpegMemory(good.data(), good.size(), 16, top.data(), top.size(), false, &lines, 8, 16));
    EXPECT_EQ(lines, 8);
    EXPECT_TRUE(std::equal(top.begin(), top.end(), frame.begin()));
}

TEST(StreamChecks, JpegLibraryMessagesAreKeptNotPrinted)
{
    std::vector<uint8_t> stream = FirstFragment("streams/signed12_jpegll.dcm");
    ASSERT_GT(stream.size(), 40u);
    // Damage the Huffman table's definition: the library raises an error.
    for (size_t i = 0; i + 1 < stream.size(); ++i)
        if (stream[i] == 0xFF && stream[i + 1] == 0xC4) {
            for (size_t k = i + 5; k < i + 21 && k < stream.size(); ++k)
                stream[k] = 0xFF;
            break;
        }
    StderrCapture capture;
    std::vector<uint8_t> frame(16 * 16 * 2, 0);
    int lines = 0;
    EXPECT_FALSE(
        DecodeJpegMemory(stream.data(), stream.size(), 16, frame.data(), frame.size(), false, &lines));
    EXPECT_FALSE(LastCodecMessage().empty());
    EXPECT_EQ(capture.text(), "");
}

TEST(StreamChecks, Jpeg2000InJp2BoxesDecodes)
{
    const NpyArray expected = kt::LoadExpected("streams/jp2_expected.npy");
    CDicomFile f;
    ASSERT_TRUE(f.Load(kt::FixtureQPath("streams/jp2_wrapped.dcm"), true));
    MCImage* image = f.GetFrame(0);
    ASSERT_NE(image, nullptr) << LastCodecMessage();
    EXPECT_TRUE(kt::ImageMatches(image, expected, 0));

    // Broken JP2 boxes fail with OpenJPEG's message kept and nothing printed.
    std::vector<uint8_t> jp2 = FirstFragment("streams/jp2_wrapped.dcm");
    ASSERT_GT(jp2.size(), 64u);
    jp2.resize(60);
    Jpeg2000Layout layout;
    layout.rows = 24;
    layout.columns = 40;
    layout.bitsAllocated = 16;
    std::vector<uint8_t> out(24 * 40 * 2, 0);
    StderrCapture capture;
    EXPECT_FALSE(DecodeJpeg2000Codestream(jp2, layout, out.data(), out.size()));
    EXPECT_FALSE(LastCodecMessage().empty());
    EXPECT_EQ(capture.text(), "");
}

namespace {

// The file's bytes with the first top-level US element (0028,element) of explicit VR little endian
// set to `value`.
std::vector<uint8_t> WithUS(std::vector<uint8_t> bytes, uint16_t element, uint16_t value)
{
    const uint8_t key[] = {0x28, 0x00, uint8_t(element), uint8_t(element >> 8), 'U', 'S', 2, 0};
    const auto at = std::search(bytes.begin(), bytes.end(), std::begin(key), std::end(key));
    EXPECT_NE(at, bytes.end()) << "no (0028," << std::hex << element << ") in the fixture";
    if (at != bytes.end()) {
        at[8] = uint8_t(value);
        at[9] = uint8_t(value >> 8);
    }
    return bytes;
}

}  // namespace

// A pixel description that no frame can be made of gives a file without frames, and no decoder
// sizes a buffer from it: a frame of Bits Allocated 29456 would be 60 MB to zero for nothing.
TEST(StreamChecks, ImpossiblePixelDescriptionsGiveNoFrames)
{
    struct Change {
        const char* what;
        uint16_t element, value;
    };
    const Change changes[] = {
        {"bits allocated 29456", 0x0100, 29456},  {"bits allocated 8208", 0x0100, 8208},
        {"bits allocated 32", 0x0100, 32},        {"bits allocated 1", 0x0100, 1},
        {"bits stored 20", 0x0101, 20},           {"high bit 16", 0x0102, 16},
        {"high bit 65535", 0x0102, 65535},        {"2 samples a pixel", 0x0002, 2},
        {"65535 samples a pixel", 0x0002, 65535},
    };
    for (const char* file : {"compressed/rle_mono16.dcm", "compressed/jpeg_lossless_sv1_mono16.dcm",
                             "streams/signed12_native.dcm"}) {
        const std::vector<uint8_t> intact = kt::readFileBytes(kt::FixturePath(file));
        ASSERT_FALSE(intact.empty()) << file;
        CDicomFile good;
        ASSERT_TRUE(good.Load(intact, true)) << file;
        ASSERT_NE(good.GetFrame(0), nullptr) << file;
        for (const Change& c : changes) {
            SCOPED_TRACE(std::string(file) + ", " + c.what);
            const std::vector<uint8_t> bytes = WithUS(intact, c.element, c.value);
            CDicomFile f;
            ASSERT_TRUE(f.Load(bytes, true)) << "the data set itself is readable";
            EXPECT_EQ(CompressedFrameBufferSize(f), 0u);
            EXPECT_EQ(f.GetFrame(0), nullptr);
            EXPECT_EQ(f.GetFrame(int(f.GetFrameCount()) - 1), nullptr);
            TagBytes buffer;
            uint32_t size = 0;
            EXPECT_FALSE(f.DecodeRleFrame(0, buffer, size));
            EXPECT_FALSE(f.DecodeJpegFrame(0, buffer, size));
        }
    }
}
