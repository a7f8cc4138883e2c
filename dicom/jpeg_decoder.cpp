#include "dicom/jpeg_decoder.h"

#include "dicom/dicom_file.h"
#include "dicom/rle_decoder.h"

#include <cstring>
#include <new>
#include <span>
#include <vector>

JpegFrameHeader ReadJpegFrameHeader(const uint8_t* data, size_t length)
{
    JpegFrameHeader header;
    if (!data || length < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return header;
    size_t pos = 2;
    while (pos + 4 <= length) {
        if (data[pos] != 0xFF) {
            ++pos;                      // stray byte between segments: skip it as the library does
            continue;
        }
        const uint8_t marker = data[pos + 1];
        if (marker == 0xFF) {           // fill byte
            ++pos;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {   // TEM, RSTn: no length
            pos += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA)   // EOI or a scan before any frame header
            return header;
        const size_t segment = (size_t(data[pos + 2]) << 8) | data[pos + 3];
        if (segment < 2 || pos + 2 + segment > length)
            return header;
        const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                         marker != 0xCC;
        if (sof) {
            if (segment < 8)
                return header;
            const uint8_t* p = data + pos + 4;
            header.found = true;
            header.marker = marker;
            header.lossless = (marker & 0x03) == 0x03;   // C3, C7, CB, CF
            header.precision = p[0];
            header.height = (p[1] << 8) | p[2];
            header.width = (p[3] << 8) | p[4];
            header.components = p[5];
            return header;
        }
        pos += 2 + segment;
    }
    return header;
}

bool DecodeJpegMemory(const uint8_t* data, size_t length, int precision, uint8_t* buffer,
                      size_t bufferSize, bool photometricRgb, int* linesOut)
{
    if (linesOut)
        *linesOut = 0;
    int sampleBytes = 0;
    int allowed = 0;
    switch (precision) {
    case 8: case 24: case 32: sampleBytes = 1; allowed = 8; break;
    case 12: sampleBytes = 2; allowed = 12; break;
    case 14: case 16: sampleBytes = 2; allowed = 16; break;
    default: return false;
    }
    if (!data || !buffer)
        return false;
    const JpegFrameHeader header = ReadJpegFrameHeader(data, length);
    if (!header.found || header.precision < 2 || header.precision > allowed)
        return false;

    JpegOutput out;
    out.buffer = buffer;
    out.size = bufferSize;
    out.sampleBytes = sampleBytes;
    out.losslessColourAsRgb = sampleBytes == 1;
    out.photometricRgb = photometricRgb;

    JpegDecodeResult result;
    if (header.lossless)
        result = DecodeJpegMemory16(data, length, out);
    else if (header.precision == 8)
        result = DecodeJpegMemory8(data, length, out);
    else if (header.precision == 12)
        result = DecodeJpegMemory12(data, length, out);
    else
        return false;      // lossy streams come in 8 and 12 bits only
    if (linesOut)
        *linesOut = result.lines;
    return result.completed;
}

bool DecodeJpegMemory(const uint8_t* data, uint32_t length, int precision, uint8_t* buffer,
                      uint32_t bufferSize)
{
    return DecodeJpegMemory(data, size_t(length), precision, buffer, size_t(bufferSize), false, nullptr);
}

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
    CDicomTag7FE0* pixelData = FindEncapsulatedPixelData(*this);
    if (!pixelData)
        return false;
    pixelData->FreeFrameBuffers();
    const int frames = m_bFirstFrameOnly ? 1 : m_nNumberOfFrames;
    for (int k = 0; k < frames; ++k) {
        TagBytes buffer;
        uint32_t size = 0;
        if (!DecodeJpegInto(*this, pixelData, k, buffer, size))
            return false;
        if (!pixelData->AddFrameBuffer(std::move(buffer), size))
            return false;
    }
    return true;
}

bool CDicomFile::DecodeJpegFrame(int index, TagBytes& buffer, uint32_t& size)
{
    buffer.reset();
    size = 0;
    if (index < 0 || index >= m_nNumberOfFrames)
        return false;
    return DecodeJpegInto(*this, FindEncapsulatedPixelData(*this), index, buffer, size);
}
