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
    layout.rows = int(uint32_t(header.m_nRows) & 0xFFFFu);
    layout.columns = int(uint32_t(header.m_nColumns) & 0xFFFFu);
    layout.bitsAllocated = header.m_nBitsAllocated;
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
    CDicomTag7FE0* pixelData = FindEncapsulatedPixelData(*this);
    if (!pixelData)
        return false;
    pixelData->FreeFrameBuffers();
    const int frames = m_bFirstFrameOnly ? 1 : m_nNumberOfFrames;
    for (int k = 0; k < frames; ++k) {
        TagBytes buffer;
        uint32_t size = 0;
        if (!DecodeJpeg2000Into(*this, pixelData, k, buffer, size))
            return false;
        if (!pixelData->AddFrameBuffer(std::move(buffer), size))
            return false;
    }
    return true;
}

bool CDicomFile::DecodeJpeg2000Frame(int index, TagBytes& buffer, uint32_t& size)
{
    buffer.reset();
    size = 0;
    if (index < 0 || index >= m_nNumberOfFrames)
        return false;
    return DecodeJpeg2000Into(*this, FindEncapsulatedPixelData(*this), index, buffer, size);
}
