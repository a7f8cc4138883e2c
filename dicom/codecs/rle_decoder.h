#pragma once
// RLE Lossless frames (DICOM PS3.5 Annex G): a 64-byte header of sixteen little-endian 32-bit
// numbers (segment count, then each segment's offset from the start of the fragment) followed by
// PackBits segments. The codec works on byte spans only, so it is usable without a data set.

#include <cstddef>
#include <cstdint>
#include <span>

struct RleFrameLayout {
    uint64_t pixels = 0;    // rows x columns
    int bitsAllocated = 8;  // 8 or 16; anything else is refused
    int samplesPerPixel = 1;
    // Colour samples pixel by pixel (planar configuration 0) rather than plane after plane.
    bool interleaved = false;
};

// PackBits: decodes src into at most count bytes dst[0], dst[stride], dst[2 * stride], ...
// Code byte n: 0..127 copies n + 1 bytes, -1..-127 repeats the next byte 1 - n times, -128 is
// skipped. Stops when count bytes are written or the input ends. Answers the bytes written.
size_t DecodePackBits(std::span<const uint8_t> src, uint8_t* dst, size_t count, size_t stride);

// Decodes one fragment into out (outSize bytes, zeroed by the caller; nothing is written past
// it). 8 bits: segment s fills plane s - 1 (P bytes each), or sample s - 1 of every pixel when
// the layout is interleaved and the segments are one per sample. 16 bits, one sample: segment 1
// gives the high bytes, segment 2 the low bytes of little-endian samples.
// False when the header is unusable: fewer than 64 bytes, a segment count outside 1..15 (exactly
// 2 for 16 bits), offsets not ascending or not inside the fragment, or another bits allocated.
bool DecodeRleFragment(std::span<const uint8_t> fragment, const RleFrameLayout& layout, uint8_t* out,
                       size_t outSize);

// ---- shared by the compressed-frame decoders of CDicomFile ------------------------------------
#include "dicom/dicom_tag.h"
#include "dicom/pixel_module.h"

#include <vector>

class CDicomHeader;
class CDicomTag7FE0;

// Bytes of one decoded frame: columns x rows x bits allocated x samples per pixel (0 read as 1)
// / 8, times 3 for one sample per pixel outside MONOCHROME1, MONOCHROME2 and PALETTE COLOR.
// 0 when the description gives no frames (HasDecodablePixelDescription), the dimensions are
// unusable or the size does not fit 32 bits.
uint32_t CompressedFrameBufferSize(const CDicomHeader& header);

// The data set's encapsulated Pixel Data element, or null.
const CDicomTag7FE0* FindEncapsulatedPixelData(const CDicomHeader& header);
CDicomTag7FE0* FindEncapsulatedPixelData(CDicomHeader& header);

// The compressed bytes of frame `index` (from 0) of `frameCount`: item index + 1 when every frame
// has one fragment. A one-frame data set split over several fragments gets all of them joined,
// and frames spread over several fragments are joined by the basic offset table when it has an
// entry per frame, else by the fragments that open a JPEG or JPEG 2000 stream when there is one
// per frame. Joined bytes live in `joined`. False when the item is missing or empty.
bool GetEncapsulatedFrame(const CDicomTag7FE0* pixelData, int index, int frameCount,
                          std::vector<uint8_t>& joined, std::span<const uint8_t>& bytes);
// The items [first, last) GetEncapsulatedFrame takes frame `index` from (their usable values
// joined in order); false when the frame has no item.
bool GetEncapsulatedFrameItems(const CDicomTag7FE0* pixelData, int index, int frameCount, size_t& first,
                               size_t& last);

// What a codec tells about the samples it wrote.
struct CodecFrameInfo {
    // The samples are signed values of the codec's own precision rather than the stored bit
    // patterns: they are kept as they are, where stored patterns of a signed image are extended
    // from its High Bit.
    bool signedValues = false;
    // The samples sit in the low bits whatever the data set's High Bit says: a JPEG or JPEG 2000
    // codestream of Bits Stored precision holds sample values, where RLE, and a codestream of more
    // bits, holds the words as the data set stores them.
    bool lowBits = false;
    // Why the codec gave no frame, when it answers false: a stream cut short or broken (Damaged),
    // or one the codec does not handle, named by the attribute that rules it out.
    FrameFailure failure = FrameFailure::Damaged;
};

// One codec's step: the compressed bytes of one frame into `out` (outSize bytes, zeroed; nothing may
// be written past it). False when the frame cannot be decoded; info.failure then says why.
using EncapsulatedFrameCodec = bool (*)(const CDicomHeader& header, std::span<const uint8_t> bytes,
                                        uint8_t* out, uint32_t outSize, CodecFrameInfo& info);

// Every frame (the first only, for a first-frame-only load) into the Pixel Data element's frame
// buffers, frame k into buffer k. One frame that fails fails the call: skipping it would move every
// later frame to the wrong index.
bool DecodeEncapsulatedFrames(CDicomHeader& header, EncapsulatedFrameCodec codec);

// The codec steps of the three decoders, for decoding a frame into memory of the caller's.
EncapsulatedFrameCodec RleFrameCodec();
EncapsulatedFrameCodec JpegFrameCodec();
EncapsulatedFrameCodec Jpeg2000FrameCodec();

// Frame `index` alone into a new zeroed block of the frame's size; false for an index outside the
// data set's frames, a missing or empty item, a block that cannot be had, or a failed codec.
bool DecodeEncapsulatedFrame(const CDicomHeader& header, int index, EncapsulatedFrameCodec codec,
                             TagBytes& buffer, uint32_t& size);
