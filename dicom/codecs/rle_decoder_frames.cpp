// The RLE decoder as members of CDicomFile, and the frame size and Pixel Data look-up shared by
// the compressed-frame decoders.
#include "dicom/dicom_file.h"
#include "dicom/codecs/rle_decoder.h"

#include <cstring>
#include <new>
#include <span>
#include <vector>

uint32_t CompressedFrameBufferSize(const CDicomHeader& header)
{
    if (!header.HasDecodablePixelDescription())
        return 0;
    const uint64_t rows = uint64_t(header.GetRows());
    const uint64_t columns = uint64_t(header.GetColumns());
    const uint64_t samples = header.m_nSamplesPerPixel ? header.m_nSamplesPerPixel : 1;
    uint64_t size = columns * rows * uint64_t(header.m_nBitsAllocated) * samples / 8;
    if (samples == 1 && !header.IsMonochrome1() && !header.IsMonochrome2() && !header.IsPaletteColor())
        size *= 3;
    if (size == 0 || size > 0xFFFFFFFFull)
        return 0;
    return uint32_t(size);
}

const CDicomTag7FE0* FindEncapsulatedPixelData(const CDicomHeader& header)
{
    return dynamic_cast<const CDicomTag7FE0*>(header.FindTag(0x7FE0, 0x0010));
}

CDicomTag7FE0* FindEncapsulatedPixelData(CDicomHeader& header)
{
    return dynamic_cast<CDicomTag7FE0*>(header.FindTag(0x7FE0, 0x0010));
}

namespace {

// Frame `index` of the encapsulated data into a new zeroed block of the frame's size. The frame's
// bytes are found first, so a frame without any costs no block.
bool DecodeFrameInto(const CDicomHeader& header, const CDicomTag7FE0* pixelData, int index,
                     EncapsulatedFrameCodec codec, TagBytes& buffer, uint32_t& size)
{
    if (!pixelData)
        return false;
    const uint32_t frameSize = CompressedFrameBufferSize(header);
    if (frameSize == 0)
        return false;
    try {
        std::vector<uint8_t> joined;
        std::span<const uint8_t> bytes;
        if (!GetEncapsulatedFrame(pixelData, index, header.m_nNumberOfFrames, joined, bytes))
            return false;
        TagBytes block = MakeTagBytes(frameSize);
        if (!block)
            return false;
        std::memset(block.get(), 0, frameSize);
        CodecFrameInfo info;
        if (!codec(header, bytes, block.get(), frameSize, info))
            return false;
        buffer = std::move(block);
        size = frameSize;
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace

bool DecodeEncapsulatedFrames(CDicomHeader& header, EncapsulatedFrameCodec codec)
{
    CDicomTag7FE0* pixelData = FindEncapsulatedPixelData(header);
    if (!pixelData)
        return false;
    pixelData->FreeFrameBuffers();
    const int frames = header.m_bFirstFrameOnly ? 1 : header.m_nNumberOfFrames;
    for (int k = 0; k < frames; ++k) {
        TagBytes buffer;
        uint32_t size = 0;
        if (!DecodeFrameInto(header, pixelData, k, codec, buffer, size))
            return false;
        if (!pixelData->AddFrameBuffer(std::move(buffer), size))
            return false;
    }
    return true;
}

bool DecodeEncapsulatedFrame(const CDicomHeader& header, int index, EncapsulatedFrameCodec codec,
                             TagBytes& buffer, uint32_t& size)
{
    buffer.reset();
    size = 0;
    if (index < 0 || index >= header.m_nNumberOfFrames)
        return false;
    return DecodeFrameInto(header, FindEncapsulatedPixelData(header), index, codec, buffer, size);
}

// ---- CDicomFile members -------------------------------------------------------------------------

namespace {

RleFrameLayout RleLayoutOf(const CDicomHeader& header)
{
    RleFrameLayout layout;
    layout.pixels = uint64_t(header.GetRows()) * uint64_t(header.GetColumns());
    layout.bitsAllocated = header.m_nBitsAllocated;
    layout.samplesPerPixel = header.m_nSamplesPerPixel ? header.m_nSamplesPerPixel : 1;
    // The frame decoder reads colour samples by the data set's planar configuration, so the
    // planes of the RLE segments are laid out that way.
    layout.interleaved = layout.samplesPerPixel > 1 && header.m_nPlanarConfiguration == 0;
    return layout;
}

// False when the fragment's header is unusable, or the frame is of a kind the decoder has no layout
// for: 12 bits allocated, and 16-bit samples of more than one a pixel.
bool DecodeRle(const CDicomHeader& header, std::span<const uint8_t> fragment, uint8_t* out, uint32_t outSize,
               CodecFrameInfo& info)
{
    const RleFrameLayout layout = RleLayoutOf(header);
    if (DecodeRleFragment(fragment, layout, out, outSize))
        return true;
    if (layout.bitsAllocated != 8 && layout.bitsAllocated != 16)
        info.failure = FrameFailure::BitsAllocated;
    else if (layout.bitsAllocated == 16 && layout.samplesPerPixel > 1)
        info.failure = FrameFailure::SamplesPerPixel;
    return false;
}

}  // namespace

EncapsulatedFrameCodec RleFrameCodec() { return DecodeRle; }

bool CDicomFile::DecodeRleFrames() { return DecodeEncapsulatedFrames(*this, DecodeRle); }

bool CDicomFile::DecodeRleFrame(int index, TagBytes& buffer, uint32_t& size)
{
    return DecodeEncapsulatedFrame(*this, index, DecodeRle, buffer, size);
}
