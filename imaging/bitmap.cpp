/*
 * Reads, builds and converts device-independent bitmaps (DIBs). A DIB is one malloc'd block of
 * header, optional masks, colour table and pixel rows, which MCBitmap owns in m_pDib and releases
 * with std::free. The dib helpers parse and create that layout, and the static GetDib* accessors
 * reparse the header on each call. Loading a BMP goes through ReadBmpFile, where checkFileDib
 * brings the header and table to one form, and then LoadBmp, which expands run-length or bit-field
 * data with ExpandDib and turns top-down rows upright. Render turns an MCImage's samples into
 * bottom-up 8-, 24- or 32-bit rows through window lookup tables, then stretches the result for the
 * pixel aspect.
 */
#include "imaging/bitmap.h"

#include "imaging/bitmap_conversions.h"
#include "imaging/color_maps.h"
#include "imaging/file_name.h"
#include "imaging/image_buffer.h"

#include <QImage>
#include <QString>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>

static_assert(std::endian::native == std::endian::little,
              "DIB fields and 32-bit QImage pixels are little-endian");

// ---- DIB layout ----

namespace dib {

// Bytes per row, rounded up to a multiple of 4. Width 5 at 24 bits is 15 bytes, padded to 16;
// width 5 at 4 bits is 3 bytes, padded to 4. Any other depth, 1 bit included, gives 0, which
// callers treat as failure.
uint64_t StrideFor(int64_t width, int bits)
{
    if (width <= 0) {
        return 0;
    }
    const uint64_t w = uint64_t(width);
    uint64_t bytes = 0;
    switch (bits) {
    case 4: bytes = (w + 1) / 2; break;
    case 8: bytes = w; break;
    case 16: bytes = 2 * w; break;
    case 24: bytes = 3 * w; break;
    // Already a multiple of four, so no rounding is needed.
    case 32: return 4 * w;
    default: return 0;
    }
    return (bytes + 3) & ~uint64_t(3);
}

// Reads the fields of either header form without checking them. A 12-byte core header has 16-bit
// sizes and 3-byte colour entries; any other size is read as the longer layout. Depths below 16
// with no stored colour count get a full table of 2^bits entries.
Layout Parse(const unsigned char* p)
{
    Layout l;
    l.headerSize = get32(p, 0);
    if (l.headerSize == 12) {
        l.width = get16(p, 4);
        l.height = get16(p, 6);
        l.bits = get16(p, 10);
        l.entrySize = 3;
        l.colorEntries = l.bits < 16 ? (uint64_t(1) << l.bits) : 0;
    } else {
        l.width = getI32(p, 4);
        l.height = getI32(p, 8);
        l.bits = get16(p, 14);
        l.compression = get32(p, 16);
        l.sizeImage = get32(p, 20);
        // Headers shorter than 36 bytes have no colours-used field.
        const uint32_t used = l.headerSize >= 36 ? get32(p, 32) : 0;
        l.colorEntries = used != 0 ? used : l.bits < 16 ? (uint64_t(1) << l.bits) : 0;
        // The three 4-byte masks exist only with bit-field compression.
        l.masks = l.compression == kBiBitfields ? 12 : 0;
    }
    l.stride = StrideFor(l.width, l.bits);
    return l;
}

// Allocates a bottom-up DIB with a 40-byte header and a zeroed colour table (16 entries at 4 bits,
// 256 at 8). Its pixels are left uninitialised apart from the row padding. Returns null for a
// non-positive or over-int32 size, an unsupported depth, a block over 32 bits or a failed malloc.
// For example, 3×2 at 24 bits gives a stride of 9 rounded to 12, so 24 pixel bytes.
unsigned char* Create(int64_t width, int64_t height, int bits)
{
    if (width <= 0 || height <= 0 || width > std::numeric_limits<int32_t>::max() ||
        height > std::numeric_limits<int32_t>::max()) {
        return nullptr;
    }
    const uint32_t entries = bits == 4 ? 16 : bits == 8 ? 256 : 0;
    const uint64_t stride = StrideFor(width, bits);
    if (stride == 0) {
        return nullptr;
    }
    const uint64_t offset = kInfoHeaderSize + 4ull * entries;
    const uint64_t total = offset + uint64_t(height) * stride;
    // GetDibSize reports sizes in 32 bits, so a larger block is refused here.
    if (total > std::numeric_limits<uint32_t>::max()) {
        return nullptr;
    }
    auto* p = static_cast<unsigned char*>(std::malloc(size_t(total)));
    if (!p) {
        return nullptr;
    }
    // Zeroing everything before the pixels leaves the remaining header fields and the colour table
    // zero.
    std::memset(p, 0, size_t(offset));
    put32(p, 0, 40);
    put32(p, 4, uint32_t(width));
    put32(p, 8, uint32_t(height));
    put16(p, 12, 1);
    put16(p, 14, uint16_t(bits));
    put32(p, 32, entries);
    // Padding bytes are never pixels; keep them defined so written files are deterministic. With
    // 4 bits and an odd width the last pixel shares its byte with a padding nibble: zero that byte too.
    const uint64_t used = bits == 4 ? uint64_t(width) / 2 : uint64_t(width) * uint64_t(bits / 8);
    if (used < stride) {
        for (uint64_t row = 0; row < uint64_t(height); ++row) {
            std::memset(p + offset + row * stride + used, 0, size_t(stride - used));
        }
    }
    return p;
}

// Widens up to 256 stored entries into 4-byte slots, so 3-byte core entries gain a zero fourth
// byte. Slots past the stored count stay zero.
void ColorTable(const unsigned char* p, const Layout& l, unsigned char out[1024])
{
    std::memset(out, 0, 1024);
    const uint64_t n = std::min<uint64_t>(l.colorEntries, 256);
    const unsigned char* t = p + l.headerSize;
    for (uint64_t i = 0; i < n; ++i) {
        std::memcpy(out + 4 * i, t + i * l.entrySize, l.entrySize);
    }
}

}  // namespace dib

using dib::get16;
using dib::get32;
using dib::getI32;
using dib::put32;

// Size of the whole block as the header describes it. It is 0 for null or for anything beyond 32
// bits, and CopyDib and FlipDib treat 0 as failure.
uint32_t MCBitmap::GetDibSize(const unsigned char* p)
{
    if (!p) {
        return 0;
    }
    const uint64_t total = dib::Parse(p).totalSize();
    return total > std::numeric_limits<uint32_t>::max() ? 0 : uint32_t(total);
}

uint32_t MCBitmap::GetDibStride(const unsigned char* p)
{
    return p ? uint32_t(std::min<uint64_t>(dib::Parse(p).stride, std::numeric_limits<uint32_t>::max())) : 0;
}

unsigned char* MCBitmap::GetDibBits(const unsigned char* p)
{
    return p ? const_cast<unsigned char*>(p) + dib::Parse(p).pixelOffset() : nullptr;
}

int32_t MCBitmap::GetDibWidth(const unsigned char* p) { return p ? int32_t(dib::Parse(p).width) : 0; }

uint32_t MCBitmap::GetDibHeight(const unsigned char* p) { return p ? uint32_t(dib::Parse(p).rows()) : 0; }

int MCBitmap::GetDibBitCount(const unsigned char* p) { return p ? dib::Parse(p).bits : 0; }

// Duplicates the block byte for byte; the caller frees the copy. Returns null when the size is 0
// or malloc fails.
unsigned char* MCBitmap::CopyDib(const unsigned char* p)
{
    const uint32_t size = GetDibSize(p);
    if (size == 0) {
        return nullptr;
    }
    auto* out = static_cast<unsigned char*>(std::malloc(size));
    if (out) {
        std::memcpy(out, p, size);
    }
    return out;
}

// Copies the header and colour table unchanged and reverses the row order, so row r of the copy is
// row rows−1−r of the source. The sign of the height is left for the caller to set, as LoadBmp
// does.
unsigned char* MCBitmap::FlipDib(const unsigned char* p)
{
    const uint32_t size = GetDibSize(p);
    if (size == 0) {
        return nullptr;
    }
    auto* out = static_cast<unsigned char*>(std::malloc(size));
    if (!out) {
        return nullptr;
    }
    const dib::Layout l = dib::Parse(p);
    const uint64_t off = l.pixelOffset(), rows = l.rows();
    std::memcpy(out, p, size_t(off));
    for (uint64_t r = 0; r < rows; ++r) {
        std::memcpy(out + off + r * l.stride, p + off + (rows - 1 - r) * l.stride, size_t(l.stride));
    }
    return out;
}

// A 4-bit block keeps its zeroed colour table; only CreateDib8 fills one.
unsigned char* MCBitmap::CreateDib4(int width, int height) { return dib::Create(width, height, 4); }
unsigned char* MCBitmap::CreateDib16(int width, int height) { return dib::Create(width, height, 16); }
unsigned char* MCBitmap::CreateDib24(int width, int height) { return dib::Create(width, height, 24); }
unsigned char* MCBitmap::CreateDib32(int width, int height) { return dib::Create(width, height, 32); }

// Gives an 8-bit DIB a gray ramp, with entry i = (i, i, i), so raw sample values show as gray
// levels.
unsigned char* MCBitmap::CreateDib8(int width, int height)
{
    unsigned char* p = dib::Create(width, height, 8);
    if (p) {
        unsigned char* t = p + dib::kInfoHeaderSize;
        for (int i = 0; i < 256; ++i) {
            t[4 * i] = t[4 * i + 1] = t[4 * i + 2] = uint8_t(i);
            t[4 * i + 3] = 0;
        }
    }
    return p;
}

// ---- BMP files ----

namespace {

// Checks a DIB read from a file against the n bytes actually read and brings it to the form the rest
// of the system expects: a 40-byte header, for 4 and 8 bits a full colour table, and for run-length
// data a stored-size field no larger than the bytes present. Frees `block` when it fails or is
// replaced; returns the DIB or null.
unsigned char* checkFileDib(unsigned char* block, uint64_t n)
{
    // Every refusal frees the caller's block through this lambda, so a caller never frees the
    // block after the call.
    auto fail = [block]() -> unsigned char* {
        std::free(block);
        return nullptr;
    };
    // Twelve bytes is the smallest header, the core form.
    if (n < 12) {
        return fail();
    }
    const uint32_t hs = get32(block, 0);
    int64_t width = 0, height = 0;
    int bits = 0;
    uint32_t comp = dib::kBiRgb, sizeImage = 0;
    uint64_t entries = 0, entrySize = 4, masksAfter = 0;
    const unsigned char* masks = nullptr;
    if (hs == 12) {
        width = get16(block, 4);
        height = get16(block, 6);
        bits = get16(block, 10);
        entries = bits < 16 ? (uint64_t(1) << bits) : 0;
        entrySize = 3;
    } else if (hs >= 40 && hs <= n) {
        width = getI32(block, 4);
        height = getI32(block, 8);
        bits = get16(block, 14);
        comp = get32(block, 16);
        sizeImage = get32(block, 20);
        const uint32_t used = get32(block, 32);
        entries = used != 0 ? used : bits < 16 ? (uint64_t(1) << bits) : 0;
        if (comp == dib::kBiBitfields) {
            // A 40-byte header is followed by the three masks; the longer headers hold them.
            if (hs == 40) {
                // With a 40-byte header the masks sit between the header and the colour table, so
                // the table starts 12 bytes later.
                masksAfter = 12;
                if (n < 52)
                    return fail();
                masks = block + 40;
            } else if (hs >= 52) {
                masks = block + 40;
            } else {
                return fail();
            }
        }
    } else {
        return fail();
    }
    // INT32_MIN has no positive counterpart, so it is refused before the height is negated for the
    // row count.
    if (width <= 0 || height == 0 || height == std::numeric_limits<int32_t>::min()) {
        return fail();
    }
    // 1-bit data passes here; LoadBmp refuses it later.
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        return fail();
    }
    const uint64_t tableOffset = hs + masksAfter;
    const uint64_t srcPixels = tableOffset + entries * entrySize;
    // The colour table must fit in the bytes read; what remains after it is the room for pixels.
    if (entries > n || srcPixels > n) {
        return fail();
    }
    const uint64_t present = n - srcPixels;
    const uint64_t rows = uint64_t(height < 0 ? -height : height);
    // StrideFor has no 1-bit case, so it is computed here: width 33 needs 2 dwords, which is 8
    // bytes.
    const uint64_t stride = bits == 1 ? (uint64_t(width) + 31) / 32 * 4 : dib::StrideFor(width, bits);
    uint64_t pixelBytes = 0;
    switch (comp) {
    case dib::kBiRgb:
    case dib::kBiBitfields:
        if (comp == dib::kBiBitfields && bits != 32) {
            return fail();  // 16-bit bit fields are not read
        }
        pixelBytes = rows * stride;
        // Uncompressed data must hold every row in full.
        if (rows > present || pixelBytes > present) {
            return fail();
        }
        break;
    case dib::kBiRle8:
    case dib::kBiRle4:
        if (bits != (comp == dib::kBiRle8 ? 8 : 4)) {
            return fail();
        }
        // The stream is whatever the file holds, however large the header says it is.
        pixelBytes = (sizeImage == 0 || sizeImage > present) ? present : sizeImage;
        if (pixelBytes > std::numeric_limits<uint32_t>::max()) {
            pixelBytes = std::numeric_limits<uint32_t>::max();
        }
        // The picture the stream expands to is allocated from the header's size: keep it in
        // proportion to the stream (up to 16 Mi pixels always, beyond that 256 pixels a byte).
        if (rows > (uint64_t(1) << 31) ||
            rows * stride > std::max<uint64_t>(uint64_t(1) << 24, 256 * pixelBytes)) {
            return fail();
        }
        break;
    default: break;  // refused or not expanded by the caller
    }

    // Size of a full table for paletted depths: 2 at 1 bit, 16 at 4 and 256 at 8; none from 16
    // bits up.
    const uint64_t canonical = bits <= 8 ? (uint64_t(1) << bits) : 0;
    // Already in the expected form, so the block is kept. For run-length data the size field is
    // rewritten to the capped stream length, because ExpandDib decodes exactly that many bytes.
    if (hs == 40 && entries >= canonical) {
        if (comp == dib::kBiRle8 || comp == dib::kBiRle4) {
            put32(block, 20, uint32_t(pixelBytes));
        }
        return block;
    }

    // Rebuild with a 40-byte header and a full colour table.
    const uint64_t outMasks = comp == dib::kBiBitfields ? 12 : 0;
    const uint64_t outOffset = 40 + outMasks + 4 * canonical;
    const uint64_t total = outOffset + pixelBytes;
    if (total > std::numeric_limits<uint32_t>::max()) {
        return fail();
    }
    auto* out = static_cast<unsigned char*>(std::calloc(1, size_t(total)));
    if (!out) {
        return fail();
    }
    put32(out, 0, 40);
    put32(out, 4, uint32_t(width));
    // A negative height survives the trip through the unsigned field, so the top-down order stays
    // visible to LoadBmp.
    put32(out, 8, uint32_t(int32_t(height)));
    dib::put16(out, 12, 1);
    dib::put16(out, 14, uint16_t(bits));
    put32(out, 16, comp);
    // Only run-length data keeps a stored size here.
    put32(out, 20, (comp == dib::kBiRle8 || comp == dib::kBiRle4) ? uint32_t(pixelBytes) : 0);
    put32(out, 32, uint32_t(canonical));
    if (outMasks) {
        std::memcpy(out + 40, masks, 12);
    }
    // A short table is padded with black from calloc; entries beyond a full table are dropped.
    const uint64_t copyEntries = std::min(entries, canonical);
    for (uint64_t i = 0; i < copyEntries; ++i) {
        std::memcpy(out + 40 + outMasks + 4 * i, block + tableOffset + i * entrySize, 3);
    }
    // pixelBytes is rows × stride for uncompressed data and the stream length for run-length data.
    // For any other compression it stays 0, so no pixels are copied.
    std::memcpy(out + outOffset, block + srcPixels, size_t(pixelBytes));
    std::free(block);
    return out;
}

// Run-length decoding into a zeroed pixel array of `total` bytes (rows of `stride` bytes).
// Four-bit runs address pixels by nibble. Returns false when a run would write past the array.
bool decodeRle(const unsigned char* src, uint64_t len, unsigned char* dst, uint64_t stride, uint64_t total,
               bool four)
{
    // Rows past total/stride cannot be reached, because byteAt maps them to total.
    const uint64_t rows = total / stride;
    uint64_t x = 0, y = 0, i = 0;
    // Byte of pixel px on the current row (pixels past the row's end run on into the next rows);
    // total when it lies outside the array. y stays below rows here, so nothing overflows.
    auto byteAt = [&](uint64_t px) { return y >= rows ? total : y * stride + (four ? px / 2 : px); };
    // At 4 bits an even px fills the high nibble and an odd px the low one, leaving the other
    // nibble as it was.
    auto put = [&](uint64_t px, uint8_t v) -> bool {
        const uint64_t at = byteAt(px);
        if (at >= total) {
            return false;
        }
        if (!four) {
            dst[at] = v;
        } else if (px % 2 == 0) {
            dst[at] = uint8_t((dst[at] & 0x0F) | (v << 4));
        } else {
            dst[at] = uint8_t((dst[at] & 0xF0) | (v & 0x0F));
        }
        return true;
    };
    // Data comes in (count, value) pairs; a count of zero introduces an escape named by the second
    // byte.
    while (i + 1 < len) {
        const uint8_t n = src[i], v = src[i + 1];
        i += 2;
        if (n > 0) {
            // The end of the run decides whether it fits; then every pixel is inside.
            const uint64_t lastAt = byteAt(x + n - 1);
            if (lastAt >= total) {
                return false;
            }
            if (!four) {
                // x may run past the row's end into the following rows; the lastAt check already
                // keeps this memset inside the array.
                std::memset(dst + y * stride + x, v, n);
            } else {
                for (uint64_t k = 0; k < n; ++k) {
                    // In a 4-bit run the value byte supplies two pixels in turn, high nibble
                    // first: n = 3 and v = 0x12 give 1, 2, 1.
                    put(x + k, k % 2 == 0 ? uint8_t(v >> 4) : uint8_t(v & 0x0F));
                }
            }
            x += n;
        } else if (v == 0) {
            x = 0;
            ++y;
        } else if (v == 1) {
            // End of bitmap.
            return true;
        } else if (v == 2) {
            // A delta moves x right and y forward by the next two bytes. A delta cut off by the
            // end of the stream ends decoding without error.
            if (i + 1 >= len) {
                return true;
            }
            x += src[i];
            y += src[i + 1];
            i += 2;
        } else {
            // Absolute mode: v literal pixels follow, padded to an even number of bytes. v = 5 at
            // 4 bits reads 3 bytes and skips 1.
            const uint64_t bytes = four ? (uint64_t(v) + 1) / 2 : v;
            if (i + bytes > len) {
                return true;  // the stream ends inside the run
            }
            const uint64_t lastAt = byteAt(x + v - 1);
            if (lastAt >= total) {
                return false;
            }
            for (uint64_t k = 0; k < v; ++k) {
                const uint8_t b = four ? src[i + k / 2] : src[i + k];
                put(x + k, four ? (k % 2 == 0 ? uint8_t(b >> 4) : uint8_t(b & 0x0F)) : b);
            }
            x += v;
            i += bytes + (bytes % 2);
        }
    }
    return true;
}

}  // namespace

// Reads everything after the 14-byte file header into one malloc'd block and hands it to
// checkFileDib; *out is null on every failure. The file header's offset field is not used, because
// the pixels are located from the DIB header and its table.
bool MCBitmap::ReadBmpFile(std::FILE* file, unsigned char** out)
{
    if (!out) {
        return false;
    }
    *out = nullptr;
    if (!file || std::fseek(file, 0, SEEK_END) != 0) {
        return false;
    }
    const long length = std::ftell(file);
    if (length < 14 || std::fseek(file, 0, SEEK_SET) != 0) {
        return false;
    }
    unsigned char fileHeader[14];
    if (std::fread(fileHeader, 1, 14, file) != 14 || get16(fileHeader, 0) != 0x4D42) {
        return false;
    }
    const uint64_t n = uint64_t(length) - 14;
    // The block must hold at least a core header and stay within 32 bits.
    if (n < 12 || n > std::numeric_limits<uint32_t>::max()) {
        return false;
    }
    auto* block = static_cast<unsigned char*>(std::malloc(size_t(n)));
    if (!block) {
        return false;
    }
    if (std::fread(block, 1, size_t(n), file) != n) {
        std::free(block);
        return false;
    }
    *out = checkFileDib(block, n);
    return *out != nullptr;
}

// Returns an upright, uncompressed DIB, or null on failure. *topDown tells whether the file stored
// its rows top-down.
unsigned char* MCBitmap::LoadBmp(std::FILE* file, bool* topDown)
{
    if (topDown) {
        *topDown = false;
    }
    unsigned char* p = nullptr;
    if (!ReadBmpFile(file, &p)) {
        return nullptr;
    }
    const dib::Layout l = dib::Parse(p);
    // 1-bit and JPEG data are refused: StrideFor has no 1-bit stride, and ExpandDib returns null
    // for JPEG.
    if (l.bits == 1 || l.compression == dib::kBiJpeg) {
        std::free(p);
        return nullptr;
    }
    // Run-length and bit-field data are expanded into a new block. l still describes the file's
    // header, so the height sign tested below is the file's, even for expanded rows, which keep
    // the file's order.
    if (l.compression != dib::kBiRgb) {
        unsigned char* e = ExpandDib(p);
        std::free(p);
        p = e;
        if (!p) {
            return nullptr;
        }
    }
    if (l.height < 0) {
        // Rows stored top-down (or expanded in that order): turn them upright.
        unsigned char* f = FlipDib(p);
        std::free(p);
        if (!f) {
            return nullptr;
        }
        // Writing the row count as the height marks the flipped block as bottom-up.
        put32(f, 8, uint32_t(dib::Parse(f).rows()));
        p = f;
        if (topDown) {
            *topDown = true;
        }
    }
    return p;
}

// Makes a new uncompressed block from uncompressed, run-length or bit-field data, or returns null;
// p stays with the caller.
unsigned char* MCBitmap::ExpandDib(const unsigned char* p)
{
    if (!p) {
        return nullptr;
    }
    const dib::Layout l = dib::Parse(p);
    switch (l.compression) {
    case dib::kBiRgb: return CopyDib(p);
    case dib::kBiRle8:
    case dib::kBiRle4: {
        const bool four = l.compression == dib::kBiRle4;
        // Run-length data needs the longer header, because the core header has no stored size.
        if (l.bits != (four ? 4 : 8) || l.headerSize < 40) {
            return nullptr;
        }
        // Decoding starts from a fresh 4- or 8-bit block. The file's colours overwrite only the
        // entries it has, so at 8 bits the rest keep CreateDib8's gray ramp.
        unsigned char* out = four ? CreateDib4(int(std::min<int64_t>(l.width, INT32_MAX)),
                                               int(std::min<uint64_t>(l.rows(), INT32_MAX)))
                                  : CreateDib8(int(std::min<int64_t>(l.width, INT32_MAX)),
                                               int(std::min<uint64_t>(l.rows(), INT32_MAX)));
        if (!out) {
            return nullptr;
        }
        const dib::Layout o = dib::Parse(out);
        unsigned char* table = out + dib::kInfoHeaderSize;
        const uint64_t entries = std::min<uint64_t>(l.colorEntries, four ? 16 : 256);
        for (uint64_t i = 0; i < entries; ++i) {
            std::memcpy(table + 4 * i, p + l.headerSize + 4 * i, 3);
            table[4 * i + 3] = 0;
        }
        const uint64_t total = o.rows() * o.stride;
        unsigned char* bits = out + o.pixelOffset();
        // decodeRle relies on a zeroed array, so pixels the stream skips stay at index 0.
        std::memset(bits, 0, size_t(total));
        // The stream length is the stored size that checkFileDib capped to the bytes present.
        if (!decodeRle(p + l.pixelOffset(), l.sizeImage, bits, o.stride, total, four)) {
            std::free(out);
            return nullptr;
        }
        return out;
    }
    // Bit-field data, admitted by checkFileDib only at 32 bits, goes through Convert32To32.
    case dib::kBiBitfields: return Convert32To32(p);
    default: return nullptr;
    }
}

// ---- the object ----

MCBitmap::MCBitmap(const QString& path)
{
    std::FILE* f = std::fopen(NativePath(path).constData(), "rb");
    if (!f) {
        return;
    }
    bool topDown = false;
    m_pDib = LoadBmp(f, &topDown);
    std::fclose(f);
    // m_nSize caches the block's size; GetDibSize gives 0 when loading failed.
    m_nSize = GetDibSize(m_pDib);
    m_bTopDown = m_pDib && topDown;
}

// Copies a QImage into a 24-bit bottom-up DIB: image row i lands at block row h−1−i, and alpha is
// dropped.
MCBitmap::MCBitmap(const QImage* bitmap)
{
    if (!bitmap || bitmap->isNull()) {
        return;
    }
    const int w = bitmap->width(), h = bitmap->height();
    unsigned char* out = CreateDib24(w, h);
    if (!out) {
        return;
    }
    const uint64_t stride = dib::StrideFor(w, 24);
    unsigned char* bits = out + dib::kInfoHeaderSize;
    const QImage::Format fmt = bitmap->format();
    if (fmt == QImage::Format_RGB32 || fmt == QImage::Format_ARGB32) {
        // B, G, R, A in memory: keep the first three bytes.
        for (int i = 0; i < h; ++i) {
            const uchar* s = bitmap->constScanLine(i);
            unsigned char* d = bits + uint64_t(h - 1 - i) * stride;
            for (int x = 0; x < w; ++x, s += 4, d += 3) {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
            }
        }
    } else {
        // BGR888 holds blue, green, red in memory, the DIB's own order, so each row copies with
        // one memcpy.
        const QImage c = bitmap->convertToFormat(QImage::Format_BGR888);
        if (c.isNull()) {
            std::free(out);
            return;
        }
        for (int i = 0; i < h; ++i) {
            std::memcpy(bits + uint64_t(h - 1 - i) * stride, c.constScanLine(i), size_t(w) * 3);
        }
    }
    Replace(out);
}

MCBitmap::MCBitmap(const MCImage* image, bool invert) { Render(image, invert, false); }

MCBitmap::MCBitmap(const MCImage* image, bool invert, bool force32)
{
    Render(image, invert, force32);
    // With force32, a ConvertTo32 result of 0 drops the block instead of leaving a lower depth.
    if (force32 && m_pDib && ConvertTo32() == 0) {
        Replace(nullptr);  // the caller relies on 32 bits
    }
}

// Takes ownership of a malloc'd block, which is later released with std::free.
MCBitmap::MCBitmap(unsigned char* p) { Replace(p); }

MCBitmap::~MCBitmap() { std::free(m_pDib); }

// Passing the current block keeps it; any other old block is freed first, so the caller must not
// free p afterwards.
void MCBitmap::Replace(unsigned char* p)
{
    if (p != m_pDib) {
        std::free(m_pDib);
    }
    m_pDib = p;
    m_nSize = GetDibSize(p);
}

// Hands the block to the caller, who must free it with std::free; the object is left empty.
unsigned char* MCBitmap::DetachDib()
{
    unsigned char* p = m_pDib;
    m_pDib = nullptr;
    m_nSize = 0;
    return p;
}

unsigned char* MCBitmap::GetBits() const { return GetDibBits(m_pDib); }
uint32_t MCBitmap::GetWidth() const
{
    // A negative width read from a header is reported as 0.
    return m_pDib ? uint32_t(std::max<int32_t>(GetDibWidth(m_pDib), 0)) : 0;
}
uint32_t MCBitmap::GetHeight() const { return GetDibHeight(m_pDib); }
int MCBitmap::GetBitCount() const { return GetDibBitCount(m_pDib); }

// ---- rendering an image ----

void MCBitmap::GetWindowBounds(int32_t centre, int32_t width, int32_t minimum, int32_t maximum,
                               int64_t* lower, int64_t* upper)
{
    // The window runs from c − w/2 + 1 to c + w/2, and the min/max calls also order the ends when
    // the width is negative. lower is then kept below maximum and upper above minimum: centre 100
    // and width 50 give 76 to 125.
    const int64_t half = int64_t(width) / 2;
    const int64_t a = int64_t(centre) - half + 1, b = int64_t(centre) + half;
    *lower = std::min(std::min(a, b), int64_t(maximum) - 1);
    *upper = std::max(std::max(a, b), int64_t(minimum) + 1);
}

namespace {

// Maps a sample inside the window linearly onto a level from 0 to 255.
struct Window {
    int64_t lower, upper;

    uint8_t clampLevel(double v) const
    {
        // Values below 1, and NaN, give 0; otherwise the value is truncated, which with the
        // callers' +0.5 rounds to nearest.
        if (!(v >= 1.0))
            return 0;
        if (v >= 255.0)
            return 255;
        return uint8_t(int(v));
    }
    // 8-, 24- and 32-bit data and 16-bit palette data: r x 255 in single precision.
    uint8_t single(int64_t x) const
    {
        // With lower 0 and upper 255, x = 128 gives r ≈ 0.502 and 128.0 + 0.5, so level 128.
        const float r = float(x - lower) / float(upper - lower);
        return clampLevel(double(r * 255.0f) + 0.5);
    }
    // 16-bit gray data: r x 255 in double precision.
    uint8_t dbl(int64_t x) const
    {
        const float r = float(x - lower) / float(upper - lower);
        return clampLevel(double(r) * 255.0 + 0.5);
    }
};

// Precomputes the level of each 8-bit value, inverted when asked, so that rows map by lookup.
void windowTable256(const Window& w, bool invert, uint8_t* table)
{
    for (int v = 0; v < 256; ++v) {
        const uint8_t l = w.single(v);
        table[v] = invert ? uint8_t(255 - l) : l;
    }
}

// Map entries hold red at offset 0 and blue at 2, while DIB entries put blue first, hence the
// swap.
void setColorTableFromMap(unsigned char* p, const ColorMap& map)
{
    unsigned char* t = p + dib::kInfoHeaderSize;
    for (int i = 0; i < 256; ++i) {
        t[4 * i] = map[size_t(4 * i + 2)];
        t[4 * i + 1] = map[size_t(4 * i + 1)];
        t[4 * i + 2] = map[size_t(4 * i)];
        t[4 * i + 3] = 0;
    }
}

}  // namespace

void MCBitmap::Render(const MCImage* image, bool invert, bool force32)
{
    // The previous block is dropped first, so every early return leaves the object empty.
    Replace(nullptr);
    m_bTopDown = false;
    if (!image || !image->GetData()) {
        return;
    }
    const MCImageData* d = image->GetData();
    const uint32_t w = d->width(), h = d->height();
    // The dimensions must fit the int that the CreateDib functions take.
    if (w == 0 || h == 0 || w > uint32_t(INT32_MAX) || h > uint32_t(INT32_MAX)) {
        return;
    }
    Window win{};
    GetWindowBounds(d->windowCenter(), d->windowWidth(), d->minimum(), d->maximum(), &win.lower, &win.upper);
    // A negative colour-map index means no map.
    const ColorMap* map = image->GetColorMap() >= 0 ? FindColorMap(image->GetColorMap()) : nullptr;
    const unsigned char* src = MCImage::GetDataBits(d);
    unsigned char* out = nullptr;

    switch (d->bitsPerPixel()) {
    case 8: {
        uint8_t table[256];
        // Palette images keep their sample indices (an identity table) and show through the
        // palette; all other samples are windowed.
        if (!force32 && MCImage::HasColorPalette(d)) {
            for (int v = 0; v < 256; ++v)
                table[v] = uint8_t(v);
        } else {
            windowTable256(win, invert, table);
        }
        out = CreateDib8(int(w), int(h));
        if (!out)
            break;
        // Without force32 the image palette is copied, red-first entries turned blue-first, fourth
        // byte kept. With force32 the gray ramp of CreateDib8 stays.
        if (!force32) {
            const unsigned char* pal = d->palette();
            unsigned char* t = out + dib::kInfoHeaderSize;
            for (int i = 0; i < 256; ++i) {
                t[4 * i] = pal[4 * i + 2];
                t[4 * i + 1] = pal[4 * i + 1];
                t[4 * i + 2] = pal[4 * i];
                t[4 * i + 3] = pal[4 * i + 3];
            }
        }
        // A colour map replaces whichever table was set above.
        if (map)
            setColorTableFromMap(out, *map);
        const uint64_t stride = dib::StrideFor(w, 8);
        unsigned char* bits = out + dib::kInfoHeaderSize + 1024;
        for (uint32_t y = 0; y < h; ++y) {
            // Source rows are packed and top-down; output rows are padded and bottom-up.
            const unsigned char* s = src + uint64_t(y) * w;
            unsigned char* t = bits + uint64_t(h - 1 - y) * stride;
            for (uint32_t x = 0; x < w; ++x)
                t[x] = table[s[x]];
        }
        break;
    }
    case 16: {
        // 16-bit palette samples index the palette, and each colour channel of the entry is
        // windowed, never inverted.
        if (image->IsPaletteColor()) {
            uint8_t table[256];
            windowTable256(win, false, table);
            out = CreateDib24(int(w), int(h));
            if (!out)
                break;
            // A value the palette has no entry for is black.
            const uint32_t entries = d->paletteCount();
            const unsigned char* pal = d->palette();
            const uint64_t stride = dib::StrideFor(w, 24);
            unsigned char* bits = out + dib::kInfoHeaderSize;
            for (uint32_t y = 0; y < h; ++y) {
                const unsigned char* s = src + uint64_t(y) * w * 2;
                unsigned char* t = bits + uint64_t(h - 1 - y) * stride;
                for (uint32_t x = 0; x < w; ++x, t += 3) {
                    const uint16_t v = get16(s, 2 * size_t(x));
                    if (v < entries) {
                        const unsigned char* e = pal + 4 * size_t(v);
                        // Palette entries are red first, while the DIB wants blue first.
                        t[0] = table[e[2]];
                        t[1] = table[e[1]];
                        t[2] = table[e[0]];
                    } else {
                        t[0] = t[1] = t[2] = 0;
                    }
                }
            }
            break;
        }
        // Gray: one table over the value range (the window when the range is empty), clamped to what
        // a 16-bit sample can hold, indexed here by the stored word with the clamp folded in.
        const bool isSigned = d->isSigned() != 0;
        const int64_t first = isSigned ? -32768 : 0, last = isSigned ? 32767 : 65535;
        int64_t lo = d->minimum(), hi = d->maximum();
        // An empty range, with the maximum below the minimum, falls back to the window.
        if (hi < lo) {
            lo = win.lower;
            hi = win.upper;
        }
        lo = std::clamp(lo, first, last);
        hi = std::clamp(hi, first, last);
        // One level for each 16-bit word. Signed samples index by their two's-complement word, so
        // −1 lands at 65535.
        auto table = std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[65536]);
        if (!table)
            break;
        // Samples at or beyond the window ends get 0 or 255 directly; only samples inside go
        // through dbl.
        auto levelOf = [&](int64_t s) {
            const uint8_t l = s <= win.lower ? 0 : s >= win.upper ? 255 : win.dbl(s);
            return invert ? uint8_t(255 - l) : l;
        };
        // Fills samples s0..s1, clipped to the type's range. A signed span across zero is split
        // because its negative part sits at the top of the table: −2..1 fills 65534–65535 and then
        // 0–1.
        auto fill = [&](int64_t s0, int64_t s1, uint8_t v) {
            s0 = std::max(s0, first);
            s1 = std::min(s1, last);
            if (s0 > s1)
                return;
            if (s0 < 0 && s1 >= 0) {
                std::memset(table.get() + (s0 + 65536), v, size_t(-s0));
                std::memset(table.get(), v, size_t(s1 + 1));
            } else {
                std::memset(table.get() + uint16_t(s0), v, size_t(s1 - s0 + 1));
            }
        };
        // Samples outside [lo, hi] take the level of the nearer range end.
        fill(first, lo, levelOf(lo));
        fill(hi, last, levelOf(hi));
        // Inside the range, only samples strictly inside the window are computed one by one; the
        // rest repeat an end level. With lo 0, hi 4095 and window 1000..2000, samples 1–1000 get 0
        // (without invert), 2000–4094 get 255, and 1001–1999 are ramped.
        const int64_t rampFrom = std::max(lo + 1, win.lower + 1), rampTo = std::min(hi - 1, win.upper - 1);
        fill(lo + 1, std::min(hi - 1, win.lower), levelOf(win.lower));
        fill(std::max(lo + 1, win.upper), hi - 1, levelOf(win.upper));
        for (int64_t s = rampFrom; s <= rampTo; ++s) {
            table[uint16_t(s)] = levelOf(s);
        }
        out = CreateDib8(int(w), int(h));
        if (!out)
            break;
        if (map)
            setColorTableFromMap(out, *map);
        const uint64_t stride = dib::StrideFor(w, 8);
        unsigned char* bits = out + dib::kInfoHeaderSize + 1024;
        for (uint32_t y = 0; y < h; ++y) {
            const unsigned char* s = src + uint64_t(y) * w * 2;
            unsigned char* t = bits + uint64_t(h - 1 - y) * stride;
            for (uint32_t x = 0; x < w; ++x)
                t[x] = table[get16(s, 2 * size_t(x))];
        }
        break;
    }
    case 24:
    case 32: {
        // Colour samples come R, G, B (and A); each channel is windowed and written blue first,
        // and alpha is copied unchanged.
        const int n = d->bitsPerPixel() / 8;
        uint8_t table[256];
        windowTable256(win, invert, table);
        out = n == 3 ? CreateDib24(int(w), int(h)) : CreateDib32(int(w), int(h));
        if (!out)
            break;
        const uint64_t stride = dib::StrideFor(w, n * 8);
        unsigned char* bits = out + dib::kInfoHeaderSize;
        for (uint32_t y = 0; y < h; ++y) {
            const unsigned char* s = src + uint64_t(y) * w * n;
            unsigned char* t = bits + uint64_t(h - 1 - y) * stride;
            for (uint32_t x = 0; x < w; ++x, s += n, t += n) {
                t[0] = table[s[2]];
                t[1] = table[s[1]];
                t[2] = table[s[0]];
                if (n == 4)
                    t[3] = s[3];
            }
        }
        break;
    }
    default: break;
    }
    if (!out) {
        return;
    }

    // Pixel aspect ratio still to be applied: stretch rows or columns.
    const double ratio = d->pixelAspect();
    if (ratio > 0.0) {
        // A ratio above 1 stretches the height and one below 1 the width: a 100×200 image becomes
        // 100×400 with ratio 2, or 200×200 with ratio 0.5.
        const double size = ratio > 1.0 ? double(h) * ratio + 0.5 : double(w) / ratio + 0.5;
        unsigned char* stretched = nullptr;
        if (std::isfinite(size) && size >= 1.0 && size <= double(INT32_MAX)) {
            stretched =
                ratio > 1.0 ? ResizeNearest(out, int(w), int(size)) : ResizeNearest(out, int(size), int(h));
        }
        // The unstretched block is freed even when resizing fails, which leaves the object empty.
        std::free(out);
        out = stretched;
    }
    Replace(out);
}
