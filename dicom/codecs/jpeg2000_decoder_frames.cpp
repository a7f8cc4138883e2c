// The JPEG 2000 decoder as members of CDicomFile.
#include "dicom/dicom_file.h"
#include "dicom/codecs/jpeg2000_decoder.h"
#include "dicom/codecs/rle_decoder.h"

#include <span>

// ---- CDicomFile members -------------------------------------------------------------------------

namespace {

bool DecodeJpeg2000(const CDicomHeader& header, std::span<const uint8_t> codestream, uint8_t* out,
                    uint32_t outSize, CodecFrameInfo& info)
{
    Jpeg2000Layout layout;
    layout.rows = int(header.GetRows());
    layout.columns = int(header.GetColumns());
    layout.bitsAllocated = header.m_nBitsAllocated;
    layout.samplesPerPixel = header.m_nSamplesPerPixel ? header.m_nSamplesPerPixel : 1;
    layout.bitsStored = header.m_nBitsStored;
    info.lowBits = true;
    return DecodeJpeg2000Codestream(codestream, layout, out, outSize, &info.signedValues);
}

}  // namespace

EncapsulatedFrameCodec Jpeg2000FrameCodec() { return DecodeJpeg2000; }

bool CDicomFile::DecodeJpeg2000Frames() { return DecodeEncapsulatedFrames(*this, DecodeJpeg2000); }

bool CDicomFile::DecodeJpeg2000Frame(int index, TagBytes& buffer, uint32_t& size)
{
    return DecodeEncapsulatedFrame(*this, index, DecodeJpeg2000, buffer, size);
}
