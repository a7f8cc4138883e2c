#pragma once
// Reading and writing the fields of a packed DIB, shared by the bitmap object and its conversions.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace dib {

enum : uint32_t { kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3, kBiJpeg = 4 };
constexpr size_t kInfoHeaderSize = 40;

inline uint16_t get16(const unsigned char* p, size_t off)
{
    uint16_t v;
    std::memcpy(&v, p + off, 2);
    return v;
}
inline uint32_t get32(const unsigned char* p, size_t off)
{
    uint32_t v;
    std::memcpy(&v, p + off, 4);
    return v;
}
inline int32_t getI32(const unsigned char* p, size_t off)
{
    int32_t v;
    std::memcpy(&v, p + off, 4);
    return v;
}
inline void put16(unsigned char* p, size_t off, uint16_t v) { std::memcpy(p + off, &v, 2); }
inline void put32(unsigned char* p, size_t off, uint32_t v) { std::memcpy(p + off, &v, 4); }

// The fields of either header form (12-byte core or 40-byte and longer info header).
struct Layout {
    uint32_t headerSize = 0;
    int64_t width = 0;
    int64_t height = 0;  // signed: negative = rows stored top-down
    int bits = 0;
    uint32_t compression = 0;
    uint32_t sizeImage = 0;
    uint64_t colorEntries = 0;
    uint32_t entrySize = 4;  // 3 for a core header
    uint64_t masks = 0;      // 12 for BI_BITFIELDS
    uint64_t stride = 0;     // bytes a row by the system's rule (0 for an unknown bit count)

    uint64_t rows() const { return uint64_t(height < 0 ? -height : height); }
    uint64_t pixelOffset() const { return headerSize + colorEntries * entrySize + masks; }
    uint64_t totalSize() const { return pixelOffset() + rows() * stride; }
};

// Row length: 4 bits (w + 1) / 2, 8 bits w, 16 bits 2w, 24 bits 3w, rounded up to 4; 32 bits 4w.
uint64_t StrideFor(int64_t width, int bits);
Layout Parse(const unsigned char* dib);

// A DIB with a 40-byte header for `bits` (4, 8, 16, 24, 32); colour table zeroed (16 or 256 entries
// for 4 and 8 bits), the padding bytes of each row zeroed, the pixels left for the caller.
// Null for a width or height <= 0, a size beyond 32 bits, or no memory.
unsigned char* Create(int64_t width, int64_t height, int bits);

// The colour table of a 4- or 8-bit DIB as 256 {B, G, R, x} entries; entries the table lacks are 0.
void ColorTable(const unsigned char* dib, const Layout& layout, unsigned char out[1024]);

}  // namespace dib
