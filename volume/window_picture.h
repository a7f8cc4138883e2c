#pragma once
// One painter for the pictures the panes show: an image through a window into a 32-bit RGB QImage.
// The frame picture and the curve picture differ only in their window rule and a few choices, which
// the caller passes in; the level function is a template argument so the tables are built inline.

#include "imaging/color_maps.h"
#include "imaging/image_buffer.h"

#include <QImage>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

namespace window_picture {

struct Rules {
    const ColorMap* map = nullptr;  // gray data through this map
    bool invert = false;            // 16-bit gray and colour data
    bool invertGray8 = false;       // 8-bit gray data
    bool flip = false;              // rows written bottom up: the picture mirrored, the image untouched
    std::optional<int> padding;     // a 16-bit gray value drawn at level 0 where it lies in the range
};

constexpr QRgb kOpaque = 0xFF000000u;

inline QRgb rgbOf(uint8_t r, uint8_t g, uint8_t b) { return kOpaque | (QRgb(r) << 16) | (QRgb(g) << 8) | b; }

inline QRgb mapColour(const ColorMap& map, uint8_t level)
{
    return rgbOf(map[4u * level], map[4u * level + 1], map[4u * level + 2]);
}

// Palette entry (R, G, B, 0) with each channel through the level table.
inline QRgb paletteColour(const unsigned char* entry, const uint8_t* table)
{
    return rgbOf(table[entry[0]], table[entry[1]], table[entry[2]]);
}

inline QRgb* rowOf(QImage& out, uint32_t y, bool flip)
{
    return reinterpret_cast<QRgb*>(out.scanLine(flip ? out.height() - 1 - int(y) : int(y)));
}

inline uint16_t load16(const unsigned char* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

template <class Level>
void levelTable(const Level& level, bool invert, uint8_t* table)
{
    for (int v = 0; v < 256; ++v) {
        const uint8_t l = level(v);
        table[v] = invert ? uint8_t(255 - l) : l;
    }
}

// Each fill writes columns x0 up to x1 of every row.
template <class Level>
void fill8(const MCImage* image, const Level& level, const Rules& r, QImage& out, uint32_t x0, uint32_t x1)
{
    const MCImageData* d = image->GetData();
    const uint32_t width = d->width(), height = d->height();
    const unsigned char* src = MCImage::GetDataBits(d);
    QRgb colours[256];
    uint8_t table[256];
    if (image->IsPaletteColor()) {
        levelTable(level, false, table);
        const unsigned char* pal = d->palette();
        for (int i = 0; i < 256; ++i)
            colours[i] = paletteColour(pal + 4 * i, table);
    } else {
        levelTable(level, r.invertGray8, table);
        for (int i = 0; i < 256; ++i)
            colours[i] = mapColour(*r.map, table[i]);
    }
    for (uint32_t y = 0; y < height; ++y) {
        const unsigned char* s = src + uint64_t(y) * width;
        QRgb* t = rowOf(out, y, r.flip);
        for (uint32_t x = x0; x < x1; ++x)
            t[x] = colours[s[x]];
    }
}

template <class Level>
void fill16Palette(const MCImage* image, const Level& level, const Rules& r, QImage& out, uint32_t x0,
                   uint32_t x1)
{
    const MCImageData* d = image->GetData();
    const uint32_t width = d->width(), height = d->height();
    const unsigned char* src = MCImage::GetDataBits(d);
    uint8_t table[256];
    levelTable(level, false, table);
    // An index at or past the palette's end takes its last entry; no palette at all draws black.
    const uint32_t count = d->paletteCount();
    const unsigned char* pal = d->palette();
    const QRgb black = rgbOf(0, 0, 0);
    for (uint32_t y = 0; y < height; ++y) {
        const unsigned char* s = src + uint64_t(y) * width * 2;
        QRgb* t = rowOf(out, y, r.flip);
        for (uint32_t x = x0; x < x1; ++x) {
            if (count == 0) {
                t[x] = black;
                continue;
            }
            const uint32_t v = std::min<uint32_t>(load16(s + 2 * size_t(x)), count - 1);
            t[x] = paletteColour(pal + 4 * size_t(v), table);
        }
    }
}

template <class Sample>
void fill16GrayRows(const MCImageData* d, const QRgb* colours, int64_t lo, int64_t hi, bool flip, QImage& out,
                    uint32_t x0, uint32_t x1)
{
    const uint32_t width = d->width(), height = d->height();
    const unsigned char* src = MCImage::GetDataBits(d);
    for (uint32_t y = 0; y < height; ++y) {
        const unsigned char* s = src + uint64_t(y) * width * 2;
        QRgb* t = rowOf(out, y, flip);
        for (uint32_t x = x0; x < x1; ++x) {
            const int64_t v = Sample(load16(s + 2 * size_t(x)));
            t[x] = colours[std::clamp(v, lo, hi) - lo];
        }
    }
}

template <class Level>
bool fill16Gray(const MCImage* image, const Level& level, const Rules& r, QImage& out, uint32_t x0,
                uint32_t x1)
{
    const MCImageData* d = image->GetData();
    const bool isSigned = d->isSigned() != 0;
    const int64_t m0 = d->minimum();
    // A minimum above the maximum leaves a range of one value.
    const int64_t m1 = std::max<int64_t>(d->maximum(), m0);
    // The table spans the range as far as a sample can reach it (at most 65536 entries); the entry
    // of a value v holds the level of v clamped to the range, as a pixel outside it shows.
    const int64_t first = isSigned ? INT16_MIN : 0, last = isSigned ? INT16_MAX : UINT16_MAX;
    const int64_t lo = std::clamp(m0, first, last), hi = std::clamp(m1, first, last);
    const uint64_t entries = uint64_t(hi - lo) + 1;
    std::unique_ptr<QRgb[]> colours(new (std::nothrow) QRgb[entries]);
    if (!colours)
        return false;
    for (int64_t v = lo; v <= hi; ++v) {
        const uint8_t l = level(std::clamp(v, m0, m1));
        colours[uint64_t(v - lo)] = mapColour(*r.map, r.invert ? uint8_t(255 - l) : l);
    }
    if (r.padding && *r.padding >= lo && *r.padding <= hi)
        colours[uint64_t(*r.padding - lo)] = mapColour(*r.map, 0);
    if (isSigned)
        fill16GrayRows<int16_t>(d, colours.get(), lo, hi, r.flip, out, x0, x1);
    else
        fill16GrayRows<uint16_t>(d, colours.get(), lo, hi, r.flip, out, x0, x1);
    return true;
}

template <class Level>
void fillRgb(const MCImage* image, const Level& level, const Rules& r, QImage& out, uint32_t x0, uint32_t x1)
{
    const MCImageData* d = image->GetData();
    const uint32_t width = d->width(), height = d->height();
    const unsigned char* src = MCImage::GetDataBits(d);
    const size_t step = d->bitsPerPixel() / 8;
    uint8_t table[256];
    levelTable(level, r.invert, table);
    for (uint32_t y = 0; y < height; ++y) {
        const unsigned char* s = src + (uint64_t(y) * width + x0) * step;
        QRgb* t = rowOf(out, y, r.flip);
        for (uint32_t x = x0; x < x1; ++x, s += step)
            t[x] = rgbOf(table[s[0]], table[s[1]], table[s[2]]);
    }
}

// True when the image has a size and depth a picture can be made of.
inline bool Paintable(const MCImage* image)
{
    if (!image || !image->GetData())
        return false;
    const MCImageData* d = image->GetData();
    const uint32_t width = d->width(), height = d->height();
    const int bits = d->bitsPerPixel();
    if (width == 0 || height == 0 || width > uint32_t(INT_MAX) || height > uint32_t(INT_MAX))
        return false;
    return bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Columns x0 up to the image's width of its picture, drawn into `out`, which has at least the
// image's height and width (rows beyond the width are left as they are). False when memory runs
// out. `level` maps a sample value (already clamped into the image's range for 16-bit gray data) to
// an output level.
template <class Level>
bool PaintColumns(const MCImage* image, const Level& level, const Rules& r, QImage& out, uint32_t x0)
{
    const MCImageData* d = image->GetData();
    const uint32_t x1 = d->width();
    if (x0 >= x1)
        return true;
    switch (d->bitsPerPixel()) {
    case 8: fill8(image, level, r, out, x0, x1); return true;
    case 16:
        if (image->IsPaletteColor()) {
            fill16Palette(image, level, r, out, x0, x1);
            return true;
        }
        return fill16Gray(image, level, r, out, x0, x1);
    default: fillRgb(image, level, r, out, x0, x1); return true;
    }
}

// The picture of a paintable image, null when memory runs out.
template <class Level>
std::unique_ptr<QImage> Paint(const MCImage* image, const Level& level, const Rules& r)
{
    const MCImageData* d = image->GetData();
    try {
        auto out = std::make_unique<QImage>(int(d->width()), int(d->height()), QImage::Format_RGB32);
        if (out->isNull() || !PaintColumns(image, level, r, *out, 0))
            return nullptr;
        return out;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace window_picture
