// The built-in colour maps at their knots and rules, the user-map lookup and the gray-level table.

#include "imaging/color_maps.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// A knot pairs a table entry index with that channel's value there.
struct Knot {
    int index, value;
};
struct Channels {
    std::vector<Knot> r, g, b;
};

// The knots of the maps defined as straight lines.
const std::vector<std::pair<int, Channels>>& knotMaps()
{
    // Built once on first call; each entry pairs a map index with its red, green and blue knot
    // lists.
    static const std::vector<std::pair<int, Channels>> maps = {
        {0,
         {{{0, 0}, {85, 255}, {255, 255}},
          {{0, 0}, {85, 0}, {170, 255}, {255, 255}},
          {{0, 0}, {170, 0}, {255, 255}}}},
        {1,
         {{{0, 72},
           {16, 45},
           {31, 0},
           {64, 0},
           {79, 15},
           {94, 18},
           {111, 31},
           {159, 223},
           {174, 224},
           {223, 255},
           {239, 175},
           {255, 71}},
          {{0, 192},
           {15, 223},
           {31, 233},
           {47, 127},
           {79, 15},
           {95, 0},
           {160, 1},
           {175, 31},
           {223, 239},
           {239, 223},
           {255, 191}},
          {{0, 0}, {31, 255}, {79, 255}, {110, 209}, {144, 124}, {175, 0}, {224, 0}, {239, 11}, {255, 0}}}},
        {2,
         {{{0, 0}, {102, 0}, {152, 250}, {153, 0}, {203, 250}, {204, 0}, {255, 255}},
          {{0, 0}, {51, 0}, {101, 250}, {102, 0}, {152, 250}, {153, 0}, {204, 0}, {255, 255}},
          {{0, 0}, {50, 250}, {51, 0}, {204, 0}, {255, 255}}}},
        {3,
         {{{0, 32}, {127, 0}, {191, 255}, {255, 255}},
          {{0, 200}, {60, 20}, {127, 0}, {191, 2}, {255, 255}},
          {{0, 255}, {63, 255}, {127, 0}, {223, 0}, {255, 255}}}},
        {5,
         {{{0, 0}, {63, 0}, {191, 255}, {255, 255}},
          {{0, 0}, {63, 127}, {127, 0}, {255, 255}},
          {{0, 0}, {127, 255}, {191, 0}, {255, 255}}}},
        {7, {{{0, 0}, {255, 255}}, {{0, 0}, {255, 255}}, {{0, 0}, {255, 255}}}},
        {8,
         {{{0, 0}, {128, 255}, {255, 255}}, {{0, 0}, {128, 0}, {255, 255}}, {{0, 0}, {191, 0}, {255, 255}}}},
        {9,
         {{{0, 0}, {15, 85}, {31, 0}, {127, 0}, {159, 255}, {217, 255}, {255, 171}},
          {{0, 0}, {63, 0}, {111, 255}, {159, 255}, {217, 0}, {255, 0}},
          {{0, 0},
           {15, 170},
           {31, 85},
           {63, 255},
           {79, 255},
           {95, 170},
           {111, 170},
           {127, 0},
           {143, 85},
           {159, 0},
           {255, 0}}}},
        {10,
         {{{0, 255}, {51, 0}, {153, 0}, {204, 255}, {255, 255}},
          {{0, 0}, {51, 0}, {102, 255}, {204, 255}, {255, 0}},
          {{0, 255}, {102, 255}, {153, 0}, {255, 0}}}},
        {11,
         {{{0, 0}, {127, 0}, {159, 255}, {255, 255}},
          {{0, 0}, {31, 0}, {63, 255}, {159, 255}, {191, 128}, {255, 0}},
          {{0, 8}, {31, 255}, {63, 255}, {127, 0}, {255, 0}}}},
    };
    return maps;
}

// Each map is read as 256 entries of 4 bytes, in order red, green, blue and a fourth byte.
int entry(int map, int i, int channel) { return ColorMapTable[size_t(map)][size_t(i) * 4 + size_t(channel)]; }

}  // namespace

// Between consecutive knots each entry must lie within 3 of the straight line, and the knots
// themselves must match exactly. Knot indices strictly increase in every list, so the divisor is
// never zero, and knots one index apart, as at 152 and 153 in map 2, let a channel jump.
TEST(ColorMaps, LinesThroughTheirKnots)
{
    for (const auto& [map, ch] : knotMaps()) {
        const std::vector<Knot>* channels[] = {&ch.r, &ch.g, &ch.b};
        for (int c = 0; c < 3; ++c) {
            const auto& knots = *channels[c];
            for (size_t k = 0; k + 1 < knots.size(); ++k) {
                const Knot a = knots[k], b = knots[k + 1];
                for (int i = a.index; i <= b.index; ++i) {
                    const double line =
                        a.value + double(b.value - a.value) * (i - a.index) / (b.index - a.index);
                    EXPECT_NEAR(entry(map, i, c), line, 3.0)
                        << "map " << map << " channel " << c << " entry " << i;
                }
                EXPECT_EQ(entry(map, a.index, c), a.value) << "map " << map << " knot " << a.index;
                EXPECT_EQ(entry(map, b.index, c), b.value) << "map " << map << " knot " << b.index;
            }
        }
    }
}

TEST(ColorMaps, CharacterOfTheKnotMaps)
{
    // Heat in steps of 3 for red; the hue circle ends where it starts (green); the five ramps of
    // map 2 each start from black.
    EXPECT_EQ(entry(0, 1, 0), 3);
    EXPECT_EQ(entry(0, 2, 0), 6);
    EXPECT_EQ(entry(1, 0, 1), 192);
    EXPECT_EQ(entry(1, 255, 1), 191);
    for (int start : {51, 102, 153, 204}) {
        EXPECT_EQ(entry(2, start, 0) + entry(2, start, 1) + entry(2, start, 2), 0) << start;
    }
    // Map 2 blue climbs 250 over 50 entries, 5 per step.
    EXPECT_EQ(entry(2, 1, 2), 5);
    EXPECT_EQ(entry(10, 1, 0), 250);
    // Map 11 blue runs from 8 to 255 over 31 entries: 8 + 247/31 is about 15.97.
    EXPECT_NEAR(entry(11, 1, 2), 16, 1);
}

// Map 4 is 16 bands of 16 entries; each channel rises from 0 to the band's end value, entry k
// holding end * k / 15 with integer division, e.g. band 4 blue at k = 5 is 159 * 5 / 15 = 53.
TEST(ColorMaps, BandAndStopRules)
{
    const int ends[16][3] = {{0, 31, 31},    {0, 63, 63},     {0, 95, 95},     {0, 127, 127},
                             {31, 95, 159},  {63, 63, 191},   {95, 31, 223},   {127, 0, 255},
                             {159, 191, 31}, {191, 63, 128},  {223, 95, 63},   {255, 127, 3},
                             {255, 159, 63}, {255, 191, 127}, {255, 223, 191}, {255, 255, 255}};
    for (int b = 0; b < 16; ++b) {
        for (int k = 0; k < 16; ++k) {
            for (int c = 0; c < 3; ++c) {
                ASSERT_EQ(entry(4, 16 * b + k, c), ends[b][c] * k / 15) << b << " " << k << " " << c;
            }
        }
    }
    // Map 6 is the gray ramp except at 16, 32, ..., 240, which hold these 15 stops; map 7 is the
    // plain ramp.
    const int stops[15][3] = {{175, 0, 255}, {95, 0, 255},  {15, 0, 255},  {0, 64, 255},  {0, 143, 255},
                              {0, 223, 255}, {0, 255, 207}, {0, 255, 128}, {0, 255, 47},  {31, 255, 0},
                              {111, 255, 0}, {192, 255, 0}, {255, 239, 0}, {255, 159, 0}, {255, 79, 0}};
    for (int i = 0; i < 256; ++i) {
        for (int c = 0; c < 3; ++c) {
            const bool stop = i % 16 == 0 && i >= 16 && i <= 240;
            ASSERT_EQ(entry(6, i, c), stop ? stops[i / 16 - 1][c] : i) << i;
            ASSERT_EQ(entry(7, i, c), i);
        }
    }
    // The fourth byte is 0 in all 256 entries of all 12 built-in maps.
    for (int m = 0; m < 12; ++m) {
        for (int i = 0; i < 256; ++i) {
            ASSERT_EQ(entry(m, i, 3), 0) << m << " " << i;
        }
    }
}

TEST(ColorMaps, IndexSelectsABuiltInMapOrNothing)
{
    for (int i = 0; i < 12; ++i) {
        // Indices 0 to 11 return the address of the built-in table entry itself.
        EXPECT_EQ(FindColorMap(i), &ColorMapTable[size_t(i)]);
    }
    // The user list is empty, so 12 and above select nothing, as does -1 (the image's own palette).
    EXPECT_EQ(UserColorMaps.count, 0);
    EXPECT_EQ(FindColorMap(12), nullptr);
    EXPECT_EQ(FindColorMap(40), nullptr);
    EXPECT_EQ(FindColorMap(-1), nullptr);
}

// Gray is 0.299 R + 0.587 G + 0.114 B plus 0.5, truncated and capped at 255; (10, 20, 30) gives
// 2.99 + 11.74 + 3.42 + 0.5 = 18.65, so 18.
TEST(GrayLevels, WeightedSumRoundedAndClamped)
{
    const uint8_t* t = GrayLevelTable();
    struct Case {
        int r, g, b, gray;
    };
    const Case cases[] = {{0, 0, 0, 0},    {255, 255, 255, 255}, {255, 0, 0, 76}, {0, 255, 0, 150},
                          {0, 0, 255, 29}, {128, 128, 128, 128}, {1, 1, 1, 1},    {10, 20, 30, 18}};
    for (const Case& k : cases) {
        EXPECT_EQ(GrayLevelOf(t, uint8_t(k.r), uint8_t(k.g), uint8_t(k.b)), k.gray)
            << k.r << " " << k.g << " " << k.b;
    }
    // Every entry against the formula as written (the table is built by a faster route).
    for (uint32_t i = 0; i < (1u << 24); ++i) {
        // The table is indexed by red << 16 | green << 8 | blue, 2^24 entries in all.
        const int r = int(i >> 16), g = int((i >> 8) & 255), b = int(i & 255);
        const int want = std::min(255, static_cast<int>(0.299 * r + 0.587 * g + 0.114 * b + 0.5));
        ASSERT_EQ(t[i], want) << r << " " << g << " " << b;
    }
}
