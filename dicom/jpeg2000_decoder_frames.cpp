// The JPEG 2000 decoder as members of CDicomFile.
#include "dicom/dicom_file.h"
#include "dicom/jpeg2000_decoder.h"
#include "dicom/rle_decoder.h"

#include <cstring>
#include <new>
#include <span>
#include <vector>

// ---- CDicomFile members -------------------------------------------------------------------------

namespace {

// Fills frame index of the encapsulated pixel data into a new zeroed block of
// CompressedFrameBufferSize bytes. Allocation failures while joining fragments or decoding are
// caught and returned as false. buffer and size change only on success.
bool DecodeJpeg2000Into(const CDicomHeader& header, const CDicomTag7FE0* pixelData, int index,
                        TagBytes& buffer, uint32_t& size)
{
    std::vector<uint8_t> joined;
    std::span<const uint8_t> codestream;
    try {
        if (!GetEncapsulatedFrame(pixelData, index, header.m_nNumberOfFrames, joined, codestream))
            return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    const uint32_t frameSize = CompressedFrameBufferSize(header);
    if (frameSize == 0)
        return false;
    TagBytes block = MakeTagBytes(frameSize);
    if (!block)
        return false;
    std::memset(block.get(), 0, frameSize);
    Jpeg2000Layout layout;
    // Rows and columns are masked to their low 16 bits before decoding.
    layout.rows = int(uint32_t(header.m_nRows) & 0xFFFFu);
    layout.columns = int(uint32_t(header.m_nColumns) & 0xFFFFu);
    layout.bitsAllocated = header.m_nBitsAllocated;
    // A samples-per-pixel value of 0 is treated as 1.
    layout.samplesPerPixel = header.m_nSamplesPerPixel ? header.m_nSamplesPerPixel : 1;
    bool decoded = false;
    try {
        decoded = DecodeJpeg2000Codestream(codestream, layout, block.get(), frameSize);
    } catch (const std::bad_alloc&) {
        decoded = false;
    }
    if (!decoded)
        return false;
    buffer = std::move(block);
    size = frameSize;
    return true;
}

} // namespace

bool CDicomFile::DecodeJpeg2000Frames()
{
    // Hands DecodeJpeg2000Into to the shared encapsulated-frame loop, which calls it once for each
    // frame.
    return DecodeEncapsulatedFrames(*this, DecodeJpeg2000Into);
}

bool CDicomFile::DecodeJpeg2000Frame(int index, TagBytes& buffer, uint32_t& size)
{
    // Same decoder, applied through the shared helper to the single frame index.
    return DecodeEncapsulatedFrame(*this, index, DecodeJpeg2000Into, buffer, size);
}
