// RLE fragments and the way frames are found among encapsulated items. Byte 0 picks the layout
// (bits allocated, samples, planar configuration, frame count), bytes 1-2 the frame size; the
// rest is cut into items (2-byte little-endian length, then the bytes), item 0 being the offset
// table. Every frame is located and decoded.

#include "dicom/dicom_tag.h"
#include "dicom/pixel_module.h"
#include "dicom/codecs/rle_decoder.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const uint8_t flags = data[0];
    RleFrameLayout layout;
    layout.bitsAllocated = (flags & 1) ? 16 : 8;
    layout.samplesPerPixel = (flags & 2) ? 3 : 1;
    layout.interleaved = (flags & 4) != 0;
    const int frames = 1 + ((flags >> 3) & 3);
    const unsigned rows = 1 + (data[1] & 63);
    const unsigned columns = 1 + (data[2] & 63);
    layout.pixels = uint64_t(rows) * columns;
    const size_t frameSize =
        size_t(layout.pixels) * size_t(layout.bitsAllocated / 8) * size_t(layout.samplesPerPixel);

    CDicomTag7FE0 pixelData;
    size_t pos = 3;
    while (pos + 2 <= size) {
        size_t length = size_t(data[pos]) | (size_t(data[pos + 1]) << 8);
        pos += 2;
        if (length > size - pos)
            length = size - pos;
        auto item = std::make_unique<CDicomTag>(0xFFFE, 0xE000);
        if (length)
            item->SetValue(data + pos, uint32_t(length));
        pixelData.AddChild(std::move(item));
        pos += length;
    }

    std::vector<uint8_t> out(frameSize + 1, 0);
    for (int k = 0; k < frames; ++k) {
        std::vector<uint8_t> joined;
        std::span<const uint8_t> fragment;
        if (!GetEncapsulatedFrame(&pixelData, k, frames, joined, fragment))
            continue;
        // One byte less than the frame needs, so writes past the buffer show.
        DecodeRleFragment(fragment, layout, out.data(), frameSize - (flags & 0x80 ? 1 : 0));
    }
    return 0;
}
