// The JPEG 2000 decoder as members of CDicomFile.
#include "dicom/dicom_file.h"
#include "dicom/codecs/codec_message.h"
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
    info.lowBits = true;
    Jpeg2000Samples samples;
    if (!DecodeJpeg2000Codestream(codestream, layout, out, outSize, &samples)) {
        // Memory that ran out says nothing of the stream; subsampled colour is a pixel format the
        // reader does not show; anything else is a stream that does not decode.
        if (CodecRanOutOfMemory())
            info.failure = FrameFailure::NoMemory;
        else if (samples.subsampled)
            info.failure = FrameFailure::SubsampledColour;
        return false;
    }
    if (layout.samplesPerPixel > 1)
        return true;
    // A codestream wider than Bits Stored holds the data set's words, bits outside the stored ones
    // included, and is read as native words are: the stored bits end at the High Bit. One of the
    // stored precision holds the sample values in its low bits.
    const int stored = header.m_nBitsStored;
    const bool words = samples.precision > stored;
    info.lowBits = !words;
    // Signed samples of another precision are values, a lossy coder's run past the stored range
    // included, as long as the stored bits are the word's low ones; where they end higher up, a
    // wider signed codestream is the words too.
    const bool storedAboveBitZero = stored > 0 && header.m_nHighBit > stored - 1;
    info.signedValues = samples.isSigned && samples.precision != stored && !(words && storedAboveBitZero);
    return true;
}

}  // namespace

EncapsulatedFrameCodec Jpeg2000FrameCodec() { return DecodeJpeg2000; }

bool CDicomFile::DecodeJpeg2000Frames() { return DecodeEncapsulatedFrames(*this, DecodeJpeg2000); }

bool CDicomFile::DecodeJpeg2000Frame(int index, TagBytes& buffer, uint32_t& size)
{
    return DecodeEncapsulatedFrame(*this, index, DecodeJpeg2000, buffer, size);
}
