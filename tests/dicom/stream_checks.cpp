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
#include "support/load_helpers.h"
#include "tests/common/codec_writers.h"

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

// Cutting 16-bit words to their stored bits and extending signed ones from the top stored bit,
// whatever the writer left outside them; each case also over a run of words long enough for the
// vector blocks, in place and copied from other words.
TEST(SignedSamples, ExtendedFromTheHighBit)
{
    constexpr SampleWords kAtHigh = SampleWords::StoredAtHighBit, kLow = SampleWords::StoredInLowBits,
                          kValues = SampleWords::Values;
    const struct {
        int representation, bitsStored, highBit;
        uint16_t in, out;
        SampleWords form = SampleWords::StoredAtHighBit;
        bool indices = false;
    } cases[] = {
        {1, 12, 11, 0x0800, 0xF800},  // -2048 not extended
        {1, 12, 11, 0xF800, 0xF800},  // already extended
        {1, 12, 11, 0x07FF, 0x07FF},  // +2047
        {1, 12, 11, 0x3FFF, 0xFFFF},  // junk above the High Bit: -1
        {1, 12, 11, 0xC123, 0x0123},  // junk above a positive value is cleared
        {1, 12, 0, 0x0800, 0xF800},   // no usable High Bit: the top stored bit
        {1, 10, 9, 0x0200, 0xFE00},
        {1, 16, 15, 0x8000, 0x8000},  // a full word is left alone
        {1, 12, 15, 0x0800, 0x0080},  // stored in the high bits: moved down
        {1, 12, 15, 0x801F, 0xF801},  // ... with the sign, and the bits below dropped
        {0, 12, 11, 0x0800, 0x0800},  // unsigned
        {0, 12, 11, 0xF123, 0x0123},  // an overlay plane above the stored bits is dropped
        {0, 12, 15, 0xABCF, 0x0ABC},  // unsigned, stored in the high bits
        {0, 16, 15, 0xFFFF, 0xFFFF},  // a full word is left alone
        {0, 8, 7, 0xFF80, 0x0080},
        {0, 12, 0, 0xF123, 0xF123},   // no usable High Bit: unsigned words stay as they are
        {0, 0, 11, 0xF123, 0xF123},   // no Bits Stored
        {0, 12, 16, 0xF123, 0xF123},  // a High Bit outside the word
        {1, 0, 11, 0x0800, 0xF800},   // no Bits Stored: extended from the High Bit
        // Codec output holds its stored bits from bit 0 whatever the High Bit says.
        {1, 12, 15, 0x3800, 0xF800, kLow},
        {0, 12, 15, 0xF123, 0x0123, kLow},
        {0, 12, 11, 0xF123, 0x0123, kLow},
        // Signed values a codec made are kept.
        {1, 12, 11, 0x3FFF, 0x3FFF, kValues},
        // Palette indices are cut, never extended.
        {1, 12, 11, 0xF800, 0x0800, kAtHigh, true},
        {0, 12, 15, 0xABCF, 0x0ABC, kAtHigh, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << c.in << " stored " << std::dec << c.bitsStored << " high bit "
                     << c.highBit << " form " << int(c.form) << (c.indices ? " indices" : ""));
        CDicomHeader h;
        h.m_nPixelRepresentation = int8_t(c.representation);
        h.m_nBitsStored = int16_t(c.bitsStored);
        h.m_nHighBit = int16_t(c.highBit);
        uint16_t v = c.in;
        h.KeepStoredBits(&v, 1, c.form, c.indices);
        EXPECT_EQ(v, c.out);
        std::vector<uint16_t> run(37, c.in);
        h.KeepStoredBits(run.data(), run.size(), c.form, c.indices);
        EXPECT_EQ(run, std::vector<uint16_t>(37, c.out));
        std::vector<uint8_t> words(2 * 37 + 1);
        for (size_t i = 0; i < 37; ++i) {
            words[1 + 2 * i] = uint8_t(c.in);  // at an odd address
            words[2 + 2 * i] = uint8_t(c.in >> 8);
        }
        std::vector<uint16_t> copied(37, 0x5A5A);
        h.KeepStoredBits(words.data() + 1, copied.data(), copied.size(), c.form, c.indices);
        EXPECT_EQ(copied, std::vector<uint16_t>(37, c.out));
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

namespace {

enum class Encoding { Native, Rle, JpegLossless, Jpeg2000 };

// What a JPEG or JPEG 2000 codestream holds: samples of `precision` bits, the given words' low
// bits; a signed JPEG 2000 codestream holds them extended from their top bit.
struct Codestream {
    int precision = 16;
    bool isSigned = false;
};

// A one-frame file of 16-bit words as given: natively, or in one fragment of the encoding.
std::vector<uint8_t> WordsFile(Encoding encoding, int rows, int columns, int bitsStored, int highBit,
                               bool isSigned, const std::vector<uint16_t>& words, Codestream stream = {})
{
    static const char* const syntax[] = {"1.2.840.10008.1.2.1", "1.2.840.10008.1.2.5",
                                         "1.2.840.10008.1.2.4.70", "1.2.840.10008.1.2.4.90"};
    kt::DicomBytes b = kt::Part10(syntax[int(encoding)]);
    kt::AddSixElements(b);
    b.elementU16(0x0028, 0x0002, "US", {1});
    b.element(0x0028, 0x0004, "CS", "MONOCHROME2 ");
    b.elementU16(0x0028, 0x0010, "US", {uint16_t(rows)});
    b.elementU16(0x0028, 0x0011, "US", {uint16_t(columns)});
    b.elementU16(0x0028, 0x0100, "US", {16});
    b.elementU16(0x0028, 0x0101, "US", {uint16_t(bitsStored)});
    b.elementU16(0x0028, 0x0102, "US", {uint16_t(highBit)});
    b.elementU16(0x0028, 0x0103, "US", {uint16_t(isSigned ? 1 : 0)});
    if (encoding == Encoding::Native) {
        std::vector<uint8_t> bytes;
        for (uint16_t w : words) {
            bytes.push_back(uint8_t(w));
            bytes.push_back(uint8_t(w >> 8));
        }
        b.element(0x7FE0, 0x0010, "OW", bytes);
        return b.bytes();
    }
    std::vector<uint8_t> fragment;
    if (encoding == Encoding::Rle) {
        fragment = kcommon::EncodeRle16(words.data(), words.size());
    } else {
        const unsigned bits = unsigned(stream.precision);
        const uint32_t mask = (1u << bits) - 1, top = 1u << (bits - 1);
        std::vector<uint16_t> low;
        kcommon::J2kComponent grey;
        for (uint16_t w : words) {
            low.push_back(uint16_t(w & mask));
            grey.samples.push_back(stream.isSigned ? int((w & mask) ^ top) - int(top) : int(w & mask));
        }
        fragment = encoding == Encoding::JpegLossless
                       ? kcommon::EncodeJpegLossless16(low.data(), columns, rows, stream.precision)
                       : kcommon::EncodeJ2k(unsigned(columns), unsigned(rows), bits, stream.isSigned, {grey});
    }
    EXPECT_FALSE(fragment.empty());
    if (fragment.size() % 2)
        fragment.push_back(0);
    b.header(0x7FE0, 0x0010, "OB", kt::kUndefined).item(0).item(uint32_t(fragment.size())).raw(fragment);
    b.sequenceEnd();
    return b.bytes();
}

struct DecodedFrame {
    std::vector<int> samples;
    int32_t fileMin = 0, fileMax = 0, minimum = 0, maximum = 0, centre = 0, width = 0;
    bool operator==(const DecodedFrame&) const = default;
};

std::ostream& operator<<(std::ostream& out, const DecodedFrame& f)
{
    out << "range " << f.fileMin << ".." << f.fileMax << ", image " << f.minimum << ".." << f.maximum
        << ", window " << f.centre << "/" << f.width << ", samples";
    for (int v : f.samples)
        out << " " << v;
    return out;
}

DecodedFrame Decoded(CDicomFile& f)
{
    DecodedFrame out;
    MCImage* image = f.GetFrame(0);
    EXPECT_NE(image, nullptr) << LastCodecMessage();
    if (!image)
        return out;
    const MCImageData* d = image->GetData();
    const uint16_t* bits = reinterpret_cast<const uint16_t*>(image->GetBits());
    for (size_t i = 0; i < size_t(d->width()) * d->height(); ++i)
        out.samples.push_back(d->isSigned() ? int(int16_t(bits[i])) : int(bits[i]));
    out.fileMin = f.GetMinPixelValue();
    out.fileMax = f.GetMaxPixelValue();
    out.minimum = d->minimum();
    out.maximum = d->maximum();
    out.centre = d->windowCenter();
    out.width = d->windowWidth();
    return out;
}

}  // namespace

// Old files may carry overlay planes or other data in the bits outside Bits Stored: a frame is
// made of the stored bits alone, in every encoding and whether decoded at load or on demand from
// the file, so its samples, range and window are those of the same frame without
// them. Words that fill their Bits Stored keep every bit. A JPEG or JPEG 2000 codestream of 16 bits
// holds the whole words, as a true lossless coder keeps them; where the stored bits end above bit
// 0, one of Bits Stored precision, holding the values, is read as well.
TEST(StoredBits, BitsOutsideBitsStoredAreNotPartOfASample)
{
    constexpr int kRows = 4, kColumns = 9;  // more samples than one vector block, and a tail
    std::vector<int> ramp12, signed12, full16;
    for (int i = 0; i < kRows * kColumns; ++i) {
        ramp12.push_back(i * 117);                    // 0..4095
        signed12.push_back(-2048 + i * 117);          // -2048..2047
        full16.push_back(i == 7 ? 65535 : i * 1800);  // up to 65535
    }
    // Junk outside the stored bits of every other row: a band when it is read as part of the sample.
    auto junk = [](const std::vector<int>& values, int shift, uint16_t top) {
        std::vector<uint16_t> words;
        for (size_t i = 0; i < values.size(); ++i)
            words.push_back(uint16_t((uint16_t(values[i] << shift) & ~top) | ((i / kColumns) % 2 ? top : 0)));
        return words;
    };
    struct Case {
        const char* what;
        int bitsStored, highBit;
        bool isSigned;
        std::vector<uint16_t> words;
        std::vector<int> values;
    };
    const std::vector<Case> cases = {
        {"12 of 16 bits, 0xF000 set", 12, 11, false, junk(ramp12, 0, 0xF000), ramp12},
        {"signed 12 of 16 bits, junk above", 12, 11, true, junk(signed12, 0, 0xA000), signed12},
        {"12 bits stored ending at bit 15", 12, 15, false, junk(ramp12, 4, 0x000F), ramp12},
        {"signed 12 bits stored ending at bit 15", 12, 15, true, junk(signed12, 4, 0x000F), signed12},
        {"12 bits stored ending at bit 13", 12, 13, false, junk(ramp12, 2, 0xC003), ramp12},
        {"16 of 16 bits", 16, 15, false, junk(full16, 0, 0), full16},
    };
    const kt::TempFolder tmp;
    ASSERT_TRUE(tmp.ok());
    for (const Case& c : cases) {
        // The same frame without anything outside its stored bits: the reference, and what a coder
        // of Bits Stored precision is given.
        std::vector<uint16_t> clean;
        for (int v : c.values)
            clean.push_back(uint16_t(v));
        for (Encoding encoding :
             {Encoding::Native, Encoding::Rle, Encoding::JpegLossless, Encoding::Jpeg2000}) {
            struct Form {
                const char* what;
                const std::vector<uint16_t>& words;
                Codestream stream;
            };
            std::vector<Form> forms = {{"words", c.words, {}}};
            if (c.highBit != c.bitsStored - 1 && encoding == Encoding::JpegLossless)
                forms.push_back({"values", clean, {c.bitsStored, false}});
            if (c.highBit != c.bitsStored - 1 && encoding == Encoding::Jpeg2000) {
                forms.push_back({"values", clean, {c.bitsStored, c.isSigned}});
                if (c.isSigned)
                    forms.push_back({"signed words", c.words, {16, true}});
            }
            const int cleanHighBit = c.bitsStored - 1;
            CDicomFile reference;
            ASSERT_TRUE(reference.Load(
                WordsFile(encoding, kRows, kColumns, c.bitsStored, cleanHighBit, c.isSigned, clean), true));
            const DecodedFrame want = Decoded(reference);
            EXPECT_EQ(want.samples, c.values);

            for (const Form& form : forms) {
                SCOPED_TRACE(std::string(c.what) + ", encoding " + std::to_string(int(encoding)) + ", " +
                             form.what + " at precision " + std::to_string(form.stream.precision));
                const std::vector<uint8_t> bytes = WordsFile(encoding, kRows, kColumns, c.bitsStored,
                                                             c.highBit, c.isSigned, form.words, form.stream);
                CDicomFile atLoad;
                ASSERT_TRUE(atLoad.Load(bytes, true));
                EXPECT_EQ(Decoded(atLoad), want) << "decoded at load";
                const QString path = tmp.write(
                    QString("f%1_%2_%3").arg(&c - cases.data()).arg(int(encoding)).arg(&form - forms.data()),
                    bytes);
                CDicomFile lazy;
                ASSERT_TRUE(lazy.LoadLazy(path));
                EXPECT_EQ(Decoded(lazy), want) << "decoded on demand from the file";
            }
        }
    }
}

// dcmcjpeg's default lossless coder keeps the whole words of 12 bits stored ending at bit 15: the
// frames read as dcmdjpeg's words do, at load and on demand.
TEST(StoredBits, DcmtkLosslessWordsReadAtTheHighBit)
{
    for (const char* name : {"streams/high12_jpegll", "streams/high12_signed_jpegll"}) {
        SCOPED_TRACE(name);
        const std::string file = std::string(name) + ".dcm";
        const NpyArray expected = kt::LoadExpected(std::string(name) + "_expected.npy");
        CDicomFile whole;
        ASSERT_TRUE(whole.Load(kt::FixtureQPath(file), true));
        EXPECT_TRUE(kt::ImageMatches(whole.GetFrame(0), expected, 0));
        CDicomFile lazy;
        ASSERT_TRUE(lazy.LoadLazy(kt::FixtureQPath(file)));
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
