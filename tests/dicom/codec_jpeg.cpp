// JPEG streams: which library build a stream goes to, the sample width the precision asks for,
// colour handling, and streams that break off or cannot be read.

#include "codec_fixture.h"

#include "dicom/codecs/jpeg_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using codec_fixture::Case;

namespace {

Case Fixture(const char* name)
{
    Case c = codec_fixture::Load(name);
    // EXPECT_TRUE lets a missing fixture through with loaded false; the precision table skips such
    // rows, while other tests fail later on their own checks.
    EXPECT_TRUE(c.loaded) << "fixture missing: " << name << " (run scripts/make_fixtures)";
    return c;
}

const std::vector<uint8_t>& Stream(const Case& c, size_t frame = 0)
{
    static const std::vector<uint8_t> none;
    // Item 0 is skipped, and frame k's stream is item k + 1. When there is no such item, a
    // reference to a static empty vector is returned, which stays valid after the call.
    return c.items.size() > frame + 1 ? c.items[frame + 1] : none;
}

// completed is the decoder's return value, lines the number of rows it wrote, and cutShort whether
// it found the stream ending early.
struct Decoded {
    bool completed = false;
    int lines = 0;
    bool cutShort = false;
    std::vector<uint8_t> bytes;
};

Decoded Decode(const std::vector<uint8_t>& stream, int precision, size_t size, bool rgb = false)
{
    Decoded d;
    // The output is zero-filled first, so tests can tell the bytes the decoder wrote from those it
    // left alone.
    d.bytes.assign(size, 0);
    d.completed = DecodeJpegMemory(stream.data(), stream.size(), precision, d.bytes.data(), size, rgb,
                                   &d.lines, 0, 0, &d.cutShort);
    return d;
}

// 8-bit samples widened to 16-bit little-endian ones.
std::vector<uint8_t> Widen(const uint8_t* bytes, size_t count)
{
    // Each sample becomes a low byte followed by a zero high byte, so 200 becomes {200, 0}.
    std::vector<uint8_t> out(2 * count, 0);
    for (size_t i = 0; i < count; ++i)
        out[2 * i] = bytes[i];
    return out;
}

int LargestByteDifference(const std::vector<uint8_t>& a, const uint8_t* b)
{
    int worst = 0;
    // Reads a.size() bytes of b, so b must be at least as long as a.
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

}  // namespace

TEST(JpegFrameHeader, ReadsMarkerAndPrecision)
{
    struct Row {
        const char* fixture;
        int marker;
        bool lossless;
        int precision;
        int components;
    };
    // The markers are the JPEG start-of-frame codes: C0 baseline, C1 extended, C2 progressive, C3
    // lossless. The "sv1_mono12" stream is a 12-bit image coded at precision 16.
    const Row rows[] = {
        {"jpeg_baseline_mono8", 0xC0, false, 8, 1},      {"jpeg_baseline_rgb8", 0xC0, false, 8, 3},
        {"jpeg_extended_mono12", 0xC1, false, 12, 1},    {"jpeg_progressive_mono8", 0xC2, false, 8, 1},
        {"jpeg_lossless_sv1_mono8", 0xC3, true, 8, 1},   {"jpeg_lossless_sv1_mono12", 0xC3, true, 16, 1},
        {"jpeg_lossless_p12_mono12", 0xC3, true, 12, 1}, {"jpeg_lossless_sv1_mono16", 0xC3, true, 16, 1},
        {"jpeg_lossless_sv1_rgb8", 0xC3, true, 8, 3},
    };
    for (const Row& row : rows) {
        const Case c = Fixture(row.fixture);
        const auto& s = Stream(c);
        const JpegFrameHeader h = ReadJpegFrameHeader(s.data(), s.size());
        EXPECT_TRUE(h.found) << row.fixture;
        EXPECT_EQ(h.marker, row.marker) << row.fixture;
        EXPECT_EQ(h.lossless, row.lossless) << row.fixture;
        EXPECT_EQ(h.precision, row.precision) << row.fixture;
        EXPECT_EQ(h.components, row.components) << row.fixture;
        EXPECT_EQ(h.width, c.Int("columns")) << row.fixture;
        EXPECT_EQ(h.height, c.Int("rows")) << row.fixture;
    }
    // A SOF segment that does not start with SOI must not be found.
    const uint8_t notJpeg[] = {0x00, 0x01, 0xFF, 0xC0, 0, 11, 8, 0, 1, 0, 1, 1};
    EXPECT_FALSE(ReadJpegFrameHeader(notJpeg, sizeof notJpeg).found);
    // An APP0 segment declaring 0x4000 bytes in an 8-byte stream runs past the end, so the header
    // search must stop without a result.
    const uint8_t segmentPastEnd[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x40, 0x00, 1, 2};
    EXPECT_FALSE(ReadJpegFrameHeader(segmentPastEnd, sizeof segmentPastEnd).found);
    EXPECT_FALSE(ReadJpegFrameHeader(nullptr, 0).found);
}

// The precision picks the sample width; a stream of higher precision than that allows fails.
TEST(JpegPrecision, RoutesStreamsAndSampleWidths)
{
    const Case l8 = Fixture("jpeg_lossless_sv1_mono8");
    const Case l12 = Fixture("jpeg_lossless_p12_mono12");      // stream precision 12
    const Case l12in16 = Fixture("jpeg_lossless_sv1_mono12");  // 12 bits stored, precision 16
    const Case l16 = Fixture("jpeg_lossless_sv1_mono16");
    const Case e12 = Fixture("jpeg_extended_mono12");
    const Case b8 = Fixture("jpeg_baseline_mono8");
    // One pixel count, taken from l8, sizes every row's buffer, so all these fixtures must share
    // the same rows and columns.
    const size_t pixels = size_t(l8.Int("rows")) * size_t(l8.Int("columns"));
    const std::vector<uint8_t> l8wide = Widen(l8.raw.data(), pixels);
    const std::vector<uint8_t> b8wide = Widen(b8.raw.data(), pixels);

    struct Row {
        const char* what;
        const Case* c;
        int precision;
        bool decodes;
        const uint8_t* expected;  // frame 0 as it should come out
        size_t bytesPerSample;
        int tolerance;
    };
    // A stream decodes when the precision asked for is at least its own; 10, 11 or 8 against a
    // 12-bit stream fail. Asking 16 of an 8-bit stream widens each sample into a word, while
    // asking 24 still gives bytes.
    const Row rows[] = {
        {"lossless 12-bit stream, 'JPEG Lossless' reading (16)", &l12, 16, true, l12.raw.data(), 2, 0},
        {"lossless 12-bit stream, 'JPEG' reading (12)", &l12, 12, true, l12.raw.data(), 2, 0},
        {"lossless 12-bit stream, precision 14", &l12, 14, true, l12.raw.data(), 2, 0},
        {"lossless 16-bit stream, precision 16", &l16, 16, true, l16.raw.data(), 2, 0},
        {"12 bits stored in a 16-bit stream, 'JPEG Lossless' reading", &l12in16, 16, true, l12in16.raw.data(),
         2, 0},
        {"12 bits stored in a 16-bit stream, 'JPEG' reading", &l12in16, 12, false, nullptr, 2, 0},
        {"lossless 8-bit stream, precision 8", &l8, 8, true, l8.raw.data(), 1, 0},
        {"lossless 8-bit stream, precision 24", &l8, 24, true, l8.raw.data(), 1, 0},
        {"lossless 8-bit stream widened to 16 bits", &l8, 16, true, l8wide.data(), 2, 0},
        {"lossy 12-bit stream, precision 12", &e12, 12, true, e12.raw.data(), 2, 1},
        {"lossy 12-bit stream widened to 16", &e12, 16, true, e12.raw.data(), 2, 1},
        {"lossy 8-bit stream widened to 16", &b8, 16, true, b8wide.data(), 2, 1},
        {"precision 11", &l12, 11, false, nullptr, 2, 0},
        {"precision 10", &l12, 10, false, nullptr, 2, 0},
        {"precision 0", &l8, 0, false, nullptr, 1, 0},
        {"lossless 16-bit stream, precision 12", &l16, 12, false, nullptr, 2, 0},
        {"lossless 16-bit stream, precision 8", &l16, 8, false, nullptr, 1, 0},
        {"lossless 12-bit stream, precision 8", &l12, 8, false, nullptr, 1, 0},
        {"lossy 12-bit stream, precision 8", &e12, 8, false, nullptr, 1, 0},
    };
    for (const Row& row : rows) {
        // Rows whose fixture did not load are skipped; Fixture has already recorded the failure.
        if (!row.c->loaded)
            continue;
        const size_t size = pixels * row.bytesPerSample;
        const Decoded d = Decode(Stream(*row.c), row.precision, size);
        EXPECT_EQ(d.completed, row.decodes) << row.what;
        if (row.decodes) {
            EXPECT_EQ(d.lines, row.c->Int("rows")) << row.what;
            EXPECT_LE(LargestByteDifference(d.bytes, row.expected), row.tolerance) << row.what;
        } else {
            // A refused stream must write no rows and leave the zero-filled buffer untouched.
            EXPECT_EQ(d.lines, 0) << row.what;
            EXPECT_TRUE(std::all_of(d.bytes.begin(), d.bytes.end(), [](uint8_t b) { return b == 0; }))
                << row.what << ": a refused stream wrote into the frame";
        }
    }
}

TEST(JpegColour, LosslessRgbKeepsTheStoredValues)
{
    // No JFIF or Adobe marker, component ids 0, 1, 2: the library would guess YCbCr.
    const Case c = Fixture("jpeg_lossless_sv1_rgb8");
    // With or without the photometric RGB hint, the stored RGB values must come out unchanged.
    for (bool hint : {false, true}) {
        const Decoded d = Decode(Stream(c), 8, c.FrameSize(), hint);
        ASSERT_TRUE(d.completed);
        EXPECT_EQ(d.bytes, c.raw) << "photometric hint " << hint;
    }
}

TEST(JpegColour, PhotometricRgbDecidesOnlyWithoutJfifOrAdobeMarker)
{
    const Case c = Fixture("jpeg_baseline_rgb8");
    const std::vector<uint8_t>& stream = Stream(c);
    ASSERT_GE(stream.size(), 24u);
    // Byte 3 is the marker after FF D8 FF; E0 is APP0, the JFIF segment.
    ASSERT_EQ(stream[3], 0xE0) << "the fixture's stream starts with a JFIF segment";
    // With its JFIF segment the stream is YCbCr whatever the data set says.
    EXPECT_LE(LargestByteDifference(Decode(stream, 8, c.FrameSize(), true).bytes, c.raw.data()), 1);

    // The same stream without the JFIF segment: guessed YCbCr unless the data set says RGB.
    const size_t app0 = 4 + ((size_t(stream[4]) << 8) | stream[5]);
    std::vector<uint8_t> bare = {0xFF, 0xD8};
    // SOI followed by everything after APP0 gives the same stream without its JFIF segment.
    bare.insert(bare.end(), stream.begin() + long(app0), stream.end());
    const Decoded guessed = Decode(bare, 8, c.FrameSize(), false);
    const Decoded asRgb = Decode(bare, 8, c.FrameSize(), true);
    ASSERT_TRUE(guessed.completed);
    ASSERT_TRUE(asRgb.completed);
    EXPECT_LE(LargestByteDifference(guessed.bytes, c.raw.data()), 1);
    // Read as RGB, the stored YCbCr values differ from the picture by well over the rounding
    // margin.
    EXPECT_GT(LargestByteDifference(asRgb.bytes, c.raw.data()), 16) << "no colour conversion expected";
}

TEST(JpegBroken, StreamCutShortGivesWhatItHolds)
{
    const Case c = Fixture("jpeg_truncated");
    // Two bytes per column: the stream is decoded at precision 16 into word samples.
    const size_t rowBytes = size_t(c.Int("columns")) * 2;
    const size_t rows = size_t(c.Int("rows"));
    const Decoded d = Decode(Stream(c), 16, c.FrameSize());
    EXPECT_GT(d.lines, 0);
    EXPECT_FALSE(d.completed);
    EXPECT_TRUE(d.cutShort);
    // The stream holds half the bytes: the first quarter of the rows is intact, the last quarter
    // was never in it and stays 0.
    EXPECT_TRUE(std::equal(d.bytes.begin(), d.bytes.begin() + long(rows / 4 * rowBytes), c.raw.begin()));
    EXPECT_TRUE(std::all_of(d.bytes.end() - long(rows / 4 * rowBytes), d.bytes.end(),
                            [](uint8_t b) { return b == 0; }));
}

// Every kind of stream cut at half its bytes is told as cut short; without only its EOI marker it
// still decodes whole, to the same samples as the intact stream.
TEST(JpegBroken, CutStreamsAreToldFromStreamsWithoutEoi)
{
    const struct {
        const char* fixture;
        int precision;
    } rows[] = {
        {"jpeg_baseline_mono8", 8},
        {"jpeg_extended_mono12", 12},
        {"jpeg_progressive_mono8", 8},
        {"jpeg_lossless_sv1_mono16", 16},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fixture);
        const Case c = Fixture(row.fixture);
        const std::vector<uint8_t>& intact = Stream(c);
        ASSERT_GT(intact.size(), 100u);
        const Decoded whole = Decode(intact, row.precision, c.FrameSize());
        ASSERT_TRUE(whole.completed);
        EXPECT_FALSE(whole.cutShort);

        // Cutting at half the bytes must be reported as cut short, never as a completed frame.
        const std::vector<uint8_t> half(intact.begin(), intact.begin() + long(intact.size() / 2));
        const Decoded cut = Decode(half, row.precision, c.FrameSize());
        EXPECT_FALSE(cut.completed);
        EXPECT_TRUE(cut.cutShort);

        std::vector<uint8_t> noEoi = intact;
        // Trailing zero bytes are dropped first, so that the last two bytes are the EOI marker FF
        // D9, which the asserts then confirm.
        while (!noEoi.empty() && noEoi.back() == 0)
            noEoi.pop_back();
        ASSERT_GE(noEoi.size(), 2u);
        ASSERT_EQ(noEoi[noEoi.size() - 2], 0xFF);
        ASSERT_EQ(noEoi.back(), 0xD9);
        noEoi.resize(noEoi.size() - 2);
        const Decoded bare = Decode(noEoi, row.precision, c.FrameSize());
        EXPECT_TRUE(bare.completed);
        EXPECT_FALSE(bare.cutShort);
        // Without EOI the output must equal that of the intact stream, not just come close to it.
        EXPECT_EQ(bare.bytes, whole.bytes);
    }
}

TEST(JpegBroken, UnreadableStreamsFail)
{
    const Case header = Fixture("jpeg_header_only");
    const Case intact = Fixture("jpeg_lossless_sv1_mono16");
    std::vector<uint8_t> garbage(200);
    // A fixed byte pattern keeps the garbage stream the same on every run.
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = uint8_t(i * 37 + 11);
    std::vector<uint8_t> noImage = {0xFF, 0xD8, 0xFF, 0xD9};
    // The first 40 bytes of an intact stream: its header without a complete scan.
    std::vector<uint8_t> sofOnly(Stream(intact).begin(), Stream(intact).begin() + 40);
    const std::vector<uint8_t>* streams[] = {&Stream(header), &garbage, &noImage, &sofOnly};
    for (const auto* s : streams) {
        const Decoded d = Decode(*s, 16, header.FrameSize());
        EXPECT_FALSE(d.completed);
        EXPECT_EQ(d.lines, 0);
    }
    std::vector<uint8_t> out(16, 0);
    // Starting at -1 shows that the decoder itself sets lines to 0 for a null stream.
    int lines = -1;
    EXPECT_FALSE(DecodeJpegMemory(nullptr, 0, 16, out.data(), out.size(), false, &lines));
    EXPECT_EQ(lines, 0);
}

TEST(JpegBroken, DamagedEntropyDataDoesNotCrash)
{
    const Case c = Fixture("jpeg_lossless_sv1_mono16");
    std::vector<uint8_t> damaged = Stream(c);
    // Every seventh byte between one third and one half of the stream is flipped. Only a partial
    // decode without a crash is required, not completion.
    for (size_t i = damaged.size() / 3; i < damaged.size() / 2; i += 7)
        damaged[i] = uint8_t(damaged[i] ^ 0x5A);
    const Decoded d = Decode(damaged, 16, c.FrameSize());
    EXPECT_GT(d.lines, 0);
    EXPECT_EQ(d.bytes.size(), c.FrameSize());
}

TEST(JpegBuffer, RowsThatDoNotFitAreDropped)
{
    const Case c = Fixture("jpeg_lossless_sv1_mono16");
    const size_t rowBytes = size_t(c.Int("columns")) * 2;
    // With 64 columns a row is 128 bytes, so size is 1344. The guard bytes after it start at 0xEE
    // and must keep that value.
    const size_t size = 10 * rowBytes + rowBytes / 2;  // ten rows and half of one
    std::vector<uint8_t> out(size + 64, 0xEE);
    int lines = 0;
    // Running out of room still counts as success; only rows that fit whole are written.
    EXPECT_TRUE(DecodeJpegMemory(Stream(c).data(), Stream(c).size(), 16, out.data(), size, false, &lines));
    EXPECT_EQ(lines, 10) << "decoding stops where the buffer is full";
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + long(10 * rowBytes), c.raw.begin()));
    // The half row that did not fit and the guard bytes after size must both stay untouched.
    EXPECT_TRUE(
        std::all_of(out.begin() + long(10 * rowBytes), out.end(), [](uint8_t b) { return b == 0xEE; }));
}

TEST(JpegMemory, FiveArgumentFormDecodes)
{
    const Case c = Fixture("jpeg_lossless_sv1_mono16");
    std::vector<uint8_t> out(c.FrameSize(), 0);
    // Called with only stream, precision and output, with 32-bit sizes; the frame must still match
    // the oracle exactly.
    EXPECT_TRUE(
        DecodeJpegMemory(Stream(c).data(), uint32_t(Stream(c).size()), 16, out.data(), uint32_t(out.size())));
    EXPECT_TRUE(std::equal(out.begin(), out.end(), c.raw.begin()));
}
