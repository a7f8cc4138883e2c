// The JPEG decoder as members of CDicomFile.
#include "dicom/dicom_file.h"
#include "dicom/codecs/jpeg_decoder.h"
#include "dicom/codecs/rle_decoder.h"

#include <cstring>
#include <span>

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

// False when the stream gives not a single line (unreadable header, a precision the frame cannot
// hold, a size that cannot fill the frame, data broken from the start). A stream that breaks off later still gives its frame, rows
// after the break left 0.
bool DecodeJpeg(const CDicomHeader& header, std::span<const uint8_t> stream, uint8_t* out, uint32_t outSize)
{
    int lines = 0;
    DecodeJpegMemory(stream.data(), stream.size(), JpegPrecisionOf(header), out, outSize, header.IsRGB(),
                     &lines, int(uint32_t(header.m_nRows) & 0xFFFFu),
                     int(uint32_t(header.m_nColumns) & 0xFFFFu));
    return lines > 0;
}

}  // namespace

EncapsulatedFrameCodec JpegFrameCodec() { return DecodeJpeg; }

bool CDicomFile::DecodeJpegFrames() { return DecodeEncapsulatedFrames(*this, DecodeJpeg); }

bool CDicomFile::DecodeJpegFrame(int index, TagBytes& buffer, uint32_t& size)
{
    return DecodeEncapsulatedFrame(*this, index, DecodeJpeg, buffer, size);
}
