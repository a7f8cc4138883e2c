// Packed DIB layout, allocation, and loading .bmp files built byte by byte.

#include "imaging/bitmap.h"
#include "imaging/image_buffer.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct DibFree {
    void operator()(unsigned char* p) const { std::free(p); }
};
using Dib = std::unique_ptr<unsigned char, DibFree>;

// Low byte first, the byte order of every BMP field.
void put16(Bytes& b, uint16_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void put32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// Only the info-header fields the tests vary; planes is always 1, and the resolutions and
// important colours are 0.
struct Info {
    int32_t width = 1, height = 1;
    uint16_t bits = 24;
    uint32_t compression = 0, sizeImage = 0, clrUsed = 0;
    uint32_t headerSize = 40;
};

// The DIB part: info header (padded to headerSize), then whatever follows.
Bytes dibBytes(const Info& h, const Bytes& rest)
{
    // Writes the 40-byte info header field by field; resize then pads it with zeros up to
    // headerSize (124 for the version-5 case) or cuts the bytes past headerSize, as in a 12-byte
    // header.
    Bytes b;
    put32(b, h.headerSize);
    put32(b, uint32_t(h.width));
    put32(b, uint32_t(h.height));
    put16(b, 1);
    put16(b, h.bits);
    put32(b, h.compression);
    put32(b, h.sizeImage);
    put32(b, 0);
    put32(b, 0);
    put32(b, h.clrUsed);
    put32(b, 0);
    b.resize(h.headerSize, 0);
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
}

// A whole file: "BM", file size, reserved, offset (never consulted), then the DIB.
Bytes fileBytes(const Bytes& dib, uint16_t magic = 0x4D42)
{
    Bytes b;
    put16(b, magic);
    put32(b, uint32_t(14 + dib.size()));
    put32(b, 0);
    put32(b, 14 + 40);
    b.insert(b.end(), dib.begin(), dib.end());
    return b;
}

// Each test writes into its own temporary directory, removed with the fixture; counter gives every
// file a new name.
class BmpFiles : public testing::Test {
protected:
    QTemporaryDir dir;
    int counter = 0;

    QString write(const Bytes& bytes)
    {
        const QString path = dir.filePath(QString("f%1.bmp").arg(counter++));
        std::FILE* f = std::fopen(path.toLocal8Bit().constData(), "wb");
        EXPECT_NE(f, nullptr);
        if (f) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        return path;
    }
    // An MCBitmap built from a path loads that file; a failed load leaves it holding no DIB.
    std::unique_ptr<MCBitmap> load(const Bytes& bytes) { return std::make_unique<MCBitmap>(write(bytes)); }
};

// n colour entries of (i, i, i, 0), 4 bytes each.
Bytes grayTable(int n)
{
    Bytes t;
    for (int i = 0; i < n; ++i)
        t.insert(t.end(), {uint8_t(i), uint8_t(i), uint8_t(i), 0});
    return t;
}

// Indexed by stored row, not by picture row, with the offset taken in 64 bits.
const uint8_t* row(const MCBitmap& b, uint32_t stored)
{
    return b.GetBits() + uint64_t(stored) * MCBitmap::GetDibStride(b.GetDib());
}

}  // namespace

TEST(DibLayout, StridesAndSizesPerDepth)
{
    struct Case {
        int bits, width;
        uint32_t stride;
        uint32_t before;
    };
    // The stride is width*bits rounded up to 4 bytes (4 bits x 9 = 36 bits = 5 bytes, so 8; 24 x 5
    // = 15 bytes, so 16); before is the 40-byte header plus 16 entries at 4 bits, 256 at 8, and
    // none above.
    const Case cases[] = {
        {4, 1, 4, 40 + 64},   {4, 7, 4, 40 + 64},   {4, 9, 8, 40 + 64}, {8, 3, 4, 40 + 1024},
        {8, 4, 4, 40 + 1024}, {8, 5, 8, 40 + 1024}, {16, 1, 4, 40},     {16, 3, 8, 40},
        {24, 1, 4, 40},       {24, 3, 12, 40},      {24, 5, 16, 40},    {32, 3, 12, 40},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.bits << " bits, width " << k.width);
        unsigned char* (*make)(int, int) = k.bits == 4    ? MCBitmap::CreateDib4
                                           : k.bits == 8  ? MCBitmap::CreateDib8
                                           : k.bits == 16 ? MCBitmap::CreateDib16
                                           : k.bits == 24 ? MCBitmap::CreateDib24
                                                          : MCBitmap::CreateDib32;
        Dib d(make(k.width, 3));
        ASSERT_TRUE(d);
        EXPECT_EQ(MCBitmap::GetDibStride(d.get()), k.stride);
        EXPECT_EQ(MCBitmap::GetDibSize(d.get()), k.before + 3 * k.stride);
        EXPECT_EQ(MCBitmap::GetDibBits(d.get()), d.get() + k.before);
        EXPECT_EQ(MCBitmap::GetDibBitCount(d.get()), k.bits);
        EXPECT_EQ(MCBitmap::GetDibHeight(d.get()), 3u);
        uint32_t v;
        std::memcpy(&v, d.get() + 32, 4);
        EXPECT_EQ(v, k.bits == 4 ? 16u : k.bits == 8 ? 256u : 0u);  // biClrUsed
    }
    // CreateDib8 fills a gray ramp: entry i has blue and red equal to i.
    Dib gray(MCBitmap::CreateDib8(2, 2));
    EXPECT_EQ(gray.get()[40 + 4 * 77], 77);
    EXPECT_EQ(gray.get()[40 + 4 * 77 + 2], 77);
    // Nothing to allocate, or more than a 32-bit size can hold.
    EXPECT_EQ(MCBitmap::CreateDib24(0, 5), nullptr);
    EXPECT_EQ(MCBitmap::CreateDib24(5, -1), nullptr);
    // 65536*65536 pixels at 4 bytes is 2^34 bytes, past what a 32-bit size holds.
    EXPECT_EQ(MCBitmap::CreateDib32(65536, 65536), nullptr);
    EXPECT_EQ(MCBitmap::GetDibSize(nullptr), 0u);
}

TEST(DibLayout, FourBitRowsOfOddWidthHaveADefinedPaddingNibble)
{
    // Leave a used block of the same size behind so that stale bytes would show.
    const size_t size = 40 + 64 + 3 * 4;
    void* stale = std::malloc(size);
    ASSERT_NE(stale, nullptr);
    std::memset(stale, 0xFF, size);
    static void* volatile keep;
    keep = stale;  // so the stores are not dropped with the block
    std::free(keep);
    Dib d(MCBitmap::CreateDib4(7, 3));
    ASSERT_TRUE(d);
    for (uint32_t r = 0; r < 3; ++r) {
        const unsigned char* bits = MCBitmap::GetDibBits(d.get()) + r * MCBitmap::GetDibStride(d.get());
        // Seven pixels take 3.5 bytes, and the low nibble of byte 3 is padding that must read 0.
        EXPECT_EQ(bits[3] & 0x0F, 0) << r;  // beside pixel 6
    }
    // A crop of odd width keeps the nibble beside its last pixel at 0.
    Dib src(MCBitmap::CreateDib4(8, 1));
    ASSERT_TRUE(src);
    std::memset(MCBitmap::GetDibBits(src.get()), 0x77, 4);
    // Columns 1 to 3 of a row of 7s: 0x77, then 7 with a zero padding nibble, 0x70.
    Dib c(MCBitmap::CropDib(src.get(), 1, 0, 3, 1));
    ASSERT_TRUE(c);
    EXPECT_EQ(MCBitmap::GetDibBits(c.get())[0], 0x77);
    EXPECT_EQ(MCBitmap::GetDibBits(c.get())[1], 0x70);
}

TEST(DibLayout, CoreHeaderUsedColoursAndBitFields)
{
    // A 12-byte core header: 16-bit width and height, 3-byte colour entries.
    Bytes core;
    // Core header: 16-bit width 5 and height 2, so the size is 12 + 256*3 + 2 rows padded from 5
    // bytes to 8.
    put32(core, 12);
    put16(core, 5);
    put16(core, 2);
    put16(core, 1);
    put16(core, 8);
    EXPECT_EQ(MCBitmap::GetDibSize(core.data()), 12u + 256 * 3 + 2 * 8);
    EXPECT_EQ(MCBitmap::GetDibHeight(core.data()), 2u);

    // clrUsed 3 shrinks the table to 12 bytes, and height -2 marks a top-down picture whose height
    // still reads as 2; one 8-bit pixel pads to 4 bytes.
    Info used;
    used.bits = 8;
    used.clrUsed = 3;
    used.height = -2;
    Bytes d = dibBytes(used, {});
    EXPECT_EQ(MCBitmap::GetDibSize(d.data()), 40u + 12u + 2 * 4);
    EXPECT_EQ(MCBitmap::GetDibHeight(d.data()), 2u);

    // Compression 3 on a 40-byte header adds three 4-byte masks before the pixels, so the bits
    // start at 52; one row of 2 pixels at 32 bits is 8 bytes.
    Info bf;
    bf.bits = 32;
    bf.compression = 3;
    bf.width = 2;
    Bytes b = dibBytes(bf, {});
    EXPECT_EQ(MCBitmap::GetDibSize(b.data()), 40u + 12u + 8u);
    EXPECT_EQ(MCBitmap::GetDibBits(b.data()), b.data() + 52);
}

TEST(DibLayout, FlipReversesRowsAndKeepsTheHeader)
{
    // Stored rows filled with 1, 2, 3 (stride 4) must read 3, 2, 1 after the flip, while the first
    // 40 + 1024 bytes stay equal.
    Dib d(MCBitmap::CreateDib8(3, 3));
    for (int r = 0; r < 3; ++r)
        std::memset(MCBitmap::GetDibBits(d.get()) + 4 * r, r + 1, 3);
    Dib f(MCBitmap::FlipDib(d.get()));
    ASSERT_TRUE(f);
    EXPECT_EQ(std::memcmp(f.get(), d.get(), 40 + 1024), 0);
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(MCBitmap::GetDibBits(f.get())[4 * r], 3 - r);
    Dib c(MCBitmap::CopyDib(d.get()));
    EXPECT_EQ(std::memcmp(c.get(), d.get(), MCBitmap::GetDibSize(d.get())), 0);
}

TEST_F(BmpFiles, BottomUpAndTopDownLoadUpright)
{
    Info h;
    h.width = 2;
    h.height = 2;
    // Stored rows: first 1,2,3 4,5,6, then 7,8,9 10,11,12 (each padded to 8 bytes).
    const Bytes rows = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    // Two 24-bit pixels take 6 bytes padded to 8, so the two rows give 40 + 16.
    auto up = load(fileBytes(dibBytes(h, rows)));
    ASSERT_NE(up->GetDib(), nullptr);
    EXPECT_FALSE(up->IsTopDown());
    EXPECT_EQ(up->GetSize(), 40u + 16u);
    EXPECT_EQ(row(*up, 0)[0], 1);

    // The same bytes marked top-down: the loader flips them, makes the height positive, and
    // IsTopDown still reports the file's order.
    h.height = -2;
    auto down = load(fileBytes(dibBytes(h, rows)));
    ASSERT_NE(down->GetDib(), nullptr);
    EXPECT_TRUE(down->IsTopDown());
    EXPECT_EQ(MCBitmap::GetDibHeight(down->GetDib()), 2u);
    int32_t height;
    std::memcpy(&height, down->GetDib() + 8, 4);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(row(*down, 0)[0], 7);  // the last stored row is now the bottom one
    EXPECT_EQ(row(*down, 1)[0], 1);
}

TEST_F(BmpFiles, DamagedOrUnsupportedFilesGiveAnEmptyBitmap)
{
    Info ok;
    ok.width = 2;
    ok.height = 2;
    const Bytes rows(16, 9);
    struct Case {
        const char* name;
        Bytes file;
    };
    // Builds the good file with one change, adding a full gray table at 8 bits or fewer so that
    // only the changed field can fail the load.
    auto with = [&](auto change) {
        Info h = ok;
        change(h);
        return fileBytes(dibBytes(h, h.bits <= 8 ? grayTable(1 << h.bits) : Bytes{}), 0x4D42);
    };
    // 15 pixel bytes where two 8-byte rows need 16.
    Bytes shortRows = fileBytes(dibBytes(ok, Bytes(15, 9)));
    Bytes hugeHeader = fileBytes(dibBytes(ok, rows));
    hugeHeader[14] = 0xC8;  // biSize 200, more than the file holds
    Bytes smallHeader = fileBytes(dibBytes(ok, rows));
    // A biSize of 20, unlike the 12, 40 and 124 used in the files that load.
    smallHeader[14] = 20;
    Info tablePast = ok;
    tablePast.bits = 8;
    // 0x40000000 entries of 4 bytes each is 4 GiB, far past the file.
    tablePast.clrUsed = 0x40000000;
    Bytes hugeTable = fileBytes(dibBytes(tablePast, rows));
    Bytes lying = fileBytes(dibBytes(ok, rows));
    lying[2] = 0xFF;  // the file header's size is not trusted either
    Info hugeRows = ok;
    // 0x7FFFFFFF rows of 8 bytes each cannot come from a 16-byte pixel area.
    hugeRows.height = 0x7FFFFFFF;
    // A 60000x60000 RLE8 picture whose stream is only the end-of-picture pair 0, 1; its pixels
    // would need 3.6e9 bytes.
    Info rleHuge = ok;
    rleHuge.bits = 8;
    rleHuge.compression = 1;
    rleHuge.width = 60000;
    rleHuge.height = 60000;
    Bytes rleBig = dibBytes(rleHuge, grayTable(256));
    rleBig.insert(rleBig.end(), {0, 1});
    const Case cases[] = {
        {"not BM", fileBytes(dibBytes(ok, rows), 0x4142)},
        {"only the file header", fileBytes({})},
        {"too short for a file header", Bytes{'B', 'M', 1}},
        {"one bit", with([](Info& h) { h.bits = 1; })},
        {"JPEG inside", with([](Info& h) { h.compression = 4; })},
        {"PNG inside", with([](Info& h) { h.compression = 5; })},
        {"rows cut short", shortRows},
        {"header larger than the file", hugeHeader},
        {"header of no known size", smallHeader},
        {"colour table past the end", hugeTable},
        {"rows past the end", fileBytes(dibBytes(hugeRows, rows))},
        {"width 0", with([](Info& h) { h.width = 0; })},
        {"negative width", with([](Info& h) { h.width = -2; })},
        {"height 0", with([](Info& h) { h.height = 0; })},
        {"most negative height", with([](Info& h) { h.height = INT32_MIN; })},
        {"bit count 2", with([](Info& h) { h.bits = 2; })},
        {"RLE8 on 24 bits", with([](Info& h) { h.compression = 1; })},
        {"16-bit bit fields", with([](Info& h) {
             h.bits = 16;
             h.compression = 3;
         })},
        {"RLE picture out of proportion to its stream", fileBytes(rleBig)},
    };
    // Every case must leave each accessor empty: no DIB, size 0, null bits and height 0.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto b = load(k.file);
        EXPECT_EQ(b->GetDib(), nullptr);
        EXPECT_EQ(b->GetSize(), 0u);
        EXPECT_EQ(b->GetBits(), nullptr);
        EXPECT_EQ(b->GetHeight(), 0u);
    }
    // A path with no file behind it loads nothing as well.
    MCBitmap missing(dir.filePath("absent.bmp"));
    EXPECT_EQ(missing.GetDib(), nullptr);
    // The file header's size field is not consulted: a wrong one still loads.
    EXPECT_NE(load(lying)->GetDib(), nullptr);
}

TEST_F(BmpFiles, ShortColourTablesAndOtherHeadersAreBroughtToTheUsualForm)
{
    // 8 bits with 2 colours used: the table becomes 256 entries, the missing ones black.
    Info h;
    h.bits = 8;
    h.width = 3;
    h.height = 1;
    h.clrUsed = 2;
    // Two entries, (10,20,30) and (40,50,60), then pixels 1, 0, 255 padded to 4 bytes; index 255
    // lies past the given entries.
    Bytes rest = {10, 20, 30, 0, 40, 50, 60, 0, 1, 0, 255, 0};
    auto b = load(fileBytes(dibBytes(h, rest)));
    ASSERT_NE(b->GetDib(), nullptr);
    // The table grows to 256 entries of 4 bytes, and the 3-pixel row pads to 4.
    EXPECT_EQ(b->GetSize(), 40u + 1024u + 4u);
    EXPECT_EQ(b->GetDib()[40 + 4], 40);
    EXPECT_EQ(b->GetDib()[40 + 4 * 255], 0);
    EXPECT_EQ(b->GetBits()[0], 1);
    EXPECT_EQ(b->GetBits()[2], 255);
    Dib rgb(MCBitmap::Convert8To24(b->GetDib()));
    ASSERT_TRUE(rgb);
    EXPECT_EQ(MCBitmap::GetDibBits(rgb.get())[6], 0);  // index 255: a black entry

    // A 12-byte core header with 3-byte entries.
    Bytes core;
    // Entries of 3 bytes each, (i, 255-i, 7), then pixels 3 and 4 padded to 4 bytes; once loaded,
    // each entry takes 4 bytes behind a 40-byte header, so entry 3's green is 252.
    put32(core, 12);
    put16(core, 2);
    put16(core, 1);
    put16(core, 1);
    put16(core, 8);
    for (int i = 0; i < 256; ++i)
        core.insert(core.end(), {uint8_t(i), uint8_t(255 - i), 7});
    core.insert(core.end(), {3, 4, 0, 0});
    auto c = load(fileBytes(core));
    ASSERT_NE(c->GetDib(), nullptr);
    EXPECT_EQ(c->GetSize(), 40u + 1024u + 4u);
    EXPECT_EQ(c->GetDib()[40 + 4 * 3 + 1], 252);
    EXPECT_EQ(c->GetBits()[1], 4);

    // A longer (version 5) header with bit fields: masks held in the header.
    Info v5;
    // Stored rows {1,2,3,4} then {5,6,7,8}, top-down: loaded upright, the second stored row comes
    // first, compression becomes 0 and each fourth byte becomes 0.
    v5.headerSize = 124;
    v5.bits = 32;
    v5.compression = 3;
    v5.width = 1;
    v5.height = -2;
    auto f = load(fileBytes(dibBytes(v5, {1, 2, 3, 4, 5, 6, 7, 8})));
    ASSERT_NE(f->GetDib(), nullptr);
    EXPECT_TRUE(f->IsTopDown());
    EXPECT_EQ(f->GetBitCount(), 32);
    uint32_t comp;
    std::memcpy(&comp, f->GetDib() + 16, 4);
    EXPECT_EQ(comp, 0u);
    const uint8_t want[] = {5, 6, 7, 0, 1, 2, 3, 0};  // upright, fourth byte 0
    EXPECT_EQ(std::memcmp(f->GetBits(), want, 8), 0);
}

TEST_F(BmpFiles, RunLengthEightBit)
{
    struct Case {
        const char* name;
        int width, height;
        Bytes stream;
        Bytes rows;
        bool ok;
    };
    // The streams follow BMP RLE8: a nonzero count repeats the next byte, 0 0 ends a line, 0 1
    // ends the picture, 0 2 moves by the next two bytes, and 0 n copies n bytes padded to an even
    // length; rows are listed in stored order.
    const Case cases[] = {
        {"rows of 8 each ending with an end-of-line",
         8,
         2,
         {8, 1, 0, 0, 8, 2, 0, 0, 0, 1},
         {1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2},
         true},
        {"absolute run with its filler byte", 4, 1, {0, 3, 7, 8, 9, 0, 1, 5, 0, 1}, {7, 8, 9, 5}, true},
        {"delta", 4, 2, {1, 6, 0, 2, 2, 1, 1, 9, 0, 1}, {6, 0, 0, 0, 0, 0, 0, 9}, true},
        {"run onto the next row", 4, 2, {6, 3, 0, 1}, {3, 3, 3, 3, 3, 3, 0, 0}, true},
        {"stream used up without an end", 4, 1, {2, 5}, {5, 5, 0, 0}, true},
        {"odd byte left over", 4, 1, {2, 5, 3}, {5, 5, 0, 0}, true},
        {"absolute run cut short by the end of the stream", 4, 1, {1, 4, 0, 3, 1}, {4, 0, 0, 0}, true},
        {"run past the last byte", 4, 1, {5, 1, 0, 1}, {}, false},
        {"absolute run past the last byte", 4, 1, {3, 1, 0, 3, 1, 2, 3, 0}, {}, false},
        {"delta then a run past the end", 4, 2, {0, 2, 0, 2, 1, 1}, {}, false},
        {"huge delta then a pixel", 4, 2, {0, 2, 255, 255, 1, 1}, {}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Info h;
        h.bits = 8;
        h.compression = 1;
        h.width = k.width;
        h.height = k.height;
        h.sizeImage = 4096;  // larger than the stream: only the bytes present are read
        Bytes rest = grayTable(256);
        rest.insert(rest.end(), k.stream.begin(), k.stream.end());
        auto b = load(fileBytes(dibBytes(h, rest)));
        if (!k.ok) {
            EXPECT_EQ(b->GetDib(), nullptr);
            continue;
        }
        ASSERT_NE(b->GetDib(), nullptr);
        EXPECT_EQ(b->GetBitCount(), 8);
        const uint32_t stride = MCBitmap::GetDibStride(b->GetDib());
        for (int y = 0; y < k.height; ++y) {
            for (int x = 0; x < k.width; ++x) {
                // Stored rows are compared one stride apart, so the first decoded row is row 0 of
                // the bits.
                EXPECT_EQ(b->GetBits()[y * stride + x], k.rows[size_t(y * k.width + x)]) << x << "," << y;
            }
        }
        uint32_t comp;
        std::memcpy(&comp, b->GetDib() + 16, 4);
        // The loaded DIB is marked uncompressed.
        EXPECT_EQ(comp, 0u);
    }
}

TEST_F(BmpFiles, RunLengthFourBit)
{
    struct Case {
        const char* name;
        int width;
        Bytes stream;
        Bytes pixels;
        bool ok;
    };
    // In RLE4, a run's byte gives two indices used in turn; an absolute run of n pixels takes
    // (n+1)/2 bytes, padded to an even count, so 3 pixels need 2 bytes and 5 pixels need 3 plus a
    // filler.
    const Case cases[] = {
        {"a run alternates the two nibbles, high first", 5, {5, 0x12, 0, 1}, {1, 2, 1, 2, 1}, true},
        {"absolute run of 3 pixels, 2 bytes, no filler",
         4,
         {0, 3, 0x34, 0x50, 1, 0x77, 0, 1},
         {3, 4, 5, 7},
         true},
        {"absolute run of 5 pixels, 3 bytes and a filler",
         6,
         {0, 5, 0x12, 0x34, 0x50, 0, 1, 0x99},
         {1, 2, 3, 4, 5, 9},
         true},
        {"run past the last byte", 4, {9, 0x11}, {}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Info h;
        h.bits = 4;
        h.compression = 2;
        h.width = k.width;
        h.height = 1;
        Bytes rest = grayTable(16);
        rest.insert(rest.end(), k.stream.begin(), k.stream.end());
        auto b = load(fileBytes(dibBytes(h, rest)));
        if (!k.ok) {
            EXPECT_EQ(b->GetDib(), nullptr);
            continue;
        }
        ASSERT_NE(b->GetDib(), nullptr);
        EXPECT_EQ(b->GetBitCount(), 4);
        EXPECT_EQ(b->GetDib()[40 + 4 * 9], 9);  // colour entries from the file
        for (int x = 0; x < k.width; ++x) {
            const uint8_t byte = b->GetBits()[x / 2];
            EXPECT_EQ(x % 2 == 0 ? byte >> 4 : byte & 15, k.pixels[size_t(x)]) << x;
        }
    }
}

TEST_F(BmpFiles, ARenderedBitmapWrittenToAFileReadsBackEqual)
{
    // Every depth the system makes, written as a .bmp, read back byte for byte, and read by Qt's
    // own BMP reader as an independent check of the layout.
    std::vector<Dib> dibs;
    for (int bits : {4, 8, 16, 24, 32}) {
        unsigned char* d = bits == 4    ? MCBitmap::CreateDib4(5, 3)
                           : bits == 8  ? MCBitmap::CreateDib8(5, 3)
                           : bits == 16 ? MCBitmap::CreateDib16(5, 3)
                           : bits == 24 ? MCBitmap::CreateDib24(5, 3)
                                        : MCBitmap::CreateDib32(5, 3);
        ASSERT_NE(d, nullptr);
        const uint32_t stride = MCBitmap::GetDibStride(d);
        for (uint32_t y = 0; y < 3; ++y) {
            for (uint32_t x = 0; x < stride; ++x) {
                // At 16 bits every byte stays below 0x80, so bit 15 of each word stays clear.
                MCBitmap::GetDibBits(d)[y * stride + x] =
                    uint8_t(bits == 16 ? (x * 7 + y) & 0x7F : x * 37 + y * 11);
            }
        }
        // Only the 4-bit DIB gets a gray table here.
        if (bits == 4) {
            for (int i = 0; i < 16; ++i)
                d[40 + 4 * i] = d[40 + 4 * i + 1] = d[40 + 4 * i + 2] = uint8_t(i * 17);
        }
        if (bits == 24 || bits == 8) {
            // The padding stays zero in what the system writes.
            for (uint32_t y = 0; y < 3; ++y) {
                for (uint32_t x = (bits == 24 ? 15 : 5); x < stride; ++x)
                    MCBitmap::GetDibBits(d)[y * stride + x] = 0;
            }
        }
        dibs.emplace_back(d);
    }
    // And what the rendering makes of a 16-bit frame (8 bits through a colour map) and of colour.
    std::vector<uint16_t> frame(7 * 3);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = uint16_t(i * 300);
    MCImage gray(frame.data(), 7, 3, 16, false, 3000, 4000);
    gray.SetColorMap(0);
    MCBitmap rendered(&gray, false);
    dibs.emplace_back(rendered.DetachDib());
    std::vector<uint8_t> rgb(7 * 3 * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = uint8_t(i * 5);
    MCImage colour(rgb.data(), 7, 3, 24, false, 100, 150);
    MCBitmap rendered24(&colour, true);
    dibs.emplace_back(rendered24.DetachDib());
    MCBitmap rendered32(&colour, false, true);
    dibs.emplace_back(rendered32.DetachDib());

    // Each DIB, wrapped in a 14-byte file header, is written out and read back, and must come back
    // byte for byte.
    for (const Dib& d : dibs) {
        ASSERT_TRUE(d);
        const int bits = MCBitmap::GetDibBitCount(d.get());
        SCOPED_TRACE(bits);
        const Bytes dib(d.get(), d.get() + MCBitmap::GetDibSize(d.get()));
        const QString path = write(fileBytes(dib));
        MCBitmap back(path);
        ASSERT_NE(back.GetDib(), nullptr);
        ASSERT_EQ(back.GetSize(), dib.size());
        EXPECT_EQ(std::memcmp(back.GetDib(), dib.data(), dib.size()), 0);

        if (bits == 4)
            continue;  // checked byte for byte; Qt's reader is tried on the rest
        QImage q(path);
        ASSERT_FALSE(q.isNull());
        // DibToPixels gives rows top-down, 3 bytes a pixel at 24 bits and 4 otherwise, red first,
        // matched against Qt's pixel at the same place.
        Dib px(MCBitmap::DibToPixels(d.get()));
        const int n = bits == 24 ? 3 : 4;
        const int w = MCBitmap::GetDibWidth(d.get());
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < w; ++x) {
                const QRgb c = q.pixel(x, y);
                const unsigned char* p = px.get() + (y * w + x) * n;
                EXPECT_EQ(qRed(c), p[0]) << x << "," << y;
                EXPECT_EQ(qGreen(c), p[1]) << x << "," << y;
                EXPECT_EQ(qBlue(c), p[2]) << x << "," << y;
            }
        }
    }
}
