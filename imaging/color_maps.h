#pragma once
// Built-in colour maps, the (empty) user colour-map list and the colour-to-gray table.

#include <array>
#include <cstdint>

// 256 entries of four bytes: R, G, B, 0.
using ColorMap = std::array<uint8_t, 1024>;

// The twelve built-in maps, indexed by an image's colour-map index 0..11 (7 is the gray ramp).
extern const std::array<ColorMap, 12> ColorMapTable;

// Further maps selected by colour-map index 12 + n. Nothing fills the list.
struct UserColorMapList {
    const ColorMap* maps = nullptr;
    int count = 0;
};
extern const UserColorMapList UserColorMaps;

// The map a colour-map index selects: 0..11 built in, 12 + n a user map when the list holds it;
// null for any other index (negative ones included).
const ColorMap* FindColorMap(int colorMapIndex);

// 2^24 gray levels indexed by R * 65536 + G * 256 + B. Built once, thread-safely, on first use;
// read-only afterwards.
void BuildGrayLevelTable();
const uint8_t* GrayLevelTable();
inline uint8_t GrayLevelOf(const uint8_t* table, uint8_t r, uint8_t g, uint8_t b)
{
    return table[(uint32_t(r) << 16) | (uint32_t(g) << 8) | b];
}
