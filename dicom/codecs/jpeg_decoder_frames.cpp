// The JPEG decoder as members of CDicomFile.
#include "dicom/dicom_file.h"
#include "dicom/codecs/codec_message.h"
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
// hold, a size that cannot fill the frame, data broken from the start) and when its bytes end
// before its image does: the rest of such a frame was never stored, so it is a damaged frame, not
// a dark one. A library error later in a complete stream still gives its frame, rows after the
// error left 0. A precision the rule refuses (from Bits Stored), or a stream wider than the samples
// it picks, is a pixel format the reader does not handle, not a damaged stream. So is colour in
// 16-bit words: the frames read such words as grey samples only.
bool DecodeJpeg(const CDicomHeader& header, std::span<const uint8_t> stream, uint8_t* out, uint32_t outSize,
                CodecFrameInfo& info)
{
    const bool words = header.m_nBitsAllocated == 16;
    if (words && header.m_nSamplesPerPixel > 1) {
        info.failure = FrameFailure::SamplesPerPixel;
        return false;
    }
    // A stream wider than Bits Stored holds the data set's words (as a true lossless coder keeps
    // them, bits outside the stored ones included), read as native words are; one of the stored
    // precision holds the sample values in its low bits.
    const JpegFrameHeader frame = ReadJpegFrameHeader(stream.data(), stream.size());
    info.lowBits = !(frame.found && frame.precision > header.m_nBitsStored);
    int lines = 0;
    bool cutShort = false;
    const int precision = JpegPrecisionOf(header);
    // Bits Stored 8 in 16-bit words: each 8-bit sample fills a word of the frame, as the samples of
    // a 16-bit precision do; packed two to a word they would show the picture twice, half as wide.
    DecodeJpegMemory(stream.data(), stream.size(), precision, out, outSize, header.IsRGB(), &lines,
                     int(uint32_t(header.m_nRows) & 0xFFFFu), int(uint32_t(header.m_nColumns) & 0xFFFFu),
                     &cutShort, words);
    // A library that ran out of memory, even after some lines, tells nothing of the stream.
    if (CodecRanOutOfMemory()) {
        info.failure = FrameFailure::NoMemory;
        return false;
    }
    if (lines > 0 && !cutShort)
        return true;
    const int holds = JpegSamplePrecision(precision);
    if (holds == 0 || (frame.found && frame.precision > holds))
        info.failure = FrameFailure::BitsStored;
    return false;
}

}  // namespace

EncapsulatedFrameCodec JpegFrameCodec() { return DecodeJpeg; }

bool CDicomFile::DecodeJpegFrames() { return DecodeEncapsulatedFrames(*this, DecodeJpeg); }

bool CDicomFile::DecodeJpegFrame(int index, TagBytes& buffer, uint32_t& size)
{
    return DecodeEncapsulatedFrame(*this, index, DecodeJpeg, buffer, size);
}
