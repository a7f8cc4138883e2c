#pragma once
// Block helpers shared by the image buffer's construction and its conversions.

#include "imaging/image_buffer.h"

#include <cstdint>

namespace image_ops {

// A block for width x height pixels of `bits` (8, 16, 24, 32) with room for `paletteCount` palette
// entries (8-bit blocks always get 256). Width, height, bits, pixel data size and palette count are
// set, the rest of the header is 0; the pixels are zeroed only when asked. Null for another depth,
// for a block that would not fit in 32 bits of size, or when memory runs out.
MCImageData* AllocateBlock(uint32_t width, uint32_t height, int bits, uint32_t paletteCount, bool zeroPixels,
                           bool frame = false);

// The header values a blank block of its depth starts with (8-bit: kind 0, gray-ramp palette, window
// 128/256, range 0..255; 16-bit: kind 2, window and range 0; 24/32-bit: kind 4/5, 128/256, 0..255).
void SetBlankHeader(MCImageData* data);
// AllocateBlock followed by SetBlankHeader.
MCImageData* NewBlankBlock(uint32_t width, uint32_t height, int bits, uint32_t paletteCount, bool zeroPixels);

// Palette bytes of a block by the block rules (8-bit: 1024; 16-bit: 4 x palette count; else 0).
uint64_t PaletteBytes(const MCImageData* data);

// The window mapping of 16-bit samples to gray levels: the level of a stored sample value.
// Widths of 1 or less (including negative ones) map as a threshold at the centre.
uint8_t WindowLevel(int64_t sample, int32_t center, int32_t width);

// The window mapping of every raw 16-bit word (read as signed when isSigned) into `table`.
void WindowTable16(int32_t center, int32_t width, bool isSigned, uint8_t* table /* 65536 */);

}  // namespace image_ops
