#pragma once
// Compressed frames made in memory, for tests and benchmarks that need encapsulated data:
//
//   std::vector<uint8_t> j2k = kcommon::EncodeJ2k(w, h, 16, false, {{1, 1, samples}});
//   std::vector<uint8_t> jls = kcommon::EncodeJpegLossless16(pixels.data(), w, h);
//   std::vector<uint8_t> rle = kcommon::EncodeRle16(pixels.data(), pixels.size());

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kcommon {

using Bytes = std::vector<uint8_t>;

struct J2kComponent {
    unsigned dx = 1, dy = 1;
    std::vector<int> samples;  // the component's own width x height
};

// A lossless raw J2K codestream of a width x height image (empty when OpenJPEG refuses it).
// numResolutions 0 keeps the library's default.
Bytes EncodeJ2k(unsigned width, unsigned height, unsigned precision, bool isSigned,
                const std::vector<J2kComponent>& components, int numResolutions = 2);

// Damaged forms of an EncodeJ2k codestream (empty when it is not one). The image and tile sizes of
// its SIZ replaced; its code blocks made 4 x 4 (its COD's exponents set to their least).
Bytes WithJ2kSizes(Bytes codestream, uint32_t width, uint32_t height, uint32_t tileWidth,
                   uint32_t tileHeight);
Bytes WithSmallestJ2kCodeBlocks(Bytes codestream);

// A lossless JPEG (process 14, selection value 1) of gray samples of `precision` bits, 16 or 12
// (empty for any other).
Bytes EncodeJpegLossless16(const uint16_t* pixels, int width, int height, int precision = 16);

// One RLE fragment of 16-bit samples: a 64-byte header and two PackBits segments (high bytes, then
// low bytes), each padded to even length.
Bytes EncodeRle16(const uint16_t* pixels, size_t count);

// PackBits of `in` appended to `out`, padded to even length with a -128 code.
void PackBits(const Bytes& in, Bytes& out);

}  // namespace kcommon
