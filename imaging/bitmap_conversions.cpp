/*
 * Converts, requantises, resamples, re-canvases and crops packed DIBs. Each function parses its
 * input with dib::Parse, builds a fresh block with dib::Create and fills it row by row through the
 * Dib reader and the Out owner. Every public function returns a newly allocated block for the
 * caller to free, or null. CropBlackBorder can instead hand back its argument. Where an operation
 * cannot work on a depth directly it goes through 24 bits: bilinear and canvas resizing expand
 * 4-bit (and, for canvases, 8-bit) pictures and requantise them afterwards, and bilinear resizing
 * packs 16-bit pictures back after expanding them. The MCBitmap methods at the end apply these
 * functions to the held DIB and swap the result in through Replace.
 */
#include "imaging/bitmap.h"

#include "imaging/bitmap_conversions.h"
#include "imaging/image_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace {

using dib::Layout;

// Read-only view of a parsed DIB. row(r) addresses stored row r. With the bottom-up rows these
// blocks keep, a row counted from the top, y, is row(rows - 1 - y).
struct Dib {
    const unsigned char* p;
    Layout l;
    const unsigned char* row(uint64_t r) const { return p + l.pixelOffset() + r * l.stride; }
};

// A new DIB being made: freed on every way out unless handed on with release().
struct Out {
    unsigned char* p = nullptr;
    Layout l;
    // The layout is parsed only for a non-null block, so each caller tests p straight after
    // construction and returns null when Create failed.
    explicit Out(unsigned char* block) : p(block)
    {
        if (p)
            l = dib::Parse(p);
    }
    ~Out() { std::free(p); }
    Out(const Out&) = delete;
    Out& operator=(const Out&) = delete;
    unsigned char* row(uint64_t r) const { return p + l.pixelOffset() + r * l.stride; }
    // Gives up ownership so the destructor frees nothing. Every success path returns release(),
    // and every early return frees the half-made block.
    unsigned char* release()
    {
        unsigned char* r = p;
        p = nullptr;
        return r;
    }
};

// Runs f, answering null when memory for its scratch tables runs out (nothing may throw out of here).
template <class F>
unsigned char* orNull(F f)
{
    // bad_alloc can come from the std::vector scratch tables used in quantisation and resampling.
    // Any block held by an Out inside f is freed during unwinding before null is returned.
    try {
        return f();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Pixel x of a 4-bit row: even x is the high nibble of byte x / 2 and odd x the low one, so x = 3
// reads the low nibble of byte 1.
inline uint8_t nibble(const unsigned char* row, uint64_t x)
{
    return x % 2 == 0 ? uint8_t(row[x / 2] >> 4) : uint8_t(row[x / 2] & 0x0F);
}

// Writes only the nibble of pixel x and keeps its neighbour in the same byte, so rows can be
// filled pixel by pixel; v is taken as a 0..15 index.
inline void setNibble(unsigned char* row, uint64_t x, uint8_t v)
{
    unsigned char& b = row[x / 2];
    b = x % 2 == 0 ? uint8_t((b & 0x0F) | (v << 4)) : uint8_t((b & 0xF0) | (v & 0x0F));
}

// The depths that the resizing, cropping and pixel-export code can read; any other depth is
// refused there.
bool supportedDepth(int bits) { return bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32; }

// One row of a depth conversion to 24 or 32 (N = 3 or 4 bytes) from `From` bits.
template <int From, int N>
void convertRow(const unsigned char* s, unsigned char* d, uint64_t w, const unsigned char* table)
{
    // d advances N bytes a pixel while s is indexed by x, so the two strides differ. The padding
    // at the end of each row is never touched here.
    for (uint64_t x = 0; x < w; ++x, d += N) {
        // a becomes the fourth output byte. Only the 8-bit path takes it from the colour table;
        // every other source leaves it 0.
        uint8_t b, g, red, a = 0;
        if constexpr (From == 4) {
            // Colour-table entries are four bytes (blue, green, red, fourth byte), so entry i
            // starts at byte 4 * i.
            const unsigned char* e = table + 4 * nibble(s, x);
            b = e[0];
            g = e[1];
            red = e[2];
        } else if constexpr (From == 8) {
            const unsigned char* e = table + 4 * s[x];
            b = e[0];
            g = e[1];
            red = e[2];
            a = e[3];
        } else if constexpr (From == 16) {
            // 5-5-5 pixels keep blue in bits 0-4, green in 5-9 and red in 10-14. Each 5-bit level
            // is shifted up 3, so 31 becomes 248 and full white reads as 248, 248, 248.
            const uint16_t v = dib::get16(s, 2 * x);
            b = uint8_t((v & 0x1F) << 3);
            g = uint8_t(((v >> 5) & 0x1F) << 3);
            red = uint8_t(((v >> 10) & 0x1F) << 3);
        } else if constexpr (From == 24) {
            b = s[3 * x];
            g = s[3 * x + 1];
            red = s[3 * x + 2];
        } else {
            b = s[4 * x];
            g = s[4 * x + 1];
            red = s[4 * x + 2];
        }
        d[0] = b;
        d[1] = g;
        d[2] = red;
        if constexpr (N == 4)
            d[3] = a;
    }
}

// Source and target share width and row count, so stored row r maps to stored row r and the
// orientation is kept.
template <int From, int N>
void convertRows(const Dib& s, const Out& o, const unsigned char* table)
{
    for (uint64_t r = 0; r < s.l.rows(); ++r) {
        convertRow<From, N>(s.row(r), o.row(r), uint64_t(s.l.width), table);
    }
}

// Depth conversion to 24 or 32 bits from 4, 8, 16, 24 or 32 bits.
unsigned char* convertUp(const unsigned char* p, int from, int to)
{
    if (!p) {
        return nullptr;
    }
    const Dib s{p, dib::Parse(p)};
    // The declared source depth must match the block, so each public wrapper answers null for a
    // DIB of another depth.
    if (s.l.bits != from) {
        return nullptr;
    }
    Out o(dib::Create(s.l.width, int64_t(s.l.rows()), to));
    if (!o.p) {
        return nullptr;
    }
    // Room for the 256 four-byte entries of the largest table. It is filled only for palette
    // depths; the other paths never read it.
    unsigned char table[1024];
    if (from <= 8) {
        dib::ColorTable(p, s.l, table);
    }
    const bool four = to == 32;
    // The wrappers pass only 4, 8, 16, 24 or 32, and from has matched the block, so default is the
    // 32-bit case.
    switch (from) {
    case 4: four ? convertRows<4, 4>(s, o, table) : convertRows<4, 3>(s, o, table); break;
    case 8: four ? convertRows<8, 4>(s, o, table) : convertRows<8, 3>(s, o, table); break;
    case 16: four ? convertRows<16, 4>(s, o, table) : convertRows<16, 3>(s, o, table); break;
    case 24: four ? convertRows<24, 4>(s, o, table) : convertRows<24, 3>(s, o, table); break;
    default: four ? convertRows<32, 4>(s, o, table) : convertRows<32, 3>(s, o, table); break;
    }
    return o.release();
}

// ---- quantisation to 16 or 256 colours ----

inline uint32_t cellOf(const unsigned char* bgr)
{
    // A 12-bit cell built from the top four bits of each channel, blue highest: blue 0xF0, green
    // 0x10, red 0x2A give cell 0xF12, one of 4096.
    return uint32_t(bgr[0] >> 4) << 8 | uint32_t(bgr[1] >> 4) << 4 | uint32_t(bgr[2] >> 4);
}

// Popularity quantisation. It counts the pixels in each cell, keeps the k fullest cells as the
// palette, maps every occupied cell to its nearest palette entry and writes one index per pixel.
unsigned char* quantize(const unsigned char* p, int k)
{
    if (!p) {
        return nullptr;
    }
    const Dib s{p, dib::Parse(p)};
    if (s.l.bits != 24) {
        return nullptr;
    }
    // k = 16 makes a 4-bit block and any other k an 8-bit one.
    Out o(dib::Create(s.l.width, int64_t(s.l.rows()), k == 16 ? 4 : 8));
    if (!o.p) {
        return nullptr;
    }
    const uint64_t w = uint64_t(s.l.width), rows = s.l.rows();
    std::vector<int64_t> counts;
    std::vector<uint32_t> cells;
    std::vector<uint8_t> entryOf;
    // Only the counting tables sit inside this try. Allocation failures later on, in chosen or the
    // sort, reach the orNull wrapper instead.
    try {
        counts.assign(4096, 0);
        entryOf.assign(4096, 0);
        for (uint64_t r = 0; r < rows; ++r) {
            const unsigned char* sr = s.row(r);
            for (uint64_t x = 0; x < w; ++x)
                ++counts[cellOf(sr + 3 * x)];
        }
        // cells lists the occupied cells in ascending order, so on a tie the rule below picks the
        // lowest cell number.
        for (uint32_t c = 0; c < 4096; ++c) {
            if (counts[c] > 0)
                cells.push_back(c);
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // K times the fullest listed cell (the first on a tie), taken out by making its count negative;
    // cell 0 once none is left.
    std::vector<uint32_t> chosen(size_t(k), 0);
    // Chosen counts turn negative, and best starts at 0, so the > test skips them. When fewer than
    // k cells are occupied, e.g. three non-zero cells for k = 16, the other 13 entries stay cell
    // 0.
    for (int e = 0; e < k; ++e) {
        int64_t best = 0;
        size_t at = cells.size();
        for (size_t i = 0; i < cells.size(); ++i) {
            if (counts[cells[i]] > best) {
                best = counts[cells[i]];
                at = i;
            }
        }
        if (at < cells.size()) {
            chosen[size_t(e)] = cells[at];
            counts[cells[at]] = -counts[cells[at]];
        }
    }
    // Sorting puts those cell-0 entries first, so in that example entries 0 to 12 are black and
    // the three real colours take 13 to 15.
    std::sort(chosen.begin(), chosen.end());
    unsigned char* table = o.p + dib::kInfoHeaderSize;
    for (int e = 0; e < k; ++e) {
        const uint32_t c = chosen[size_t(e)];
        // Each cell coordinate n becomes level 16 * n, so levels run 0 to 240 in steps of 16. Cell
        // 0xF12 gives blue 240, green 16 and red 32.
        table[4 * e] = uint8_t((c >> 8) * 16);
        table[4 * e + 1] = uint8_t(((c >> 4) & 15) * 16);
        table[4 * e + 2] = uint8_t((c & 15) * 16);
        table[4 * e + 3] = 0;
    }
    // Every occupied cell, chosen or not, is matched to the entry with the smallest sum of
    // per-channel cell distances. Ties keep the lowest index, so a chosen cell maps to its first
    // occurrence. Unoccupied cells keep entry 0 but are never looked up.
    for (uint32_t c : cells) {
        int best = 0, bestDist = 1 << 30;
        for (int e = 0; e < k; ++e) {
            const uint32_t q = chosen[size_t(e)];
            const int dist = std::abs(int(c >> 8) - int(q >> 8)) +
                             std::abs(int((c >> 4) & 15) - int((q >> 4) & 15)) +
                             std::abs(int(c & 15) - int(q & 15));
            if (dist < bestDist) {
                bestDist = dist;
                best = e;
            }
        }
        entryOf[c] = uint8_t(best);
    }
    // Rows keep their stored order. For k = 16 pixel x goes into its nibble, for 256 into byte x.
    for (uint64_t r = 0; r < rows; ++r) {
        const unsigned char* sr = s.row(r);
        unsigned char* d = o.row(r);
        for (uint64_t x = 0; x < w; ++x) {
            const uint8_t e = entryOf[cellOf(sr + 3 * x)];
            if (k == 256) {
                d[x] = e;
            } else {
                setNibble(d, x, e);
            }
        }
    }
    return o.release();
}

// ---- resampling ----

std::vector<uint64_t> nearestIndex(uint64_t from, uint64_t to)
{
    // Source index for each target index: j * from / to rounded to the nearest and clamped at from
    // - 1. 4 to 8 gives 0, 1, 1, 2, 2, 3, 3, 3, and 8 to 4 gives 0, 2, 4, 6.
    std::vector<uint64_t> idx(to);
    const double scale = double(from) / double(to);
    for (uint64_t j = 0; j < to; ++j) {
        const double v = double(j) * scale + 0.5;
        idx[j] = v >= double(from - 1) ? from - 1 : uint64_t(v);
    }
    return idx;
}

bool validResize(const unsigned char* p, const Layout& l, int width, int height)
{
    // Requires positive target sizes, a supported depth and a non-empty source, so the index
    // tables never divide by zero or compute from - 1 on zero.
    return p && width > 0 && height > 0 && supportedDepth(l.bits) && l.width > 0 && l.rows() > 0;
}

void copyColorTable(const unsigned char* src, const Layout& l, unsigned char* dst)
{
    // Only 4- and 8-bit blocks carry a table. It is written straight after the info header of the
    // new block: 16 entries (64 bytes) or 256 entries (1024 bytes).
    if (l.bits > 8) {
        return;
    }
    unsigned char table[1024];
    dib::ColorTable(src, l, table);
    std::memcpy(dst + dib::kInfoHeaderSize, table, l.bits == 4 ? 64 : 1024);
}

// True only when each of the 256 entries has equal blue, green and red, i.e. the indices stand for
// grey levels that may be blended.
bool grayColorTable(const unsigned char* p, const Layout& l)
{
    unsigned char table[1024];
    dib::ColorTable(p, l, table);
    for (int i = 0; i < 256; ++i) {
        if (table[4 * i] != table[4 * i + 1] || table[4 * i + 1] != table[4 * i + 2]) {
            return false;
        }
    }
    return true;
}

// Two source indices and the weight f of the second: the sample is (1 - f) * i0 + f * i1.
struct Lerp {
    uint64_t i0, i1;
    double f;
};

// Maps target j to source position j * from / to without centring. From 2 to 4, j = 1 gives i0 0,
// i1 1, f 0.5. j = 3 gives i0 = i1 = 1, because i1 is clamped at the last pixel, so the far edge
// repeats.
std::vector<Lerp> lerpIndex(uint64_t from, uint64_t to)
{
    std::vector<Lerp> v(to);
    const double scale = double(from) / double(to);
    for (uint64_t j = 0; j < to; ++j) {
        const double s = double(j) * scale;
        uint64_t a = uint64_t(s);
        if (a > from - 1)
            a = from - 1;
        v[j] = {a, std::min(a + 1, from - 1), s - double(a)};
    }
    return v;
}

// Bilinear on 8-, 24- or 32-bit rows, channel by channel, in fixed point: the fractions are kept in
// 1/65536ths, so every product is an exact integer and the level is the truncated exact mean. Where
// the fraction is a multiple of 1/65536 (all halves and quarters: doubling, halving) that is exactly
// the real-number result; elsewhere it is within one level of it. The channel count is a constant
// of each instance, so the compiler unrolls the channels.
inline uint64_t fixedFraction(double f)
{
    // Rounds to the nearest 1/65536 and clamps to 0..65536: 0.5 becomes 32768 and 0.25 becomes
    // 16384.
    const double w = f * 65536.0 + 0.5;
    return w <= 0.0 ? 0 : w >= 65536.0 ? 65536 : uint64_t(w);
}

// Horizontal weights are computed once per column, and each target row blends two source rows. top
// and bottom are at most 255 * 65536, and at most 255 * 2^32 after the vertical weights, which
// fits 64 bits; >> 32 divides by 65536 twice. Halfway between 0 and 255 gives 255 * 32768 * 65536
// >> 32 = 127.
template <uint64_t N>
void bilinearRows(const Dib& s, Out& o, const std::vector<Lerp>& ry, const std::vector<Lerp>& cx, int width,
                  int height)
{
    std::vector<uint64_t> wx(cx.size());
    for (size_t i = 0; i < cx.size(); ++i)
        wx[i] = fixedFraction(cx[i].f);
    for (uint64_t j = 0; j < uint64_t(height); ++j) {
        const unsigned char* r0 = s.row(ry[j].i0);
        const unsigned char* r1 = s.row(ry[j].i1);
        const uint64_t fy = fixedFraction(ry[j].f), gy = 65536 - fy;
        unsigned char* d = o.row(j);
        for (uint64_t i = 0; i < uint64_t(width); ++i) {
            const Lerp& c = cx[i];
            const uint64_t fx = wx[i], gx = 65536 - fx;
            const unsigned char* a0 = r0 + c.i0 * N;
            const unsigned char* a1 = r0 + c.i1 * N;
            const unsigned char* b0 = r1 + c.i0 * N;
            const unsigned char* b1 = r1 + c.i1 * N;
            for (uint64_t ch = 0; ch < N; ++ch) {
                const uint64_t top = a0[ch] * gx + a1[ch] * fx, bottom = b0[ch] * gx + b1[ch] * fx;
                d[i * N + ch] = uint8_t((top * gy + bottom * fy) >> 32);
            }
        }
    }
}

// Resamples a block of 1, 3 or 4 bytes a pixel to width x height at the same depth, keeping an
// 8-bit colour table. It does no checks of its own; callers pass a block already accepted by
// validResize.
unsigned char* bilinearBytes(const unsigned char* p, int width, int height)
{
    const Dib s{p, dib::Parse(p)};
    Out o(dib::Create(width, height, s.l.bits));
    if (!o.p) {
        return nullptr;
    }
    copyColorTable(p, s.l, o.p);
    const std::vector<Lerp> ry = lerpIndex(s.l.rows(), uint64_t(height)),
                            cx = lerpIndex(uint64_t(s.l.width), uint64_t(width));
    // bits / 8 is 1, 3 or 4 for the depths routed here; default takes 32.
    switch (s.l.bits / 8) {
    case 1: bilinearRows<1>(s, o, ry, cx, width, height); break;
    case 3: bilinearRows<3>(s, o, ry, cx, width, height); break;
    default: bilinearRows<4>(s, o, ry, cx, width, height); break;
    }
    return o.release();
}

// ---- canvas ----

// Offsets of the copied part: where it starts in the picture and on the canvas, for one axis.
void place(int64_t oldSize, int64_t newSize, int where /* 0 start, 1 centre, 2 end */, int64_t& from,
           int64_t& to)
{
    // Example, centre: a 10-wide picture on a 4-wide canvas has d = -6 and shift -3, so copying
    // starts at picture column 3 and canvas column 0. 4 on 10 gives shift 3, so the picture lands
    // at canvas column 3. An odd negative d rounds toward zero: -5 gives from = 2.
    const int64_t d = newSize - oldSize;
    from = to = 0;
    if (where == 0) {
        return;
    }
    const int64_t shift = where == 2 ? d : (d >= 0 ? d / 2 : -((-d) / 2));
    if (shift >= 0) {
        to = shift;
    } else {
        from = -shift;
    }
}

// Makes a width x height canvas at the source depth (16, 24 or 32 bits as called here), fills it
// with fill read as 0xAARRGGBB, then copies the overlap at the anchor's position. Anchors are
// numbered row by row over a 3 x 3 grid, so 4 is the centre and 8 the bottom right.
unsigned char* canvasDirect(const unsigned char* p, int width, int height, int anchor, uint32_t fill)
{
    const Dib s{p, dib::Parse(p)};
    Out o(dib::Create(width, height, s.l.bits));
    if (!o.p) {
        return nullptr;
    }
    const int n = s.l.bits / 8;
    const uint8_t b = uint8_t(fill), g = uint8_t(fill >> 8), r = uint8_t(fill >> 16), a = uint8_t(fill >> 24);
    const uint64_t W = uint64_t(width), H = uint64_t(height);
    // A black fill skips the per-pixel loop and zeroes the whole pixel area, padding included.
    if ((b | g | r) == 0) {
        std::memset(o.p + o.l.pixelOffset(), 0, size_t(H * o.l.stride));
    } else {
        // The fill colour in the 5-5-5 layout with red highest: fill 0x00FF8000 gives 0x7E00.
        const uint16_t w16 = uint16_t((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
        for (uint64_t y = 0; y < H; ++y) {
            unsigned char* d = o.row(y);
            for (uint64_t x = 0; x < W; ++x) {
                if (n == 2) {
                    dib::put16(d, 2 * x, w16);
                } else {
                    d[n * x] = b;
                    d[n * x + 1] = g;
                    d[n * x + 2] = r;
                    if (n == 4)
                        d[4 * x + 3] = a;
                }
            }
        }
    }
    const int64_t w = s.l.width, h = int64_t(s.l.rows());
    int64_t fromX, toX, fromY, toY;
    place(w, width, anchor % 3, fromX, toX);
    place(h, height, anchor / 3, fromY, toY);  // rows counted from the top
    // Only the overlap is copied, the smaller of each pair of sizes from the offsets place gave,
    // so a larger picture is cut and a smaller one leaves fill around it.
    const int64_t cols = std::min<int64_t>(w, width), rows = std::min<int64_t>(h, height);
    for (int64_t k = 0; k < rows; ++k) {
        // Row k of the copied part, from the top, in each picture's stored (bottom-up) order.
        const unsigned char* sr = s.row(uint64_t(h - 1 - (fromY + k)));
        unsigned char* d = o.row(uint64_t(height - 1 - (toY + k)));
        // Whole bytes per pixel (n = 2, 3 or 4) let one memcpy move each row slice.
        std::memcpy(d + toX * n, sr + fromX * n, size_t(cols * n));
    }
    return o.release();
}

}  // namespace

// ---- depth conversions ----

unsigned char* MCBitmap::Convert4To24(const unsigned char* p) { return convertUp(p, 4, 24); }
unsigned char* MCBitmap::Convert8To24(const unsigned char* p) { return convertUp(p, 8, 24); }
unsigned char* MCBitmap::Convert16To24(const unsigned char* p) { return convertUp(p, 16, 24); }
unsigned char* MCBitmap::Convert32To24(const unsigned char* p) { return convertUp(p, 32, 24); }
unsigned char* MCBitmap::Convert4To32(const unsigned char* p) { return convertUp(p, 4, 32); }
unsigned char* MCBitmap::Convert8To32(const unsigned char* p) { return convertUp(p, 8, 32); }
unsigned char* MCBitmap::Convert16To32(const unsigned char* p) { return convertUp(p, 16, 32); }
unsigned char* MCBitmap::Convert24To32(const unsigned char* p) { return convertUp(p, 24, 32); }

// A BI_RGB 32-bit block is duplicated as it is. Any other compression is rebuilt through convertUp
// into a new 32-bit block with the fourth byte 0.
unsigned char* MCBitmap::Convert32To32(const unsigned char* p)
{
    if (!p || GetDibBitCount(p) != 32) {
        return nullptr;
    }
    if (dib::Parse(p).compression == dib::kBiRgb) {
        return CopyDib(p);
    }
    // Bit fields: the first three bytes of each pixel, the masks not consulted.
    return convertUp(p, 32, 32);
}

// Keeps the top five bits of each channel. Blue 255, green 128, red 0 gives 0x021F, and converting
// back yields blue 248, green 128, red 0.
unsigned char* MCBitmap::Convert24To16(const unsigned char* p)
{
    if (!p) {
        return nullptr;
    }
    const Dib s{p, dib::Parse(p)};
    if (s.l.bits != 24) {
        return nullptr;
    }
    Out o(dib::Create(s.l.width, int64_t(s.l.rows()), 16));
    if (!o.p) {
        return nullptr;
    }
    for (uint64_t r = 0; r < s.l.rows(); ++r) {
        const unsigned char* sr = s.row(r);
        unsigned char* d = o.row(r);
        for (uint64_t x = 0; x < uint64_t(s.l.width); ++x, sr += 3) {
            dib::put16(d, 2 * x, uint16_t((sr[2] >> 3) << 10 | (sr[1] >> 3) << 5 | (sr[0] >> 3)));
        }
    }
    return o.release();
}

// Only 24-bit input is accepted. bad_alloc in the counting, palette or sort steps becomes null.
unsigned char* MCBitmap::Quantize24To4(const unsigned char* p)
{
    return orNull([&] { return quantize(p, 16); });
}
unsigned char* MCBitmap::Quantize24To8(const unsigned char* p)
{
    return orNull([&] { return quantize(p, 256); });
}

// ---- resampling ----

namespace {
unsigned char* resizeNearestDib(const unsigned char* p, int width, int height);
unsigned char* resizeBilinearDib(const unsigned char* p, int width, int height);
}  // namespace

// The scratch index tables may throw bad_alloc, which the wrapper turns into null.
unsigned char* MCBitmap::ResizeNearest(const unsigned char* p, int width, int height)
{
    return orNull([&] { return resizeNearestDib(p, width, height); });
}

// The depth is kept. 4-bit pictures come back requantised to 16 colours from the resampled result,
// so their palette may differ from the source's, and non-grey 8-bit pictures fall back to nearest
// neighbour.
unsigned char* MCBitmap::ResizeBilinear(const unsigned char* p, int width, int height)
{
    return orNull([&] { return resizeBilinearDib(p, width, height); });
}

namespace {

unsigned char* resizeNearestDib(const unsigned char* p, int width, int height)
{
    if (!p) {
        return nullptr;
    }
    const Dib s{p, dib::Parse(p)};
    if (!validResize(p, s.l, width, height)) {
        return nullptr;
    }
    Out o(dib::Create(width, height, s.l.bits));
    if (!o.p) {
        return nullptr;
    }
    copyColorTable(p, s.l, o.p);
    const std::vector<uint64_t> rows = nearestIndex(s.l.rows(), uint64_t(height));
    const std::vector<uint64_t> cols = nearestIndex(uint64_t(s.l.width), uint64_t(width));
    const size_t n = size_t(s.l.bits / 8);
    for (uint64_t j = 0; j < uint64_t(height); ++j) {
        const unsigned char* sr = s.row(rows[j]);
        unsigned char* d = o.row(j);
        // 4-bit pixels move as nibbles because source and target pixels can sit in different
        // halves of their bytes; other depths copy n whole bytes.
        if (s.l.bits == 4) {
            for (uint64_t i = 0; i < uint64_t(width); ++i)
                setNibble(d, i, nibble(sr, cols[i]));
        } else {
            for (uint64_t i = 0; i < uint64_t(width); ++i)
                std::memcpy(d + i * n, sr + cols[i] * n, n);
        }
    }
    return o.release();
}

unsigned char* resizeBilinearDib(const unsigned char* p, int width, int height)
{
    if (!p) {
        return nullptr;
    }
    const Layout l = dib::Parse(p);
    if (!validResize(p, l, width, height)) {
        return nullptr;
    }
    switch (l.bits) {
    case 4: {
        // The picture is expanded to 24 bits, blended there and requantised. unique_ptr with free
        // releases each intermediate block on every path.
        std::unique_ptr<unsigned char, decltype(&std::free)> rgb(MCBitmap::Convert4To24(p), &std::free);
        if (!rgb)
            return nullptr;
        std::unique_ptr<unsigned char, decltype(&std::free)> big(bilinearBytes(rgb.get(), width, height),
                                                                 &std::free);
        return big ? MCBitmap::Quantize24To4(big.get()) : nullptr;
    }
    case 16: {
        std::unique_ptr<unsigned char, decltype(&std::free)> rgb(MCBitmap::Convert16To24(p), &std::free);
        if (!rgb)
            return nullptr;
        std::unique_ptr<unsigned char, decltype(&std::free)> big(bilinearBytes(rgb.get(), width, height),
                                                                 &std::free);
        return big ? MCBitmap::Convert24To16(big.get()) : nullptr;
    }
    case 8:
        // Indices of a colour table are not levels: blending them would invent colours.
        if (!grayColorTable(p, l)) {
            // Nearest neighbour keeps the exact indices of a coloured table.
            return resizeNearestDib(p, width, height);
        }
        return bilinearBytes(p, width, height);
    default: return bilinearBytes(p, width, height);
    }
}

}  // namespace

unsigned char* MCBitmap::ResizeDibCanvas(const unsigned char* p, int width, int height, int anchor,
                                         uint32_t fill)
{
    if (!p) {
        return nullptr;
    }
    // An anchor outside 0..8 returns an unchanged copy, not null, so ResizeCanvas still reports
    // success.
    if (anchor < 0 || anchor > 8) {
        return CopyDib(p);
    }
    const Layout l = dib::Parse(p);
    if (!validResize(p, l, width, height)) {
        return nullptr;
    }
    // 4- and 8-bit pictures are expanded, placed and requantised, so fill pixels are counted with
    // the picture's when the new table is built.
    if (l.bits == 4 || l.bits == 8) {
        std::unique_ptr<unsigned char, decltype(&std::free)> rgb(
            l.bits == 4 ? Convert4To24(p) : Convert8To24(p), &std::free);
        if (!rgb)
            return nullptr;
        std::unique_ptr<unsigned char, decltype(&std::free)> canvas(
            canvasDirect(rgb.get(), width, height, anchor, fill), &std::free);
        if (!canvas)
            return nullptr;
        return l.bits == 4 ? Quantize24To4(canvas.get()) : Quantize24To8(canvas.get());
    }
    return canvasDirect(p, width, height, anchor, fill);
}

unsigned char* MCBitmap::CropDib(const unsigned char* p, int x, int y, int width, int height)
{
    if (!p) {
        return nullptr;
    }
    const Dib s{p, dib::Parse(p)};
    if (!supportedDepth(s.l.bits) || s.l.width <= 0) {
        return nullptr;
    }
    // The rectangle clipped to the picture (y from the top); nothing left gives null.
    const int64_t sw = s.l.width, sh = int64_t(s.l.rows());
    // int64_t sums keep x + width from overflowing int. Example: a 100 x 50 picture with x = -10,
    // y = 40, width 30, height 20 clips to columns 0..19 and rows 40..49, a 20 x 10 block.
    const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
    const int64_t x1 = std::min<int64_t>(int64_t(x) + width, sw),
                  y1 = std::min<int64_t>(int64_t(y) + height, sh);
    if (x1 <= x0 || y1 <= y0) {
        return nullptr;
    }
    const int64_t w = x1 - x0, h = y1 - y0;
    Out o(dib::Create(w, h, s.l.bits));
    if (!o.p) {
        return nullptr;
    }
    copyColorTable(p, s.l, o.p);
    const int64_t n = s.l.bits / 8;
    for (int64_t j = 0; j < h; ++j) {
        // Top-based row y0 + j is stored row sh - 1 - (y0 + j). Output row h - 1 - j puts it at
        // top-based place j in the new block.
        const unsigned char* sr = s.row(uint64_t(sh - 1 - (y0 + j)));
        unsigned char* d = o.row(uint64_t(h - 1 - j));
        // An odd x0 moves every 4-bit pixel into the other half of its byte, so those rows are
        // copied nibble by nibble.
        if (s.l.bits == 4) {
            for (int64_t i = 0; i < w; ++i)
                setNibble(d, uint64_t(i), nibble(sr, uint64_t(x0 + i)));
        } else {
            std::memcpy(d, sr + x0 * n, size_t(w * n));
        }
    }
    return o.release();
}

// When the result equals p the caller holds a single block and must not free it twice.
unsigned char* MCBitmap::CropBlackBorder(const unsigned char* p)
{
    if (!p) {
        return nullptr;
    }
    const Layout l = dib::Parse(p);
    unsigned char* rgb = nullptr;
    // Black is tested on a 24-bit copy so that one loop serves every depth. The crop itself is
    // taken from the original block and keeps its depth.
    switch (l.bits) {
    case 4: rgb = Convert4To24(p); break;
    case 8: rgb = Convert8To24(p); break;
    case 16: rgb = Convert16To24(p); break;
    case 24: rgb = CopyDib(p); break;
    case 32: rgb = Convert32To24(p); break;
    default: return const_cast<unsigned char*>(p);
    }
    if (!rgb) {
        return const_cast<unsigned char*>(p);
    }
    const Dib s{rgb, dib::Parse(rgb)};
    const int64_t w = s.l.width, h = int64_t(s.l.rows());
    int64_t left = w, right = -1, top = h, bottom = -1;
    for (int64_t yt = 0; yt < h; ++yt) {
        const unsigned char* r = s.row(uint64_t(h - 1 - yt));
        for (int64_t x = 0; x < w; ++x) {
            // A pixel counts as content when any channel is non-zero. left and right are columns,
            // top and bottom are rows from the top, over all such pixels.
            if (r[3 * x] + r[3 * x + 1] + r[3 * x + 2] != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, yt);
                bottom = std::max(bottom, yt);
            }
        }
    }
    std::free(rgb);
    // right stays -1 only when no pixel was content.
    if (right < 0) {
        return const_cast<unsigned char*>(p);
    }
    // A margin of 5 where the picture has room for it.
    if (left > 5)
        left -= 5;
    if (top > 5)
        top -= 5;
    if (right + 5 < w)
        right += 5;
    if (bottom + 5 < h)
        bottom += 5;
    // Example: content in columns 10..20 of a 100-wide picture becomes 5..25, a width of 21. A
    // left or top of 5 or less is kept as it is. A null from CropDib comes back as null.
    return CropDib(p, int(left), int(top), int(right - left + 1), int(bottom - top + 1));
}

// Rows come out top-down and tightly packed, w * n bytes each with no padding, reordered from the
// stored blue-first order to red first. 4- and 8-bit pixels take the fourth byte from their table
// entry; 16-bit ones get 0.
unsigned char* MCBitmap::DibToPixels(const unsigned char* p)
{
    if (!p) {
        return nullptr;
    }
    const Dib s{p, dib::Parse(p)};
    if (!supportedDepth(s.l.bits) || s.l.width <= 0) {
        return nullptr;
    }
    const uint64_t w = uint64_t(s.l.width), h = s.l.rows();
    const uint64_t n = s.l.bits == 24 ? 3 : 4;
    const uint64_t bytes = w * h * n;
    // At least one byte is requested, so a picture with no rows still yields a block to return.
    auto* out = static_cast<unsigned char*>(std::malloc(size_t(std::max<uint64_t>(bytes, 1))));
    if (!out) {
        return nullptr;
    }
    unsigned char table[1024];
    if (s.l.bits <= 8) {
        dib::ColorTable(p, s.l, table);
    }
    for (uint64_t y = 0; y < h; ++y) {
        const unsigned char* sr = s.row(h - 1 - y);
        unsigned char* d = out + y * w * n;
        for (uint64_t x = 0; x < w; ++x, d += n) {
            uint8_t b, g, r, a = 0;
            switch (s.l.bits) {
            case 4: {
                const unsigned char* e = table + 4 * nibble(sr, x);
                b = e[0];
                g = e[1];
                r = e[2];
                a = e[3];
                break;
            }
            case 8: {
                const unsigned char* e = table + 4 * sr[x];
                b = e[0];
                g = e[1];
                r = e[2];
                a = e[3];
                break;
            }
            case 16: {
                const uint16_t v = dib::get16(sr, 2 * x);
                b = uint8_t((v & 0x1F) << 3);
                g = uint8_t(((v >> 5) & 0x1F) << 3);
                r = uint8_t(((v >> 10) & 0x1F) << 3);
                break;
            }
            case 24:
                b = sr[3 * x];
                g = sr[3 * x + 1];
                r = sr[3 * x + 2];
                break;
            default:
                b = sr[4 * x];
                g = sr[4 * x + 1];
                r = sr[4 * x + 2];
                a = sr[4 * x + 3];
                break;
            }
            d[0] = r;
            d[1] = g;
            d[2] = b;
            if (n == 4)
                d[3] = a;
        }
    }
    return out;
}

MCImage* MCBitmap::ToImage(const unsigned char* p)
{
    unsigned char* pixels = DibToPixels(p);
    if (!pixels) {
        return nullptr;
    }
    // Lower depths come out of the pixel expansion at four bytes a pixel: a 32-bit image.
    const int bits = GetDibBitCount(p) == 24 ? 24 : 32;
    MCImage* image =
        new (std::nothrow) MCImage(pixels, uint32_t(GetDibWidth(p)), GetDibHeight(p), bits, false, 0, 0);
    // pixels is freed whatever the constructor did. An image without data is deleted and reported
    // as null.
    std::free(pixels);
    if (image && !image->GetData()) {
        delete image;
        image = nullptr;
    }
    return image;
}

// ---- the object forms ----

uint32_t MCBitmap::ConvertTo24()
{
    if (!m_pDib) {
        return 0;
    }
    unsigned char* p = nullptr;
    // Depths without a converter return 0 and leave the held block as it is.
    switch (GetBitCount()) {
    case 4: p = Convert4To24(m_pDib); break;
    case 8: p = Convert8To24(m_pDib); break;
    case 16: p = Convert16To24(m_pDib); break;
    // Already 24 bits: nothing is rebuilt and the current size is reported.
    case 24: return m_nSize;
    case 32: p = Convert32To24(m_pDib); break;
    default: return 0;
    }
    // A failed conversion leaves the held DIB in place, matching the 0 result.
    if (!p) {
        return 0;
    }
    Replace(p);
    return m_nSize;
}

uint32_t MCBitmap::ConvertTo32()
{
    if (!m_pDib) {
        return 0;
    }
    unsigned char* p = nullptr;
    switch (GetBitCount()) {
    case 4: p = Convert4To32(m_pDib); break;
    case 8: p = Convert8To32(m_pDib); break;
    case 16: p = Convert16To32(m_pDib); break;
    case 24: p = Convert24To32(m_pDib); break;
    // A 32-bit block is still rebuilt, by copy or through convertUp, so the held block is always
    // replaced on success.
    case 32: p = Convert32To32(m_pDib); break;
    default: return 0;
    }
    if (!p) {
        return 0;
    }
    Replace(p);
    return m_nSize;
}

bool MCBitmap::ResizeCanvas(int width, int height, int anchor, uint32_t fill)
{
    if (!m_pDib) {
        return false;
    }
    // Replace receives the result even when it is null. Success is read back as a non-zero size.
    Replace(ResizeDibCanvas(m_pDib, width, height, anchor, fill));
    return m_nSize != 0;
}
