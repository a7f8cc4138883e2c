// JPEG 2000 codestreams and JP2 files through OpenJPEG. Byte 0 picks bits allocated and samples
// per pixel, bytes 1-2 the frame's rows and columns; the rest is the codestream. Codestreams whose
// SIZ segment declares a huge image or tile are left out (OpenJPEG would allocate for them).

#include "dicom/codecs/jpeg2000_decoder.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

uint32_t BE32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    Jpeg2000Layout layout;
    layout.bitsAllocated = (data[0] & 1) ? 16 : 8;
    layout.samplesPerPixel = (data[0] & 2) ? 3 : 1;
    layout.rows = 1 + (data[1] & 127);
    layout.columns = 1 + (data[2] & 127);
    const uint8_t* codestream = data + 3;
    const size_t length = size - 3;
    // SOC, then SIZ: Lsiz, Rsiz, Xsiz, Ysiz, XOsiz, YOsiz, XTsiz, YTsiz, XTOsiz, YTOsiz, Csiz. A JP2
    // file carries its codestream in a box further on; the first SOC and SIZ found is checked.
    for (size_t at = 0; at + 4 <= length; ++at) {
        const uint8_t* c = codestream + at;
        if (c[0] != 0xFF || c[1] != 0x4F || c[2] != 0xFF || c[3] != 0x51)
            continue;
        if (length - at < 42)
            return 0;
        const uint64_t width = BE32(c + 8) - uint64_t(BE32(c + 16) <= BE32(c + 8) ? BE32(c + 16) : 0);
        const uint64_t height = BE32(c + 12) - uint64_t(BE32(c + 20) <= BE32(c + 12) ? BE32(c + 20) : 0);
        const uint64_t tile = uint64_t(BE32(c + 24)) * BE32(c + 28);
        const uint64_t comps = (uint64_t(c[40]) << 8) | c[41];
        if (width * height * (comps ? comps : 1) > (1u << 18) || tile > (1u << 20) || comps > 16)
            return 0;
        break;
    }
    const size_t frameSize = size_t(layout.rows) * size_t(layout.columns) * size_t(layout.bitsAllocated / 8) *
                             size_t(layout.samplesPerPixel);
    std::vector<uint8_t> out(frameSize, 0);
    DecodeJpeg2000Codestream(std::span<const uint8_t>(codestream, length), layout, out.data(), out.size());
    return 0;
}
