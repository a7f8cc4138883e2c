#pragma once
// JPEG 2000 codestreams of a DICOM frame, through OpenJPEG with a memory stream of our own. The
// encapsulation carries raw J2K codestreams; a frame wrapped in JP2 boxes, as some writers store
// it, is recognised by its signature and read as well.

#include <cstddef>
#include <cstdint>
#include <span>

struct Jpeg2000Layout {
    int rows = 0;
    int columns = 0;
    int bitsAllocated = 8;
    int samplesPerPixel = 1;  // 0 read as 1
};

// Component 0's samples as a codestream declares them.
struct Jpeg2000Samples {
    int precision = 0;  // bits a sample
    bool isSigned = false;
    // A colour component the frame needs is subsampled: the decoder does not upsample, so such a
    // codestream is refused however sound it is.
    bool subsampled = false;
};

// Decodes one codestream into out (outSize bytes, zeroed by the caller; nothing is written past
// it). One sample per pixel: the low byte (8 bits allocated) or the low 16 bits, little endian,
// of each sample of component 0. More samples: the low bytes of components 0, 1 and 2 as R, G, B.
// A larger image is cut to the rows x columns frame (only that part is decoded).
// False when the codestream does not decode, when the image is smaller than the frame, or when a
// component the frame needs is missing, subsampled or smaller than component 0. OpenJPEG's last
// warning or error is kept (LastCodecMessage), never printed.
// `declared` (may be null) gets component 0's precision and signedness, by which the frame decoder
// tells the data set's words from its values, and whether a refusal was for subsampled colour.
bool DecodeJpeg2000Codestream(std::span<const uint8_t> codestream, const Jpeg2000Layout& layout, uint8_t* out,
                              size_t outSize, Jpeg2000Samples* declared = nullptr);
