// The JPEG decoder as members of CDicomFile.
#include "dicom/dicom_file.h"
#include "dicom/jpeg_decoder.h"
#include "dicom/rle_decoder.h"

#include <cstring>
#include <new>
#include <span>
#include <vector>

// ---- CDicomFile members -------------------------------------------------------------------------

namespace {

// Bits stored, with 10 read as bits allocated and 12 under "JPEG Lossless" read as 16.
int JpegPrecisionOf(const CDicomHeader& header)
{
    int precision = header.m_nBitsStored;
    if (precision == 10)
        precision = header.m_nBitsAllocated;
    if (precision == 12 && std::strcmp(header.GetCompressionName(), kCompressionJpegLossless) == 0)
        precision = 16;
    return precision;
}

// Decodes frame `index` into a new zeroed block of S bytes. False when the item is missing, the
// block cannot be had, or the stream gives not a single line (unreadable header, a precision
// the frame cannot hold, data broken from the start). A stream that breaks off later still
// gives its frame, rows after the break left 0.
bool DecodeJpegInto(const CDicomHeader& header, const CDicomTag7FE0* pixelData, int index,
                    TagBytes& buffer, uint32_t& size)
{
    std::vector<uint8_t> joined;
    std::span<const uint8_t> stream;
    try {
        if (!GetEncapsulatedFrame(pixelData, index, header.m_nNumberOfFrames, joined, stream))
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
    int lines = 0;
    DecodeJpegMemory(stream.data(), stream.size(), JpegPrecisionOf(header), block.get(), frameSize,
                     header.IsRGB(), &lines);
    if (lines <= 0)
        return false;
    buffer = std::move(block);
    size = frameSize;
    return true;
}

} // namespace

bool CDicomFile::DecodeJpegFrames()
{
    return DecodeEncapsulatedFrames(*this, DecodeJpegInto);
}

bool CDicomFile::DecodeJpegFrame(int index, TagBytes& buffer, uint32_t& size)
{
    return DecodeEncapsulatedFrame(*this, index, DecodeJpegInto, buffer, size);
}
