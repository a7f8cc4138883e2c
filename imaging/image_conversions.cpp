/*
 * Converts image blocks between depths (8-bit palette or gray, 16-bit gray or palette, 24-bit and
 * 32-bit colour), resamples them by nearest, bilinear or bicubic filtering, changes their canvas
 * size and pastes one block into another. The MCImage static functions take a source block and
 * return a newly made block or null; they write only to the new block. The anonymous-namespace
 * helpers do the pixel work, with resampleTarget shaping each output like its source. Calls into
 * helpers that build std::vector tables go through orNull, so a failed allocation becomes null
 * instead of an exception. The object methods at the end run a static function on m_pData and hand
 * the result to SetData.
 */
#include "imaging/image_conversions.h"

#include "imaging/color_maps.h"
#include "imaging/image_block.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace {

using image_ops::NewBlankBlock;

// Reads a 16-bit sample through memcpy, so the byte pair need not be aligned; the value is in host
// byte order, and store16 writes it back the same way.
inline uint16_t load16(const unsigned char* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline void store16(unsigned char* p, uint16_t v) { std::memcpy(p, &v, 2); }

// Widened before multiplying so large sizes don't wrap 32 bits: 70000 × 70000 gives 4.9e9 instead
// of a wrapped value.
inline uint64_t pixelCount(const MCImageData* d) { return uint64_t(d->width()) * d->height(); }

// Runs f, answering null when memory for its scratch tables runs out (nothing may throw out of here).
template <class F>
MCImageData* orNull(F f)
{
    try {
        return f();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// A 64 KiB table on the heap (no exception may leave the image functions).
std::unique_ptr<uint8_t[]> newTable16()
{
    // One byte for each possible 16-bit sample value, so a conversion becomes one lookup per
    // pixel; nothrow new gives null on failure, which every caller checks.
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[65536]);
}

// The target of a resampling or a canvas change: same depth, the source's kind, palette count and
// window; 8-bit targets copy the 256 palette entries, 16-bit ones the signed and monochrome-1 flags.
// A 16-bit palette source hands its whole header and palette over.
MCImageData* resampleTarget(const MCImageData* src, uint32_t width, uint32_t height, bool zeroPixels)
{
    const int bits = src->bitsPerPixel();
    if (bits == 16 && src->paletteCount() > 0) {
        MCImageData* d = image_ops::AllocateBlock(width, height, 16, src->paletteCount(), zeroPixels);
        if (!d) {
            return nullptr;
        }
        // Everything before the pixels is copied from the source, then the size fields are
        // overwritten; a 100 × 50 target gets a pixel data size of 100 * 50 * 2 = 10000 bytes.
        std::memcpy(d, src, MCImage::GetPixelOffset(src));
        d->setWidth(width);
        d->setHeight(height);
        d->setPixelDataSize(uint32_t(uint64_t(width) * height * 2));
        return d;
    }
    // Other depths start from a block with palette count 0, and the fields read from the source
    // are then copied onto it one by one.
    MCImageData* d = NewBlankBlock(width, height, bits, 0, zeroPixels);
    if (!d) {
        return nullptr;
    }
    d->setKind(src->kind());
    d->setPaletteCount(src->paletteCount());
    d->setWindowCenter(src->windowCenter());
    d->setWindowWidth(src->windowWidth());
    if (bits == 16) {
        d->setSigned(src->isSigned());
        d->setMonochrome1(src->monochrome1());
    } else if (bits == 8) {
        // 1024 bytes is 256 entries of four bytes each.
        std::memcpy(d->palette(), src->palette(), 1024);
    }
    return d;
}

// Width and height are checked positive as ints here, so the uint32_t casts in the resizers cannot
// turn a negative request into a huge one, and from - 1 in the index builders cannot wrap.
bool validTarget(const MCImageData* data, int width, int height)
{
    // A target of no pixels, or a source of no pixels to sample from, is refused.
    return data && width > 0 && height > 0 && data->width() > 0 && data->height() > 0;
}

// ---- nearest neighbour ----

template <int N>
void nearestCopy(const unsigned char* src, uint32_t sw, unsigned char* dst, uint32_t dw, uint32_t dh,
                 const uint32_t* rows, const uint32_t* cols)
{
    // rows and cols hold the source index for each target row and column, so the inner loop is a
    // plain N-byte copy per pixel that serves every depth.
    for (uint32_t i = 0; i < dh; ++i) {
        const unsigned char* srow = src + uint64_t(rows[i]) * sw * N;
        unsigned char* drow = dst + uint64_t(i) * dw * N;
        for (uint32_t j = 0; j < dw; ++j) {
            std::memcpy(drow + uint64_t(j) * N, srow + uint64_t(cols[j]) * N, N);
        }
    }
}

// Maps each target index j to the source index nearest j * from / to, rounding by adding 0.5 and
// clamping to the last index. From 4 to 3 the scale is 1.333: j = 0 gives 0.5 → 0, j = 1 gives
// 1.83 → 1, j = 2 gives 3.17, clamped to 3.
std::vector<uint32_t> nearestIndex(uint32_t from, uint32_t to)
{
    std::vector<uint32_t> idx(to);
    const double scale = double(from) / double(to);
    for (uint32_t j = 0; j < to; ++j) {
        const double s = j * scale + 0.5;
        idx[j] = s >= double(from - 1) ? from - 1 : uint32_t(s);
    }
    return idx;
}

MCImageData* resizeNearest(const MCImageData* data, int width, int height)
{
    const uint32_t w = data->width(), h = data->height(), W = uint32_t(width), H = uint32_t(height);
    const int bits = data->bitsPerPixel();
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        return nullptr;
    }
    // Not zeroed, because nearestCopy writes every target pixel.
    MCImageData* d = resampleTarget(data, W, H, false);
    if (!d) {
        return nullptr;
    }
    ImageBlock guard{d};
    const std::vector<uint32_t> rows = nearestIndex(h, H), cols = nearestIndex(w, W);
    const unsigned char* s = MCImage::GetDataBits(data);
    unsigned char* t = MCImage::GetDataBits(d);
    switch (bits) {
    case 8: nearestCopy<1>(s, w, t, W, H, rows.data(), cols.data()); break;
    case 16: nearestCopy<2>(s, w, t, W, H, rows.data(), cols.data()); break;
    case 24: nearestCopy<3>(s, w, t, W, H, rows.data(), cols.data()); break;
    default: nearestCopy<4>(s, w, t, W, H, rows.data(), cols.data()); break;
    }
    // The target holds a resampled subset of the source's values, so its range is recomputed
    // rather than carried over.
    MCImage::RecalcMinMax(d);
    return guard.release();
}

// ---- bilinear and bicubic on 16, 24 and 32 bits ----

struct Tap {
    // i0 and i1 are the two source neighbours of one target position, and f is the fraction of the
    // way from i0 to i1.
    uint32_t i0, i1;
    double f;
};

// Position x = j * from / to has no half-pixel offset, and i1 is clamped so the last source index
// pairs with itself. From 3 to 2, j = 1 gives x = 1.5, i0 = 1, i1 = 2, f = 0.5.
std::vector<Tap> linearTaps(uint32_t from, uint32_t to)
{
    std::vector<Tap> taps(to);
    const double scale = double(from) / double(to);
    for (uint32_t j = 0; j < to; ++j) {
        const double x = j * scale;
        uint32_t x0 = uint32_t(x);
        if (x0 > from - 1) {
            x0 = from - 1;
        }
        taps[j] = {x0, std::min(x0 + 1, from - 1), x - x0};
    }
    return taps;
}

// read(row, col, channel) and write(row, col, channel, value) hide the pixel layout, so one loop
// serves any depth and channel count. Each sample is truncated toward zero, then clamped to [lo,
// hi].
template <class Read, class Write>
void bilinearPlane(uint32_t w, uint32_t h, uint32_t W, uint32_t H, int channels, double lo, double hi,
                   Read read, Write write)
{
    const std::vector<Tap> ty = linearTaps(h, H), tx = linearTaps(w, W);
    for (uint32_t i = 0; i < H; ++i) {
        const Tap& r = ty[i];
        const double fy = r.f;
        for (uint32_t j = 0; j < W; ++j) {
            const Tap& c = tx[j];
            const double fx = c.f;
            // The four weights sum to 1; with fx = 0.25 and fy = 0.5 they are 0.375, 0.125, 0.375
            // and 0.125.
            const double w00 = (1 - fy) * (1 - fx), w01 = (1 - fy) * fx, w10 = fy * (1 - fx), w11 = fy * fx;
            for (int ch = 0; ch < channels; ++ch) {
                double v = w00 * read(r.i0, c.i0, ch) + w01 * read(r.i0, c.i1, ch) +
                           w10 * read(r.i1, c.i0, ch) + w11 * read(r.i1, c.i1, ch);
                v = std::trunc(v);
                if (v < lo)
                    v = lo;
                if (v > hi)
                    v = hi;
                write(i, j, ch, v);
            }
        }
    }
}

// Each target index maps to pos = index * from / to, and its four taps are the source indices base
// - 1 to base + 2, where base is pos truncated. Unlike bilinearPlane, the sum is clamped before it
// is truncated.
template <class Read, class Write>
void bicubicPlane(uint32_t w, uint32_t h, uint32_t W, uint32_t H, int channels, double lo, double hi,
                  Read read, Write write)
{
    const double sy = double(h) / H, sx = double(w) / W;
    struct Cubic {
        int64_t base;
        double wt[4];
    };
    auto make = [](double pos, uint32_t n, bool rowAxis) {
        Cubic c{};
        const int64_t p0 = int64_t(pos);
        // f is the fraction past p0; row weights are taken at f - k and column weights at k - f.
        const double f = pos - double(p0);
        c.base = p0;
        for (int k = -1; k <= 2; ++k) {
            const int64_t p = p0 + k;
            // Taps outside the source are dropped, their weight not handed to the others.
            c.wt[k + 1] = (p < 0 || p >= int64_t(n)) ? 0.0
                          : rowAxis                  ? CubicBSplineWeight(f - k)
                                                     : CubicBSplineWeight(k - f);
        }
        return c;
    };
    std::vector<Cubic> cy(H), cx(W);
    for (uint32_t i = 0; i < H; ++i)
        cy[i] = make(i * sy, h, true);
    for (uint32_t j = 0; j < W; ++j)
        cx[j] = make(j * sx, w, false);
    for (uint32_t i = 0; i < H; ++i) {
        const Cubic& r = cy[i];
        for (uint32_t j = 0; j < W; ++j) {
            const Cubic& c = cx[j];
            for (int ch = 0; ch < channels; ++ch) {
                double v = 0;
                for (int k = 0; k < 4; ++k) {
                    // Skipping zero weights means read never sees an index outside the source,
                    // since those taps were given exactly 0.0; the uint32_t cast of base - 1 at
                    // the top or left edge is then never used.
                    if (r.wt[k] == 0.0)
                        continue;
                    const uint32_t y = uint32_t(r.base + k - 1);
                    for (int m = 0; m < 4; ++m) {
                        if (c.wt[m] == 0.0)
                            continue;
                        v += r.wt[k] * c.wt[m] * read(y, uint32_t(c.base + m - 1), ch);
                    }
                }
                if (v < lo)
                    v = lo;
                if (v > hi)
                    v = hi;
                write(i, j, ch, std::trunc(v));
            }
        }
    }
}

// The 16-bit bilinear case on its own: row pointers and per-column weights, the same arithmetic.
template <bool Signed>
void bilinear16(const unsigned char* src, uint32_t w, uint32_t h, unsigned char* dst, uint32_t W, uint32_t H,
                double lo, double hi)
{
    const std::vector<Tap> ty = linearTaps(h, H), tx = linearTaps(w, W);
    // 1 - fx is precomputed per column because it repeats on every row.
    std::vector<double> fx(W), omfx(W);
    for (uint32_t j = 0; j < W; ++j) {
        fx[j] = tx[j].f;
        omfx[j] = 1 - tx[j].f;
    }
    auto sample = [](const unsigned char* row, uint32_t x) {
        const uint16_t v = load16(row + 2 * uint64_t(x));
        return Signed ? double(int16_t(v)) : double(v);
    };
    for (uint32_t i = 0; i < H; ++i) {
        const unsigned char* r0 = src + 2 * uint64_t(ty[i].i0) * w;
        const unsigned char* r1 = src + 2 * uint64_t(ty[i].i1) * w;
        const double fy = ty[i].f, omfy = 1 - fy;
        unsigned char* out = dst + 2 * uint64_t(i) * W;
        for (uint32_t j = 0; j < W; ++j) {
            const Tap& c = tx[j];
            const double w00 = omfy * omfx[j], w01 = omfy * fx[j], w10 = fy * omfx[j], w11 = fy * fx[j];
            double v = w00 * sample(r0, c.i0) + w01 * sample(r0, c.i1) + w10 * sample(r1, c.i0) +
                       w11 * sample(r1, c.i1);
            v = std::trunc(v);
            if (v < lo)
                v = lo;
            if (v > hi)
                v = hi;
            // The int32_t step keeps a negative value as its 16-bit pattern: -5 becomes 65531,
            // which load16 read as int16_t turns back into -5.
            store16(out + 2 * uint64_t(j), uint16_t(int32_t(v)));
        }
    }
}

enum class Filter { Bilinear, Bicubic };

MCImageData* resizeSmooth(const MCImageData* data, int width, int height, Filter filter)
{
    const int bits = data->bitsPerPixel();
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        return nullptr;
    }
    // Palette data goes to nearest neighbour, so no blend of two indices is ever stored.
    if (MCImage::IsPaletteData(data)) {
        return resizeNearest(data, width, height);
    }
    if (bits == 8) {
        // Gray levels through their palette, resampled as colour, then back to gray.
        ImageBlock rgb{MCImage::Convert8To24(data)};
        if (!rgb.get()) {
            return nullptr;
        }
        // The recursive call resamples the 24-bit copy, which takes the multi-channel path below.
        ImageBlock big{resizeSmooth(rgb.get(), width, height, filter)};
        if (!big.get()) {
            return nullptr;
        }
        MCImageData* gray = MCImage::ConvertToGray8(big.get());
        if (gray) {
            // ConvertToGray8 builds a fresh block from the 24-bit one, so signedness and window
            // are set again from the source.
            gray->setSigned(0);
            gray->setWindowCenter(data->windowCenter());
            gray->setWindowWidth(data->windowWidth());
        }
        return gray;
    }
    const uint32_t w = data->width(), h = data->height(), W = uint32_t(width), H = uint32_t(height);
    // Not zeroed, because both filters write every target pixel.
    MCImageData* d = resampleTarget(data, W, H, false);
    if (!d) {
        return nullptr;
    }
    ImageBlock guard{d};
    const unsigned char* s = MCImage::GetDataBits(data);
    unsigned char* t = MCImage::GetDataBits(d);
    // The clamp starts at the source's own range, so bicubic overshoot cannot leave it; each
    // branch then narrows it to what its sample type can hold.
    double lo = data->minimum(), hi = data->maximum();
    // run chooses the filter for the generic read and write callbacks; the 16-bit bilinear case
    // bypasses it through bilinear16.
    auto run = [&](int channels, auto read, auto write) {
        if (filter == Filter::Bilinear) {
            bilinearPlane(w, h, W, H, channels, lo, hi, read, write);
        } else {
            bicubicPlane(w, h, W, H, channels, lo, hi, read, write);
        }
    };
    if (bits == 16) {
        const bool isSigned = data->isSigned() != 0;
        // Within the source's range and what a stored sample can hold.
        lo = std::max(lo, isSigned ? -32768.0 : 0.0);
        hi = std::min(hi, isSigned ? 32767.0 : 65535.0);
        // Used only by the 16-bit bicubic paths; it applies the same int32_t-then-uint16_t cast as
        // bilinear16, which keeps signed patterns.
        auto write = [t, W](uint32_t i, uint32_t j, int, double v) {
            store16(t + 2 * (uint64_t(i) * W + j), uint16_t(int32_t(v)));
        };
        if (filter == Filter::Bilinear) {
            if (isSigned) {
                bilinear16<true>(s, w, h, t, W, H, lo, hi);
            } else {
                bilinear16<false>(s, w, h, t, W, H, lo, hi);
            }
        } else if (isSigned) {
            run(
                1,
                [s, w](uint32_t y, uint32_t x, int) {
                    return double(int16_t(load16(s + 2 * (uint64_t(y) * w + x))));
                },
                write);
        } else {
            run(
                1,
                [s, w](uint32_t y, uint32_t x, int) { return double(load16(s + 2 * (uint64_t(y) * w + x))); },
                write);
        }
        MCImage::RecalcMinMax(d);
    } else {
        // n is 3 or 4 bytes per pixel, and every byte, a fourth included, is filtered as its own
        // channel.
        const int n = bits / 8;
        lo = std::max(lo, 0.0);
        hi = std::min(hi, 255.0);
        run(
            n,
            [s, w, n](uint32_t y, uint32_t x, int ch) { return double(s[(uint64_t(y) * w + x) * n + ch]); },
            [t, W, n](uint32_t i, uint32_t j, int ch, double v) {
                t[(uint64_t(i) * W + j) * n + ch] = uint8_t(v);
            });
        // The colour target's range is set to the full byte range rather than recomputed.
        d->setMinimum(0);
        d->setMaximum(255);
    }
    return guard.release();
}

// ---- quantisation ----

// Up to 256 distinct colours in a small open-addressed set (keys 0..2^24-1; empty = 0xFFFFFFFF).
struct ColorSet {
    // quantize inserts at most 257 keys, so the 1024 slots stay about a quarter full and probing
    // always meets an empty slot.
    static constexpr uint32_t kSlots = 1024;
    // Keys are 24-bit, so this marker can never equal a colour.
    static constexpr uint32_t kEmpty = 0xFFFFFFFFu;
    uint32_t keys[kSlots];
    uint8_t index[kSlots];
    ColorSet() { std::fill(std::begin(keys), std::end(keys), kEmpty); }
    // The top 10 bits of the 32-bit product pick one of the 1024 slots.
    static uint32_t slotOf(uint32_t c) { return (c * 2654435761u) >> 22; }
    // Slot holding c, or the empty slot where it goes.
    uint32_t find(uint32_t c) const
    {
        // Linear probing; the mask wraps the search from slot 1023 to slot 0, which works because
        // kSlots is a power of two.
        uint32_t s = slotOf(c);
        while (keys[s] != kEmpty && keys[s] != c)
            s = (s + 1) & (kSlots - 1);
        return s;
    }
};

// Reduces 24- or 32-bit colour to 8-bit palette form, using the first three bytes of each pixel.
// With at most 256 distinct colours the palette is exact; otherwise the colour cube is cut into
// 4096 cells and the 256 most used cells become the palette.
MCImageData* quantize(const MCImageData* data)
{
    const int n = data->bitsPerPixel() / 8;
    const uint64_t count = pixelCount(data);
    // Not zeroed, because either branch below writes every target pixel.
    MCImageData* d = NewBlankBlock(data->width(), data->height(), 8, 0, false);
    if (!d) {
        return nullptr;
    }
    ImageBlock guard{d};
    d->setKind(kImageQuantized8);
    const unsigned char* s = MCImage::GetDataBits(data);
    unsigned char* t = MCImage::GetDataBits(d);
    unsigned char* pal = d->palette();

    auto set = std::unique_ptr<ColorSet>(new (std::nothrow) ColorSet);
    if (!set) {
        return nullptr;
    }
    uint32_t distinct = 0, colors[257];
    uint32_t last = ColorSet::kEmpty;
    // Counting stops at the 257th distinct colour, as soon as an exact palette is known to be
    // impossible.
    for (uint64_t i = 0; i < count && distinct <= 256; ++i) {
        const unsigned char* p = s + i * n;
        const uint32_t c = (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
        // A run of equal pixels costs only one lookup.
        if (c == last)
            continue;
        last = c;
        const uint32_t slot = set->find(c);
        if (set->keys[slot] == ColorSet::kEmpty) {
            set->keys[slot] = c;
            colors[distinct++] = c;
        }
    }

    if (distinct <= 256) {
        // Sorted so the palette entries run in ascending packed RGB order; each colour's slot then
        // records its palette index.
        std::sort(colors, colors + distinct);
        for (uint32_t k = 0; k < distinct; ++k) {
            pal[4 * k] = uint8_t(colors[k] >> 16);
            pal[4 * k + 1] = uint8_t(colors[k] >> 8);
            pal[4 * k + 2] = uint8_t(colors[k]);
            pal[4 * k + 3] = 0;
            set->index[set->find(colors[k])] = uint8_t(k);
        }
        last = ColorSet::kEmpty;
        uint8_t lastIndex = 0;
        // This branch runs only when the first pass saw every pixel, so each colour met here was
        // inserted and find lands on its slot.
        for (uint64_t i = 0; i < count; ++i) {
            const unsigned char* p = s + i * n;
            const uint32_t c = (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
            if (c != last) {
                last = c;
                lastIndex = set->index[set->find(c)];
            }
            t[i] = lastIndex;
        }
        return guard.release();
    }

    // More than 256 colours: the 256 fullest 4-bit-per-channel cells.
    std::vector<uint32_t> hist(4096, 0);
    for (uint64_t i = 0; i < count; ++i) {
        const unsigned char* p = s + i * n;
        ++hist[(uint32_t(p[0] >> 4) << 8) | (uint32_t(p[1] >> 4) << 4) | uint32_t(p[2] >> 4)];
    }
    std::vector<uint32_t> cells;
    for (uint32_t c = 0; c < 4096; ++c) {
        if (hist[c])
            cells.push_back(c);
    }
    // Largest count first, the lower cell first on equal counts; short lists are padded with cell 0.
    std::vector<uint32_t> order = cells;
    // cells is already ascending, so the stable sort keeps equal counts in ascending cell order.
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return hist[a] > hist[b]; });
    uint32_t chosen[256];
    for (uint32_t k = 0; k < 256; ++k) {
        chosen[k] = k < order.size() ? order[k] : 0;
    }
    std::sort(chosen, chosen + 256);
    for (uint32_t k = 0; k < 256; ++k) {
        // Each entry is the lowest corner of its cell: component 12 becomes 192.
        pal[4 * k] = uint8_t(16 * (chosen[k] >> 8));
        pal[4 * k + 1] = uint8_t(16 * ((chosen[k] >> 4) & 15));
        pal[4 * k + 2] = uint8_t(16 * (chosen[k] & 15));
        pal[4 * k + 3] = 0;
    }
    std::vector<uint8_t> cellEntry(4096, 0);
    for (uint32_t c : cells) {
        // Each occupied cell maps to the chosen entry nearest by the sum of its channel
        // differences in cell units; strict < keeps the lowest index among ties, so a chosen cell
        // maps to its own entry.
        int best = 0, bestDist = 1 << 30;
        for (int k = 0; k < 256; ++k) {
            const uint32_t e = chosen[k];
            const int dist = std::abs(int(c >> 8) - int(e >> 8)) +
                             std::abs(int((c >> 4) & 15) - int((e >> 4) & 15)) +
                             std::abs(int(c & 15) - int(e & 15));
            if (dist < bestDist) {
                bestDist = dist;
                best = k;
            }
        }
        cellEntry[c] = uint8_t(best);
    }
    // Only occupied cells were given an entry, and every pixel falls in one of them.
    for (uint64_t i = 0; i < count; ++i) {
        const unsigned char* p = s + i * n;
        t[i] = cellEntry[(uint32_t(p[0] >> 4) << 8) | (uint32_t(p[1] >> 4) << 4) | uint32_t(p[2] >> 4)];
    }
    return guard.release();
}

}  // namespace

// ---- depth conversions ----

MCImageData* MCImage::Convert8To24(const MCImageData* data)
{
    if (!data || data->bitsPerPixel() != 8) {
        return nullptr;
    }
    MCImageData* d = NewBlankBlock(data->width(), data->height(), 24, 0, false);
    if (!d) {
        return nullptr;
    }
    const unsigned char* pal = data->palette();
    const unsigned char* s = GetDataBits(data);
    unsigned char* t = GetDataBits(d);
    const uint64_t count = pixelCount(data);
    for (uint64_t i = 0; i < count; ++i, t += 3) {
        // Each index picks a 4-byte palette entry whose first three bytes are copied; an 8-bit
        // index cannot pass entry 255.
        const unsigned char* e = pal + 4 * s[i];
        t[0] = e[0];
        t[1] = e[1];
        t[2] = e[2];
    }
    return d;
}

MCImageData* MCImage::Convert16To24(const MCImageData* data)
{
    if (!data || data->bitsPerPixel() != 16) {
        return nullptr;
    }
    MCImageData* d = NewBlankBlock(data->width(), data->height(), 24, 0, false);
    if (!d) {
        return nullptr;
    }
    const unsigned char* s = GetDataBits(data);
    unsigned char* t = GetDataBits(d);
    const uint64_t count = pixelCount(data);
    if (IsPaletteData(data)) {
        // An index past the palette has no colour: black.
        const uint32_t entries = data->paletteCount();
        const unsigned char* pal = data->palette();
        for (uint64_t i = 0; i < count; ++i, t += 3) {
            const uint16_t v = load16(s + 2 * i);
            if (v < entries) {
                t[0] = pal[4 * v];
                t[1] = pal[4 * v + 1];
                t[2] = pal[4 * v + 2];
            } else {
                t[0] = t[1] = t[2] = 0;
            }
        }
        return d;
    }
    // The windowed gray value of every possible 16-bit pattern is worked out once, then read for
    // each pixel and written to all three channels.
    auto table = newTable16();
    if (!table) {
        // The block made above is given back before failing.
        FreeImageBlock(d);
        return nullptr;
    }
    image_ops::WindowTable16(data->windowCenter(), data->windowWidth(), data->isSigned() != 0, table.get());
    for (uint64_t i = 0; i < count; ++i, t += 3) {
        t[0] = t[1] = t[2] = table[load16(s + 2 * i)];
    }
    return d;
}

MCImageData* MCImage::Convert32To24(const MCImageData* data)
{
    if (!data || data->bitsPerPixel() != 32) {
        return nullptr;
    }
    MCImageData* d = NewBlankBlock(data->width(), data->height(), 24, 0, false);
    if (!d) {
        return nullptr;
    }
    const unsigned char* s = GetDataBits(data);
    unsigned char* t = GetDataBits(d);
    const uint64_t count = pixelCount(data);
    // The fourth byte of each pixel is dropped.
    for (uint64_t i = 0; i < count; ++i, s += 4, t += 3) {
        t[0] = s[0];
        t[1] = s[1];
        t[2] = s[2];
    }
    return d;
}

MCImageData* MCImage::Convert16To8(const MCImageData* data)
{
    if (!data || data->bitsPerPixel() != 16) {
        return nullptr;
    }
    MCImageData* d = NewBlankBlock(data->width(), data->height(), 8, 0, false);
    if (!d) {
        return nullptr;
    }
    // Built before the branch because both cases fill the same table.
    auto table = newTable16();
    if (!table) {
        FreeImageBlock(d);
        return nullptr;
    }
    if (IsPaletteData(data)) {
        // The gray level of each palette colour; indices past the palette are black.
        const uint8_t* gray = GrayLevelTable();
        const uint32_t entries = data->paletteCount();
        const unsigned char* pal = data->palette();
        // Filled for all 65536 patterns whatever paletteCount says, so any stored sample has an
        // entry.
        for (uint32_t v = 0; v < 65536; ++v) {
            table[v] = v < entries ? GrayLevelOf(gray, pal[4 * v], pal[4 * v + 1], pal[4 * v + 2]) : 0;
        }
    } else {
        image_ops::WindowTable16(data->windowCenter(), data->windowWidth(), data->isSigned() != 0,
                                 table.get());
    }
    const unsigned char* s = GetDataBits(data);
    unsigned char* t = GetDataBits(d);
    const uint64_t count = pixelCount(data);
    for (uint64_t i = 0; i < count; ++i) {
        t[i] = table[load16(s + 2 * i)];
    }
    return d;
}

MCImageData* MCImage::QuantizeTo8(const MCImageData* data)
{
    if (!data || (data->bitsPerPixel() != 24 && data->bitsPerPixel() != 32)) {
        return nullptr;
    }
    // quantize builds vectors, and orNull turns their bad_alloc into null.
    return orNull([&] { return quantize(data); });
}

MCImageData* MCImage::ConvertToGray8(const MCImageData* data)
{
    if (!data) {
        return nullptr;
    }
    const int bits = data->bitsPerPixel();
    // Colour pixels go through GrayLevelOf on their first three bytes.
    if (bits == 24 || bits == 32) {
        MCImageData* d = NewBlankBlock(data->width(), data->height(), 8, 0, false);
        if (!d) {
            return nullptr;
        }
        const uint8_t* gray = GrayLevelTable();
        const int n = bits / 8;
        const unsigned char* s = GetDataBits(data);
        unsigned char* t = GetDataBits(d);
        const uint64_t count = pixelCount(data);
        for (uint64_t i = 0; i < count; ++i, s += n) {
            t[i] = GrayLevelOf(gray, s[0], s[1], s[2]);
        }
        return d;
    }
    if (bits == 8 || bits == 16) {
        // 8- and 16-bit blocks already have one channel and are copied as they are.
        MCImageData* d = CopyData(data);
        if (d && bits == 8 && IsPaletteData(d)) {
            unsigned char* pal = d->palette();
            // An identity ramp: each index now shows as the gray of its own value, so the indices
            // themselves become the gray levels.
            for (int i = 0; i < 256; ++i) {
                pal[4 * i] = pal[4 * i + 1] = pal[4 * i + 2] = uint8_t(i);
                pal[4 * i + 3] = 0;
            }
        }
        return d;
    }
    return nullptr;
}

MCImageData* MCImage::ApplyPaletteData(const MCImageData* data, const unsigned char* palette)
{
    if (!data || !palette) {
        return nullptr;
    }
    MCImageData* d = nullptr;
    // Every depth is first brought to 8 bits, then its 256-entry palette is overwritten by the
    // caller's 1024 bytes.
    switch (data->bitsPerPixel()) {
    case 8: d = CopyData(data); break;
    case 16: d = Convert16To8(data); break;
    case 24:
    case 32: d = QuantizeTo8(data); break;
    default: return nullptr;
    }
    if (d) {
        std::memcpy(d->palette(), palette, 1024);
    }
    return d;
}

// ---- resampling, canvas, paste ----

MCImageData* MCImage::ResizeNearest(const MCImageData* data, int width, int height)
{
    // The resizers fill std::vector index and weight tables, so orNull turns a failed allocation
    // into null.
    return validTarget(data, width, height) ? orNull([&] { return resizeNearest(data, width, height); })
                                            : nullptr;
}

MCImageData* MCImage::ResizeBilinear(const MCImageData* data, int width, int height)
{
    return validTarget(data, width, height)
               ? orNull([&] { return resizeSmooth(data, width, height, Filter::Bilinear); })
               : nullptr;
}

MCImageData* MCImage::ResizeBicubic(const MCImageData* data, int width, int height)
{
    return validTarget(data, width, height)
               ? orNull([&] { return resizeSmooth(data, width, height, Filter::Bicubic); })
               : nullptr;
}

MCImageData* MCImage::ResizeDataCanvas(const MCImageData* data, int width, int height, uint32_t fill,
                                       bool recalcRange)
{
    // Unlike the resizers, this accepts a zero width or height.
    if (!data || width < 0 || height < 0) {
        return nullptr;
    }
    const int bits = data->bitsPerPixel();
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        return nullptr;
    }
    const uint32_t W = uint32_t(width), H = uint32_t(height);
    // b0 is the lowest byte of fill; 24-bit pixels take b0 to b2 and 32-bit pixels b0 to b3.
    const uint8_t b0 = uint8_t(fill), b1 = uint8_t(fill >> 8), b2 = uint8_t(fill >> 16),
                  b3 = uint8_t(fill >> 24);
    // Pixels of the fill value; those of value 0 come zeroed with the block.
    bool painted = false;
    switch (bits) {
    case 8: painted = b0 != 0; break;
    case 16: painted = uint16_t(fill) != 0; break;
    default: painted = (b0 | b1 | b2) != 0; break;
    }
    const int n = bits / 8;
    const uint32_t rows = std::min(H, data->height()), cols = std::min(W, data->width());
    // A canvas the old picture covers whole is not zeroed first: every pixel is written once below.
    const bool covered = rows == H && cols == W;
    // The block is zeroed only when the fill is zero and some pixels lie outside the old picture.
    // Going from 100 × 80 to 120 × 60 with fill 0 copies 60 rows of 100 pixels and leaves columns
    // 100 to 119 zeroed.
    MCImageData* d = resampleTarget(data, W, H, !painted && !covered);
    if (!d) {
        return nullptr;
    }
    unsigned char* t = GetDataBits(d);
    // The fill where the old picture does not reach: right of it in its rows, then the rows below.
    auto fillRun = [&](uint64_t first, uint64_t count) {
        unsigned char* p = t + first * uint64_t(n);
        switch (bits) {
        case 8: std::memset(p, b0, size_t(count)); break;
        case 16:
            for (uint64_t i = 0; i < count; ++i)
                store16(p + 2 * i, uint16_t(fill));
            break;
        case 24:
            for (uint64_t i = 0; i < count; ++i) {
                p[3 * i] = b0;
                p[3 * i + 1] = b1;
                p[3 * i + 2] = b2;
            }
            break;
        default:
            for (uint64_t i = 0; i < count; ++i) {
                p[4 * i] = b0;
                p[4 * i + 1] = b1;
                p[4 * i + 2] = b2;
                p[4 * i + 3] = b3;
            }
            break;
        }
    };
    const unsigned char* s = GetDataBits(data);
    for (uint32_t y = 0; y < rows; ++y) {
        // Source rows advance by the old width and target rows by W, and only the overlapping cols
        // are copied, so a smaller canvas crops.
        std::memcpy(t + uint64_t(y) * W * n, s + uint64_t(y) * data->width() * n, size_t(cols) * n);
        if (painted && cols < W) {
            // With a nonzero fill and 120 columns over 100, each copied row gets a run of 20
            // pixels starting at y * 120 + 100.
            fillRun(uint64_t(y) * W + cols, W - cols);
        }
    }
    if (painted && rows < H) {
        fillRun(uint64_t(rows) * W, uint64_t(H - rows) * W);
    }
    // The range is recomputed over the new pixels only when the caller asks.
    if (recalcRange) {
        RecalcMinMax(d);
    }
    return d;
}

MCImageData* MCImage::CreateCanvasData(const MCImageData* like, int width, int height)
{
    if (!like || width < 0 || height < 0) {
        return nullptr;
    }
    const int bits = like->bitsPerPixel();
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        return nullptr;
    }
    // The pixel area is not requested zeroed, so filling it is left to the caller.
    return resampleTarget(like, uint32_t(width), uint32_t(height), false);
}

MCImageData* MCImage::PasteData(const MCImageData* data, const MCImageData* source, int64_t offset)
{
    if (!data || !source) {
        return nullptr;
    }
    const int bits = data->bitsPerPixel();
    if (bits != source->bitsPerPixel() || (bits != 8 && bits != 16 && bits != 24 && bits != 32)) {
        return nullptr;
    }
    MCImageData* d = CopyData(data);
    if (!d) {
        return nullptr;
    }
    const int64_t W = d->width(), H = d->height();
    const int64_t sw = source->width(), sh = source->height();
    if (W > 0 && H > 0) {
        // The offset names the top-left corner (y * W + x); whatever falls outside the copy is cut.
        int64_t y0 = offset / W, x0 = offset % W;
        if (x0 < 0) {
            x0 += W;
            --y0;
        }
        const int64_t n = bits / 8;
        // Columns past the right edge are cut: offset 250 with W = 100 gives x0 = 50 and y0 = 2,
        // so an 80-wide source copies 50 columns.
        const int64_t cols = std::min(sw, W - x0);
        const unsigned char* s = GetDataBits(source);
        unsigned char* t = GetDataBits(d);
        // Rows above the top are skipped, and the loop ends at the bottom edge or at the source's
        // last row.
        for (int64_t i = std::max<int64_t>(0, -y0); i < sh && y0 + i < H; ++i) {
            if (cols > 0) {
                std::memcpy(t + ((y0 + i) * W + x0) * n, s + i * sw * n, size_t(cols * n));
            }
        }
    }
    // Pasted pixels can change the block's range.
    RecalcMinMax(d);
    return d;
}

// ---- the object forms ----

uint32_t MCImage::ConvertTo24()
{
    // Answers the new data size, or 0 with m_pData left as it was when there is no data, the depth
    // is not handled or the conversion fails.
    if (!m_pData) {
        return 0;
    }
    MCImageData* d = nullptr;
    switch (m_pData->bitsPerPixel()) {
    case 8: d = Convert8To24(m_pData); break;
    case 16: d = Convert16To24(m_pData); break;
    // Already 24-bit, so nothing is converted.
    case 24: return m_nDataSize;
    case 32: d = Convert32To24(m_pData); break;
    default: return 0;
    }
    if (!d) {
        return 0;
    }
    SetData(d);
    return m_nDataSize;
}

bool MCImage::ApplyPalette(const unsigned char* palette)
{
    if (!m_pData || !palette) {
        return false;
    }
    // The result goes to SetData even when it is null, and success is read back from m_pData.
    SetData(ApplyPaletteData(m_pData, palette));
    return m_pData != nullptr;
}

bool MCImage::Resize(int width, int height, int mode)
{
    if (!m_pData) {
        return false;
    }
    MCImageData* d = nullptr;
    // Mode 0 is nearest, 1 bilinear and 2 bicubic; any other mode leaves d null, which is still
    // handed to SetData.
    switch (mode) {
    case 0: d = ResizeNearest(m_pData, width, height); break;
    case 1: d = ResizeBilinear(m_pData, width, height); break;
    case 2: d = ResizeBicubic(m_pData, width, height); break;
    default: break;
    }
    SetData(d);
    return m_pData != nullptr;
}

bool MCImage::ResizeCanvas(int width, int height, uint32_t fill)
{
    if (!m_pData) {
        return false;
    }
    SetData(ResizeDataCanvas(m_pData, width, height, fill));
    return m_pData != nullptr;
}

bool MCImage::Paste(const MCImage* source, int64_t offset)
{
    if (!m_pData) {
        return false;
    }
    // A null source passes null to PasteData, which answers null, and that null is then handed to
    // SetData.
    SetData(PasteData(m_pData, source ? source->m_pData : nullptr, offset));
    return m_pData != nullptr;
}
