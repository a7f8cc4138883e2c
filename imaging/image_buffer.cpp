/*
 * Builds, inspects and copies MCImageData blocks, the header-palette-pixels layout that MCImage
 * owns. AllocateBlock is the only allocator here: it checks the depth and 32-bit size limits,
 * takes memory from image_block.h and zeroes the header and palette. SetBlankHeader then sets
 * kind, window and range defaults by depth. The constructors add pixels and derive a 16-bit
 * minimum, maximum and default window from the samples through range16 and unsignedRangeRule.
 * PaletteBytes gives the palette length that both the pixel offset and the block size depend on,
 * so it must match the sizing in AllocateBlock.
 */
#include "imaging/image_buffer.h"

#include "imaging/color_maps.h"
#include "imaging/image_block.h"
#include "imaging/image_conversions.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

// rangeOf and CreateData16 read and write samples through native integers with memcpy, which
// matches the stored byte order only on a little-endian host.
static_assert(std::endian::native == std::endian::little, "16-bit samples are stored little-endian");

namespace {

// Counts destroyed images that held a block; relaxed ordering is enough because no other memory is
// published through it.
std::atomic<uint64_t> g_imagesFreed{0};

// Writes 256 entries of R = G = B = i with a zero fourth byte, so the palette must have 1024
// bytes; paletteIsGrayRamp accepts it, so such a block counts as gray.
void setGrayRamp(unsigned char* palette)
{
    for (int i = 0; i < 256; ++i) {
        palette[4 * i] = palette[4 * i + 1] = palette[4 * i + 2] = uint8_t(i);
        palette[4 * i + 3] = 0;
    }
}

}  // namespace

namespace image_ops {

// Window and range are set for 8, 24 and 32 bits; 16-bit gets only its kind, keeping the zero
// window and range AllocateBlock left. Any other depth is untouched.
void SetBlankHeader(MCImageData* d)
{
    switch (d->bitsPerPixel()) {
    case 8:
        d->setKind(kImageGray8);
        setGrayRamp(d->palette());
        d->setWindowCenter(128);
        d->setWindowWidth(256);
        d->setMinimum(0);
        d->setMaximum(255);
        break;
    case 16: d->setKind(kImageGray16); break;
    case 24:
    case 32:
        d->setKind(d->bitsPerPixel() == 24 ? kImageRgb24 : kImageRgb32);
        d->setWindowCenter(128);
        d->setWindowWidth(256);
        d->setMinimum(0);
        d->setMaximum(255);
        break;
    default: break;
    }
}

// For 8 bits paletteCount is ignored: AllocateBlock always gives 256 entries.
MCImageData* NewBlankBlock(uint32_t width, uint32_t height, int bits, uint32_t paletteCount, bool zeroPixels)
{
    MCImageData* d = AllocateBlock(width, height, bits, paletteCount, zeroPixels);
    if (d) {
        SetBlankHeader(d);
    }
    return d;
}

}  // namespace image_ops

namespace {

// Smallest and largest of `count` samples of type T. Sixteen running lanes let the compiler use
// vector instructions at the default optimisation level.
template <class T>
void rangeOf(const unsigned char* bits, uint64_t count, T& mn, T& mx)
{
    constexpr int kLanes = 16;
    T lo[kLanes], hi[kLanes];
    for (int k = 0; k < kLanes; ++k) {
        lo[k] = std::numeric_limits<T>::max();
        hi[k] = std::numeric_limits<T>::min();
    }
    uint64_t i = 0;
    // Sixteen samples per step, each compared only within its own lane; the condition keeps the
    // last full group inside `count`.
    for (; i + kLanes <= count; i += kLanes) {
        T v[kLanes];
        std::memcpy(v, bits + sizeof(T) * i, sizeof v);
        for (int k = 0; k < kLanes; ++k) {
            lo[k] = std::min(lo[k], v[k]);
            hi[k] = std::max(hi[k], v[k]);
        }
    }
    // Leftover samples (fewer than 16) go into lane 0.
    for (; i < count; ++i) {
        T v;
        std::memcpy(&v, bits + sizeof(T) * i, sizeof v);
        lo[0] = std::min(lo[0], v);
        hi[0] = std::max(hi[0], v);
    }
    // With count 0 this yields the sentinels (mn = max, mx = min), an inverted range; range16
    // refuses that case first.
    mn = lo[0];
    mx = hi[0];
    for (int k = 1; k < kLanes; ++k) {
        mn = std::min(mn, lo[k]);
        mx = std::max(mx, hi[k]);
    }
}

// Smallest and largest sample of 16-bit pixels; false when there are none.
bool range16(const unsigned char* bits, uint64_t count, bool isSigned, int32_t& lo, int32_t& hi)
{
    // No samples: callers keep their own defaults instead of the inverted sentinels.
    if (count == 0) {
        return false;
    }
    // Signed data is read as int16_t, so the pattern 0xFFFF gives -1 rather than 65535.
    if (isSigned) {
        int16_t mn, mx;
        rangeOf(bits, count, mn, mx);
        lo = mn;
        hi = mx;
    } else {
        uint16_t mn, mx;
        rangeOf(bits, count, mn, mx);
        lo = mn;
        hi = mx;
    }
    return true;
}

// The unsigned range rule: a maximum below 255 widens the range to 0..255, exactly 255 starts at 0.
void unsignedRangeRule(int32_t& lo, int32_t& hi)
{
    // Samples 10..200 become 0..255, 3..255 become 0..255, and 100..4000 stay as they are.
    if (hi < 255) {
        lo = 0;
        hi = 255;
    } else if (hi == 255) {
        lo = 0;
    }
}

void setDefaultWindow16(MCImageData* d)
{
    // int64_t keeps hi - lo + 1 from overflowing. Range 0..255 gives width 256 and centre 0 + 127
    // + 1 = 128; range 0..4095 gives width 4096 and centre 2048.
    const int64_t lo = d->minimum(), hi = d->maximum();
    d->setWindowWidth(int32_t(hi - lo + 1));
    d->setWindowCenter(int32_t(lo + (hi - lo) / 2 + 1));
}

}  // namespace

namespace image_ops {

// Must agree with the palette size in AllocateBlock: 8-bit always 1024 bytes whatever the stored
// count, 16-bit 4 per entry, other depths none.
uint64_t PaletteBytes(const MCImageData* data)
{
    switch (data->bitsPerPixel()) {
    case 8: return 1024;
    case 16: return 4ull * data->paletteCount();
    default: return 0;
    }
}

MCImageData* AllocateBlock(uint32_t width, uint32_t height, int bits, uint32_t paletteCount, bool zeroPixels,
                           bool frame)
{
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        return nullptr;
    }
    // Every size in 64 bits; a block whose size does not fit the 32-bit size fields is refused.
    const uint64_t pixels = uint64_t(width) * height;
    // A width or height of 0 passes this check and gives a block with no pixel bytes.
    if (pixels > std::numeric_limits<uint32_t>::max()) {
        return nullptr;
    }
    const uint64_t pixelBytes = pixels * uint64_t(bits / 8);
    const uint64_t paletteBytes = bits == 8 ? 1024 : bits == 16 ? 4ull * paletteCount : 0;
    const uint64_t total = MCImageData::kHeaderSize + paletteBytes + pixelBytes;
    // Pixel data size and the image's data size are 32-bit fields. For example, 32768 x 32768 at
    // 32 bits is 2^32 bytes and is refused.
    if (total > std::numeric_limits<uint32_t>::max()) {
        return nullptr;
    }
    const size_t pixelOffset = size_t(MCImageData::kHeaderSize + paletteBytes);
    void* mem = frame ? AllocFrameBlockMemory(size_t(total), zeroPixels)
                      : AllocImageBlockMemory(size_t(total), zeroPixels);
    if (!mem) {
        return nullptr;
    }
    auto* d = static_cast<MCImageData*>(mem);
    // With zeroPixels the allocator has already cleared the whole block; otherwise only the header
    // and palette are cleared and the pixels stay unset. Either way kind starts at 0 (kImageGray8)
    // and window and range at 0.
    if (!zeroPixels) {
        std::memset(mem, 0, pixelOffset);
    }
    d->setWidth(width);
    d->setHeight(height);
    d->setBitsPerPixel(uint8_t(bits));
    d->setPixelDataSize(uint32_t(pixelBytes));
    // The stored count is fixed at 256 for 8 bits and 0 for 24 and 32, whatever the caller passed.
    d->setPaletteCount(bits == 8 ? 256 : bits == 16 ? paletteCount : 0);
    return d;
}

// Centre 128 and width 256 give lower 1 and upper 256: sample 1 maps to 0, 128 to 127, and 256 or
// more to 255. For width >= 2 the span upper - lower is at least 1. Values below 1 after rounding
// give 0.
uint8_t WindowLevel(int64_t sample, int32_t center, int32_t width)
{
    if (width <= 1) {
        // A width of 0 or 1 (or a negative one) leaves no ramp: a plain threshold at the centre,
        // on the same side as the narrowest ramp (width 2 maps the centre to 0).
        return sample > center ? 255 : 0;
    }
    const int64_t h = int64_t(uint32_t(width) / 2);
    const int64_t lower = int64_t(center) - h + 1;
    const int64_t upper = int64_t(center) + h;
    const float r = float(sample - lower) / float(upper - lower) * 255.0f;
    const double v = double(r) + 0.5;
    if (!(v >= 1.0)) {
        return 0;
    }
    if (v >= 255.0) {
        return 255;
    }
    return uint8_t(int(v));
}

// The table has 65536 entries indexed by the raw 16-bit pattern, so signed sample -1 lands at
// entry 65535. Width <= 1 gives lower = centre and upper = centre + 1, the same threshold as
// WindowLevel, and the loop then does nothing.
void WindowTable16(int32_t center, int32_t width, bool isSigned, uint8_t* table)
{
    // The mapping is 0 up to the lower bound and 255 from the upper bound on, so only the samples
    // strictly between need the arithmetic; the rest is filled by sample ranges.
    const int64_t first = isSigned ? -32768 : 0, last = isSigned ? 32767 : 65535;
    auto fill = [&](int64_t s0, int64_t s1, uint8_t v) {
        s0 = std::max(s0, first);
        s1 = std::min(s1, last);
        if (s0 > s1) {
            return;
        }
        // A range crossing zero is two runs. For example, -32768..100 fills entries 32768..65535
        // and then 0..100.
        if (s0 < 0 && s1 >= 0) {
            // Negative samples sit at the top of the raw range.
            std::memset(table + (s0 + 65536), v, size_t(-s0));
            std::memset(table, v, size_t(s1 + 1));
        } else {
            std::memset(table + uint16_t(s0), v, size_t(s1 - s0 + 1));
        }
    };
    int64_t lower, upper;
    if (width <= 1) {
        lower = int64_t(center);
        upper = lower + 1;
    } else {
        const int64_t h = int64_t(uint32_t(width) / 2);
        lower = int64_t(center) - h + 1;
        upper = int64_t(center) + h;
    }
    fill(first, lower, 0);
    fill(upper, last, 255);
    // Only samples strictly between lower and upper need WindowLevel, clipped to the representable
    // range; lower maps to 0 and upper to 255 there too.
    for (int64_t s = std::max(lower + 1, first); s < std::min(upper, last + 1); ++s) {
        table[uint16_t(s)] = WindowLevel(s, center, width);
    }
}

}  // namespace image_ops

// ---- construction ----

MCImage::MCImage(const MCImage& other) : m_nColorMap(other.m_nColorMap)
{
    // The copy always comes from malloc, even when the source came from the frame arena; on
    // failure the image stays without data, with size 0.
    if (other.m_pData) {
        m_pData = CopyDataSized(other.m_pData, &m_nDataSize);
    }
}

MCImage::MCImage(MCImageData* data) { SetData(data); }

MCImage::MCImage(const void* pixels, uint32_t width, uint32_t height, int bits, bool isSigned,
                 int32_t windowCenter, int32_t windowWidth)
{
    // A null `pixels` asks for zeroed memory; on failure the object is left without data.
    MCImageData* d = image_ops::AllocateBlock(width, height, bits, 0, pixels == nullptr);
    if (!d) {
        return;
    }
    // SetBlankHeader's default window is overwritten by the caller's values, and restored below
    // when both are 0.
    image_ops::SetBlankHeader(d);
    d->setSigned(isSigned ? 1 : 0);
    d->setWindowCenter(windowCenter);
    d->setWindowWidth(windowWidth);
    unsigned char* dst = GetDataBits(d);
    if (pixels) {
        std::memcpy(dst, pixels, d->pixelDataSize());
    }
    const bool noWindow = windowCenter == 0 && windowWidth == 0;
    if (bits == 16) {
        int32_t lo = 0, hi = 0;
        const uint64_t count = uint64_t(width) * height;
        // Samples are read from the block, so an image built without pixels sees zeros. Width or
        // height 0 gives no samples.
        if (range16(dst, count, isSigned, lo, hi)) {
            if (!isSigned) {
                unsignedRangeRule(lo, hi);
            }
        } else if (!isSigned) {
            lo = 0;
            hi = 255;
        }
        // A signed image without pixels keeps 0..0 rather than an inverted range.
        d->setMinimum(lo);
        d->setMaximum(hi);
        if (noWindow) {
            setDefaultWindow16(d);
        }
    } else if (noWindow) {
        d->setWindowCenter(128);
        d->setWindowWidth(256);
    }
    SetData(d);
}

MCImage::MCImage(const uint16_t* pixels16, uint32_t width, uint32_t height, uint32_t paletteCount,
                 const uint8_t* red, const uint8_t* green, const uint8_t* blue)
{
    MCImageData* d = image_ops::AllocateBlock(width, height, 16, paletteCount, pixels16 == nullptr);
    if (!d) {
        return;
    }
    unsigned char* dst = GetDataBits(d);
    if (pixels16) {
        std::memcpy(dst, pixels16, d->pixelDataSize());
    }
    // A null colour array leaves that channel 0 in every entry.
    if (paletteCount > 0) {
        d->setKind(kImagePalette16);
        unsigned char* pal = d->palette();
        for (uint32_t i = 0; i < paletteCount; ++i) {
            pal[4 * i] = red ? red[i] : 0;
            pal[4 * i + 1] = green ? green[i] : 0;
            pal[4 * i + 2] = blue ? blue[i] : 0;
            pal[4 * i + 3] = 0;
        }
        d->setWindowCenter(128);
        d->setWindowWidth(256);
        d->setMinimum(0);
        // A palette image gets range 0..0.
        d->setMaximum(0);
    } else {
        d->setKind(kImageGray16);
        // Starting at 0..255 gives an empty gray image width 256 and centre 128.
        int32_t lo = 0, hi = 255;
        if (range16(dst, uint64_t(width) * height, false, lo, hi)) {
            unsignedRangeRule(lo, hi);
        }
        d->setMinimum(lo);
        d->setMaximum(hi);
        setDefaultWindow16(d);
    }
    SetData(d);
}

MCImage::~MCImage()
{
    // Only images that held a block are counted in ImagesFreed.
    if (!m_pData)
        return;
    FreeImageBlock(m_pData);
    g_imagesFreed.fetch_add(1, std::memory_order_relaxed);
}

uint64_t MCImage::ImagesFreed() { return g_imagesFreed.load(std::memory_order_relaxed); }

void MCImage::SetData(MCImageData* data)
{
    // Passing the current block keeps it and only recomputes the size.
    if (m_pData != data) {
        FreeImageBlock(m_pData);
    }
    m_pData = data;
    // Truncated to 32 bits; blocks from AllocateBlock are limited to that size.
    m_nDataSize = data ? uint32_t(GetDataSize(data)) : 0;
}

// The caller now owns the block and frees it with FreeData or an ImageBlock.
MCImageData* MCImage::DetachData()
{
    MCImageData* d = m_pData;
    m_pData = nullptr;
    m_nDataSize = 0;
    return d;
}

void MCImage::FreeData(MCImageData* data) { FreeImageBlock(data); }

MCImage* MCImage::Create(uint32_t width, uint32_t height, int bits, uint32_t fill)
{
    MCImageData* d = nullptr;
    switch (bits) {
    case 8: d = CreateData8(width, height); break;
    case 16: d = CreateData16(width, height, fill); break;
    case 24: d = CreateData24(width, height); break;
    case 32: d = CreateData32(width, height); break;
    default: return nullptr;
    }
    if (!d) {
        return nullptr;
    }
    // On failure the block is freed here, so the caller has nothing to release.
    MCImage* image = new (std::nothrow) MCImage(d);
    if (!image) {
        FreeImageBlock(d);
    }
    return image;
}

MCImageData* MCImage::CreateData8(uint32_t width, uint32_t height)
{
    MCImageData* d = image_ops::AllocateBlock(width, height, 8, 256, true);
    if (d) {
        image_ops::SetBlankHeader(d);
    }
    return d;
}

MCImageData* MCImage::CreateData16(uint32_t width, uint32_t height, uint32_t fill)
{
    // Only the low 16 bits count: fill 0x12345 writes 0x2345. Fill 0 lets the allocator zero the
    // pixels.
    const uint16_t v = uint16_t(fill & 0xFFFF);
    MCImageData* d = image_ops::AllocateBlock(width, height, 16, 0, v == 0);
    if (!d) {
        return nullptr;
    }
    image_ops::SetBlankHeader(d);
    // Window and range stay 0 here, as SetBlankHeader leaves them for 16 bits.
    if (v != 0) {
        unsigned char* p = GetDataBits(d);
        const uint64_t n = uint64_t(width) * height;
        for (uint64_t i = 0; i < n; ++i) {
            std::memcpy(p + 2 * i, &v, 2);
        }
    }
    return d;
}

MCImageData* MCImage::CreateData24(uint32_t width, uint32_t height)
{
    MCImageData* d = image_ops::AllocateBlock(width, height, 24, 0, true);
    if (d) {
        image_ops::SetBlankHeader(d);
    }
    return d;
}

MCImageData* MCImage::CreateFrameData(uint32_t width, uint32_t height, int bits, bool zeroPixels)
{
    // The only call in this file that passes frame = true; other depths give null.
    MCImageData* d = image_ops::AllocateBlock(width, height, bits, bits == 8 ? 256 : 0, zeroPixels, true);
    if (d) {
        image_ops::SetBlankHeader(d);
    }
    return d;
}

MCImageData* MCImage::CreateData32(uint32_t width, uint32_t height)
{
    MCImageData* d = image_ops::AllocateBlock(width, height, 32, 0, true);
    if (d) {
        image_ops::SetBlankHeader(d);
    }
    return d;
}

// ---- queries ----

unsigned char* MCImage::GetBits() const { return m_pData ? GetDataBits(m_pData) : nullptr; }
uint32_t MCImage::GetWidth() const { return m_pData ? m_pData->width() : 0; }
uint32_t MCImage::GetHeight() const { return m_pData ? m_pData->height() : 0; }
bool MCImage::IsPaletteColor() const { return m_pData && IsPaletteData(m_pData); }

unsigned char* MCImage::GetDataBits(const MCImageData* data)
{
    if (!data) {
        return nullptr;
    }
    // The pixels start after the header and palette, located by PaletteBytes, not by the palette
    // count field.
    return const_cast<unsigned char*>(data->header) + GetPixelOffset(data);
}

size_t MCImage::GetPixelOffset(const MCImageData* data)
{
    return data ? size_t(MCImageData::kHeaderSize + image_ops::PaletteBytes(data)) : 0;
}

uint64_t MCImage::GetDataSize(const MCImageData* data)
{
    if (!data) {
        return 0;
    }
    // Recomputed from width, height and depth rather than read from the pixel data size field.
    const uint64_t pixels = uint64_t(data->width()) * data->height();
    return MCImageData::kHeaderSize + image_ops::PaletteBytes(data) + pixels * (data->bitsPerPixel() / 8);
}

namespace {
bool paletteIsGrayRamp(const MCImageData* data)
{
    // Checks only that R = G = B in all 256 entries, so any gray palette, an inverted one
    // included, counts as gray. Only called on 8-bit data, which always has 1024 palette bytes.
    const unsigned char* p = data->palette();
    for (int i = 0; i < 256; ++i, p += 4) {
        if (p[0] != p[1] || p[1] != p[2]) {
            return false;
        }
    }
    return true;
}
}  // namespace

bool MCImage::IsPaletteData(const MCImageData* data)
{
    if (!data) {
        return false;
    }
    // 8-bit data is judged by its palette contents, not its kind.
    if (data->bitsPerPixel() == 8) {
        return !paletteIsGrayRamp(data);
    }
    return data->kind() == kImageQuantized8 || data->kind() == kImagePalette16;
}

bool MCImage::IsColorData(const MCImageData* data)
{
    if (!data) {
        return false;
    }
    const int bits = data->bitsPerPixel();
    // 24 and 32 bits are always colour, unlike in IsPaletteData.
    if (bits > 16) {
        return true;
    }
    if (bits == 16) {
        return data->kind() == kImageQuantized8 || data->kind() == kImagePalette16;
    }
    return bits == 8 && !paletteIsGrayRamp(data);
}

bool MCImage::HasColorPalette(const MCImageData* data)
{
    return data && data->bitsPerPixel() == 8 && !paletteIsGrayRamp(data);
}

MCImageData* MCImage::CopyData(const MCImageData* data)
{
    uint32_t size = 0;
    return CopyDataSized(data, &size);
}

MCImageData* MCImage::CopyDataSized(const MCImageData* data, uint32_t* size)
{
    if (size) {
        *size = 0;
    }
    if (!data) {
        return nullptr;
    }
    const uint64_t n = GetDataSize(data);
    if (n > std::numeric_limits<uint32_t>::max()) {
        return nullptr;
    }
    // Always from malloc; the whole block (header, palette, pixels) is copied as one range of
    // GetDataSize bytes.
    void* mem = AllocImageBlockMemory(size_t(n), false);
    if (!mem) {
        return nullptr;
    }
    std::memcpy(mem, data, size_t(n));
    if (size) {
        *size = uint32_t(n);
    }
    return static_cast<MCImageData*>(mem);
}

void MCImage::RecalcMinMax(MCImageData* data)
{
    if (!data) {
        return;
    }
    int32_t lo = 0, hi = 0;
    // Only 16-bit gray data is scanned; for other data lo and hi stay 0 and SetSampleRange sets
    // 0..255.
    if (data->bitsPerPixel() == 16 && data->paletteCount() == 0 &&
        !range16(GetDataBits(data), uint64_t(data->width()) * data->height(), data->isSigned() != 0, lo,
                 hi)) {
        // No samples: the same ranges as a new image without pixels.
        data->setMinimum(0);
        // An empty block gets the same range as a new image without pixels: 0..0 when signed,
        // 0..255 when unsigned.
        data->setMaximum(data->isSigned() ? 0 : 255);
        return;
    }
    SetSampleRange(data, lo, hi);
}

bool MCImage::GetSampleRange(const MCImageData* data, int32_t& lo, int32_t& hi)
{
    if (!data || data->bitsPerPixel() != 16 || data->paletteCount() != 0) {
        return false;
    }
    return range16(GetDataBits(data), uint64_t(data->width()) * data->height(), data->isSigned() != 0, lo,
                   hi);
}

void MCImage::SetSampleRange(MCImageData* data, int32_t lo, int32_t hi)
{
    if (!data) {
        return;
    }
    // Any data other than 16-bit gray, a 16-bit palette image included, gets 0..255.
    if (data->bitsPerPixel() != 16 || data->paletteCount() != 0) {
        data->setMinimum(0);
        data->setMaximum(255);
        return;
    }
    if (!data->isSigned()) {
        unsignedRangeRule(lo, hi);
    }
    data->setMinimum(lo);
    data->setMaximum(hi);
}

double CubicBSplineWeight(double t)
{
    // Truncated cubes: t = 0 gives 2/3, t = 1 or -1 gives 1/6, and t = -2 gives 0.
    auto cube = [](double u) { return u > 0.0 ? u * u * u : 0.0; };
    return (cube(t + 2.0) - 4.0 * cube(t + 1.0) + 6.0 * cube(t) - 4.0 * cube(t - 1.0)) / 6.0;
}
