#include "volume/curve_bitmap.h"

#include "imaging/color_maps.h"
#include "imaging/image_buffer.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

CurveWindow GetCurveWindow(int32_t centre, int32_t width, int32_t minimum, int32_t maximum)
{
    const int64_t half = int64_t(width) / 2;
    const int64_t a = int64_t(centre) - half + 1, b = int64_t(centre) + half;
    CurveWindow w;
    w.lower = std::min({a, b, int64_t(maximum) - 1});
    w.upper = std::max(a, b);
    if (w.upper == w.lower)
        ++w.upper;
    w.upper = std::max(w.upper, int64_t(minimum) + 1);
    if (w.lower == 0 && w.upper == 0) {
        w.lower = minimum;
        w.upper = maximum;
    }
    return w;
}

uint8_t CurveLevel(const CurveWindow& window, int64_t value)
{
    if (window.upper == window.lower)
        return uint8_t(std::clamp<int64_t>(value, 0, 255));
    const float q = float(value - window.lower) / float(window.upper - window.lower);
    const double l = double(q) * 255.0 + 0.5;
    // Truncated toward zero, then clamped: anything below 1 is level 0.
    if (!(l >= 1.0))
        return 0;
    if (l >= 255.0)
        return 255;
    return uint8_t(int(l));
}

namespace {

constexpr QRgb kOpaque = 0xFF000000u;

QRgb rgbOf(uint8_t r, uint8_t g, uint8_t b) { return kOpaque | (QRgb(r) << 16) | (QRgb(g) << 8) | b; }

const ColorMap& mapOf(const MCImage* image)
{
    const ColorMap* map = FindColorMap(image->GetColorMap());
    return map ? *map : ColorMapTable[7];
}

QRgb mapColour(const ColorMap& map, uint8_t level)
{
    return rgbOf(map[4u * level], map[4u * level + 1], map[4u * level + 2]);
}

void levelTable(const CurveWindow& w, bool invert, uint8_t* table)
{
    for (int v = 0; v < 256; ++v) {
        const uint8_t l = CurveLevel(w, v);
        table[v] = invert ? uint8_t(255 - l) : l;
    }
}

QRgb paletteColour(const unsigned char* entry, const uint8_t* table)
{
    return rgbOf(table[entry[0]], table[entry[1]], table[entry[2]]);
}

// Row y of the picture, counted from the bottom when the picture is drawn upside down: the mirror
// is made while the rows are written, with no second pass.
QRgb* rowOf(QImage& out, uint32_t y, bool flip)
{
    return reinterpret_cast<QRgb*>(out.scanLine(flip ? out.height() - 1 - int(y) : int(y)));
}

uint16_t load16(const unsigned char* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

void fill8(const MCImage* image, const CurveWindow& w, bool flip, QImage& out)
{
    const MCImageData* d = image->GetData();
    const uint32_t width = d->width(), height = d->height();
    const unsigned char* src = MCImage::GetDataBits(d);
    QRgb colours[256];
    uint8_t table[256];
    levelTable(w, false, table);
    if (image->IsPaletteColor()) {
        const unsigned char* pal = d->palette();
        for (int i = 0; i < 256; ++i)
            colours[i] = paletteColour(pal + 4 * i, table);
    } else {
        const ColorMap& map = mapOf(image);
        for (int i = 0; i < 256; ++i)
            colours[i] = mapColour(map, table[i]);
    }
    for (uint32_t y = 0; y < height; ++y) {
        const unsigned char* s = src + uint64_t(y) * width;
        QRgb* t = rowOf(out, y, flip);
        for (uint32_t x = 0; x < width; ++x)
            t[x] = colours[s[x]];
    }
}

void fill16Palette(const MCImage* image, const CurveWindow& w, bool flip, QImage& out)
{
    const MCImageData* d = image->GetData();
    const uint32_t width = d->width(), height = d->height();
    const unsigned char* src = MCImage::GetDataBits(d);
    uint8_t table[256];
    levelTable(w, false, table);
    // A value at or past the palette's end takes its last entry; no palette at all draws black.
    const uint32_t count = d->paletteCount();
    const unsigned char* pal = d->palette();
    for (uint32_t y = 0; y < height; ++y) {
        const unsigned char* s = src + uint64_t(y) * width * 2;
        QRgb* t = rowOf(out, y, flip);
        for (uint32_t x = 0; x < width; ++x) {
            if (count == 0) {
                t[x] = rgbOf(0, 0, 0);
                continue;
            }
            const uint32_t v = std::min<uint32_t>(load16(s + 2 * size_t(x)), count - 1);
            t[x] = paletteColour(pal + 4 * size_t(v), table);
        }
    }
}

template <class Sample>
void fill16GrayRows(const MCImageData* d, const QRgb* colours, int64_t lo, int64_t hi, bool flip, QImage& out)
{
    const uint32_t width = d->width(), height = d->height();
    const unsigned char* src = MCImage::GetDataBits(d);
    for (uint32_t y = 0; y < height; ++y) {
        const unsigned char* s = src + uint64_t(y) * width * 2;
        QRgb* t = rowOf(out, y, flip);
        for (uint32_t x = 0; x < width; ++x) {
            const int64_t v = Sample(load16(s + 2 * size_t(x)));
            t[x] = colours[std::clamp(v, lo, hi) - lo];
        }
    }
}

bool fill16Gray(const MCImage* image, const CurveWindow& w, bool invert, bool flip, QImage& out)
{
    const MCImageData* d = image->GetData();
    const bool isSigned = d->isSigned() != 0;
    const int64_t m0 = d->minimum();
    // A minimum above the maximum leaves a range of one value.
    const int64_t m1 = std::max<int64_t>(d->maximum(), m0);
    // The table over min..max, cut to what a 16-bit sample can reach (at most 65536 entries); a
    // sample outside the range takes the level of the range's nearer end.
    const int64_t first = isSigned ? INT16_MIN : 0, last = isSigned ? INT16_MAX : UINT16_MAX;
    const int64_t lo = std::clamp(m0, first, last), hi = std::clamp(m1, first, last);
    const uint64_t entries = uint64_t(hi - lo) + 1;
    std::unique_ptr<QRgb[]> colours(new (std::nothrow) QRgb[entries]);
    if (!colours)
        return false;
    const ColorMap& map = mapOf(image);
    for (int64_t v = lo; v <= hi; ++v) {
        const uint8_t l = CurveLevel(w, std::clamp(v, m0, m1));
        colours[uint64_t(v - lo)] = mapColour(map, invert ? uint8_t(255 - l) : l);
    }
    if (isSigned)
        fill16GrayRows<int16_t>(d, colours.get(), lo, hi, flip, out);
    else
        fill16GrayRows<uint16_t>(d, colours.get(), lo, hi, flip, out);
    return true;
}

void fillRgb(const MCImage* image, const CurveWindow& w, bool invert, bool flip, QImage& out)
{
    const MCImageData* d = image->GetData();
    const uint32_t width = d->width(), height = d->height();
    const unsigned char* src = MCImage::GetDataBits(d);
    const size_t step = d->bitsPerPixel() / 8;
    uint8_t table[256];
    levelTable(w, invert, table);
    for (uint32_t y = 0; y < height; ++y) {
        const unsigned char* s = src + uint64_t(y) * width * step;
        QRgb* t = rowOf(out, y, flip);
        for (uint32_t x = 0; x < width; ++x, s += step)
            t[x] = rgbOf(table[s[0]], table[s[1]], table[s[2]]);
    }
}

}  // namespace

std::unique_ptr<QImage> CreateCurveBitmap(const MCImage* image, bool invert, bool upsideDown)
{
    if (!image || !image->GetData())
        return nullptr;
    const MCImageData* d = image->GetData();
    const uint32_t width = d->width(), height = d->height();
    const int bits = d->bitsPerPixel();
    if (width == 0 || height == 0 || width > uint32_t(INT_MAX) || height > uint32_t(INT_MAX))
        return nullptr;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return nullptr;
    // The block must hold every pixel its header promises.
    const uint64_t need =
        uint64_t(MCImage::GetPixelOffset(d)) + uint64_t(width) * height * uint64_t(bits / 8);
    if (image->GetDataSizeBytes() < need)
        return nullptr;
    try {
        auto out = std::make_unique<QImage>(int(width), int(height), QImage::Format_RGB32);
        if (out->isNull())
            return nullptr;
        const CurveWindow w = GetCurveWindow(d->windowCenter(), d->windowWidth(), d->minimum(), d->maximum());
        switch (bits) {
        case 8: fill8(image, w, upsideDown, *out); break;
        case 16:
            if (image->IsPaletteColor())
                fill16Palette(image, w, upsideDown, *out);
            else if (!fill16Gray(image, w, invert, upsideDown, *out))
                return nullptr;
            break;
        default: fillRgb(image, w, invert, upsideDown, *out); break;
        }
        return out;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
