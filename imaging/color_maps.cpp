#include "imaging/color_maps.h"

#include <atomic>
#include <mutex>

#include <sys/mman.h>

namespace {

struct Knot {
    int index;
    int value;
};
constexpr Knot kEnd{-1, 0};

// Straight lines between the knots of one channel; knots on neighbouring indices make a jump.
constexpr void fillChannel(ColorMap& map, int channel, const Knot* knots)
{
    for (int k = 0; knots[k + 1].index >= 0; ++k) {
        const Knot a = knots[k], b = knots[k + 1];
        const int span = b.index - a.index;
        for (int i = a.index; i <= b.index; ++i) {
            const int num = a.value * (b.index - i) + b.value * (i - a.index);
            // Round half up on non-negative values.
            int v = (num * 2 + span) / (2 * span);
            map[size_t(i) * 4 + size_t(channel)] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
        }
    }
}

constexpr ColorMap knotMap(const Knot* r, const Knot* g, const Knot* b)
{
    ColorMap m{};
    fillChannel(m, 0, r);
    fillChannel(m, 1, g);
    fillChannel(m, 2, b);
    return m;
}

constexpr ColorMap grayRamp()
{
    ColorMap m{};
    for (int i = 0; i < 256; ++i) {
        m[size_t(i) * 4] = m[size_t(i) * 4 + 1] = m[size_t(i) * 4 + 2] = uint8_t(i);
    }
    return m;
}

// Sixteen bands of 16 entries, each ramping from black up to its end colour.
constexpr ColorMap bandMap()
{
    constexpr int ends[16][3] = {{0, 31, 31},    {0, 63, 63},     {0, 95, 95},     {0, 127, 127},
                                 {31, 95, 159},  {63, 63, 191},   {95, 31, 223},   {127, 0, 255},
                                 {159, 191, 31}, {191, 63, 128},  {223, 95, 63},   {255, 127, 3},
                                 {255, 159, 63}, {255, 191, 127}, {255, 223, 191}, {255, 255, 255}};
    ColorMap m{};
    for (int band = 0; band < 16; ++band) {
        for (int k = 0; k < 16; ++k) {
            for (int c = 0; c < 3; ++c) {
                m[size_t(16 * band + k) * 4 + size_t(c)] = uint8_t(ends[band][c] * k / 15);
            }
        }
    }
    return m;
}

// The gray ramp with fifteen colour stops at every sixteenth entry.
constexpr ColorMap grayWithStops()
{
    constexpr int stops[15][3] = {{175, 0, 255}, {95, 0, 255},  {15, 0, 255},  {0, 64, 255},  {0, 143, 255},
                                  {0, 223, 255}, {0, 255, 207}, {0, 255, 128}, {0, 255, 47},  {31, 255, 0},
                                  {111, 255, 0}, {192, 255, 0}, {255, 239, 0}, {255, 159, 0}, {255, 79, 0}};
    ColorMap m = grayRamp();
    for (int s = 0; s < 15; ++s) {
        for (int c = 0; c < 3; ++c) {
            m[size_t(16 * (s + 1)) * 4 + size_t(c)] = uint8_t(stops[s][c]);
        }
    }
    return m;
}

constexpr Knot r0[] = {{0, 0}, {85, 255}, {255, 255}, kEnd};
constexpr Knot g0[] = {{0, 0}, {85, 0}, {170, 255}, {255, 255}, kEnd};
constexpr Knot b0[] = {{0, 0}, {170, 0}, {255, 255}, kEnd};

constexpr Knot r1[] = {{0, 72},    {16, 45},   {31, 0},    {64, 0},    {79, 15},  {94, 18}, {111, 31},
                       {159, 223}, {174, 224}, {223, 255}, {239, 175}, {255, 71}, kEnd};
constexpr Knot g1[] = {{0, 192}, {15, 223}, {31, 233},  {47, 127},  {79, 15},   {95, 0},
                       {160, 1}, {175, 31}, {223, 239}, {239, 223}, {255, 191}, kEnd};
constexpr Knot b1[] = {{0, 0},   {31, 255}, {79, 255}, {110, 209}, {144, 124},
                       {175, 0}, {224, 0},  {239, 11}, {255, 0},   kEnd};

constexpr Knot r2[] = {{0, 0}, {102, 0}, {152, 250}, {153, 0}, {203, 250}, {204, 0}, {255, 255}, kEnd};
constexpr Knot g2[] = {{0, 0},   {51, 0},  {101, 250}, {102, 0}, {152, 250},
                       {153, 0}, {204, 0}, {255, 255}, kEnd};
constexpr Knot b2[] = {{0, 0}, {50, 250}, {51, 0}, {204, 0}, {255, 255}, kEnd};

constexpr Knot r3[] = {{0, 32}, {127, 0}, {191, 255}, {255, 255}, kEnd};
constexpr Knot g3[] = {{0, 200}, {60, 20}, {127, 0}, {191, 2}, {255, 255}, kEnd};
constexpr Knot b3[] = {{0, 255}, {63, 255}, {127, 0}, {223, 0}, {255, 255}, kEnd};

constexpr Knot r5[] = {{0, 0}, {63, 0}, {191, 255}, {255, 255}, kEnd};
constexpr Knot g5[] = {{0, 0}, {63, 127}, {127, 0}, {255, 255}, kEnd};
constexpr Knot b5[] = {{0, 0}, {127, 255}, {191, 0}, {255, 255}, kEnd};

constexpr Knot r8[] = {{0, 0}, {128, 255}, {255, 255}, kEnd};
constexpr Knot g8[] = {{0, 0}, {128, 0}, {255, 255}, kEnd};
constexpr Knot b8[] = {{0, 0}, {191, 0}, {255, 255}, kEnd};

constexpr Knot r9[] = {{0, 0}, {15, 85}, {31, 0}, {127, 0}, {159, 255}, {217, 255}, {255, 171}, kEnd};
constexpr Knot g9[] = {{0, 0}, {63, 0}, {111, 255}, {159, 255}, {217, 0}, {255, 0}, kEnd};
constexpr Knot b9[] = {{0, 0},     {15, 170}, {31, 85},  {63, 255}, {79, 255}, {95, 170},
                       {111, 170}, {127, 0},  {143, 85}, {159, 0},  {255, 0},  kEnd};

constexpr Knot r10[] = {{0, 255}, {51, 0}, {153, 0}, {204, 255}, {255, 255}, kEnd};
constexpr Knot g10[] = {{0, 0}, {51, 0}, {102, 255}, {204, 255}, {255, 0}, kEnd};
constexpr Knot b10[] = {{0, 255}, {102, 255}, {153, 0}, {255, 0}, kEnd};

constexpr Knot r11[] = {{0, 0}, {127, 0}, {159, 255}, {255, 255}, kEnd};
constexpr Knot g11[] = {{0, 0}, {31, 0}, {63, 255}, {159, 255}, {191, 128}, {255, 0}, kEnd};
constexpr Knot b11[] = {{0, 8}, {31, 255}, {63, 255}, {127, 0}, {255, 0}, kEnd};

constexpr std::array<ColorMap, 12> buildTable()
{
    return {knotMap(r0, g0, b0), knotMap(r1, g1, b1), knotMap(r2, g2, b2),    knotMap(r3, g3, b3),
            bandMap(),           knotMap(r5, g5, b5), grayWithStops(),        grayRamp(),
            knotMap(r8, g8, b8), knotMap(r9, g9, b9), knotMap(r10, g10, b10), knotMap(r11, g11, b11)};
}

// The table lives in huge pages where the system offers them: touching 4096 small pages costs far
// more than computing the entries. The static array stands by when no mapping can be had.
constexpr size_t kGrayTableSize = size_t(1) << 24;
uint8_t g_grayFallback[kGrayTableSize];
uint8_t* g_grayLevels = nullptr;
std::once_flag g_grayOnce;

uint8_t* mapGrayTable()
{
    void* p = mmap(nullptr, kGrayTableSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        return g_grayFallback;
    }
    madvise(p, kGrayTableSize, MADV_HUGEPAGE);  // advice only: without it the table still works
    return static_cast<uint8_t*>(p);
}
std::atomic<bool> g_grayBuilt{false};

}  // namespace

// Constant-initialised, so it is ready before any other static initialiser might read it.
constinit const std::array<ColorMap, 12> ColorMapTable = buildTable();
constinit const UserColorMapList UserColorMaps{};

const ColorMap* FindColorMap(int colorMapIndex)
{
    if (colorMapIndex >= 0 && colorMapIndex < 12) {
        return &ColorMapTable[size_t(colorMapIndex)];
    }
    const int n = colorMapIndex - 12;
    if (n >= 0 && UserColorMaps.maps && n < UserColorMaps.count) {
        return &UserColorMaps.maps[n];
    }
    return nullptr;
}

void BuildGrayLevelTable()
{
    if (g_grayBuilt.load(std::memory_order_acquire)) {
        return;
    }
    std::call_once(g_grayOnce, [] {
        // The level is the double-precision 0.299 R + 0.587 G + 0.114 B + 0.5, truncated. In
        // thousandths the sum is the integer t = 299 R + 587 G + 114 B + 500, and the double result
        // lies within 1e-12 of t / 1000, so it truncates to t / 1000 whenever t is not a multiple of
        // 1000. Only those exact ties need the double expression itself; the rest steps through B
        // with a running quotient and remainder.
        g_grayLevels = mapGrayTable();
        uint8_t* out = g_grayLevels;
        for (int r = 0; r < 256; ++r) {
            for (int g = 0; g < 256; ++g) {
                const int t0 = 299 * r + 587 * g + 500;
                int q = t0 / 1000, m = t0 % 1000;
                for (int b = 0; b < 256; ++b) {
                    if (m == 0) {
                        const int v = static_cast<int>(0.299 * r + 0.587 * g + 0.114 * b + 0.5);
                        *out++ = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
                    } else {
                        *out++ = uint8_t(q > 255 ? 255 : q);
                    }
                    m += 114;
                    if (m >= 1000) {
                        m -= 1000;
                        ++q;
                    }
                }
            }
        }
        g_grayBuilt.store(true, std::memory_order_release);
    });
}

const uint8_t* GrayLevelTable()
{
    BuildGrayLevelTable();
    return g_grayLevels;
}
