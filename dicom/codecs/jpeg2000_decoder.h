#pragma once
// JPEG 2000 codestreams of a DICOM frame, through OpenJPEG with a memory stream of our own. The
// encapsulation carries raw J2K codestreams, not JP2 files.

#include <cstddef>
#include <cstdint>
#include <span>

struct Jpeg2000Layout {
    int rows = 0;
    int columns = 0;
    int bitsAllocated = 8;
    int samplesPerPixel = 1;  // 0 read as 1
};

// Decodes one codestream into out (outSize bytes, zeroed by the caller; nothing is written past
// it). One sample per pixel: the low byte (8 bits allocated) or the low 16 bits, little endian,
// of each sample of component 0. More samples: the low bytes of components 0, 1 and 2 as R, G, B.
// The image is placed at the top-left of the rows x columns frame; a larger image is cut to it.
// False when the codestream does not decode, or when a component the frame needs is missing,
// subsampled or smaller than component 0.
bool DecodeJpeg2000Codestream(std::span<const uint8_t> codestream, const Jpeg2000Layout& layout, uint8_t* out,
                              size_t outSize);
