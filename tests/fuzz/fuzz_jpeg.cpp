// JPEG streams through the three library builds. Byte 0 picks the precision and the photometric
// hint, byte 1 shrinks the frame buffer and may give a frame size; the rest is the stream.
// Streams whose frame header declares a huge image are left out (the library would allocate
// whole-image buffers for them).

#include "dicom/codecs/jpeg_decoder.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    static const int precisions[] = {8, 12, 16, 14, 24, 10, 11, 32};
    const int precision = precisions[data[0] & 7];
    const bool rgb = (data[0] & 8) != 0;
    const uint8_t* stream = data + 2;
    const size_t length = size - 2;
    const JpegFrameHeader header = ReadJpegFrameHeader(stream, length);
    const size_t width = header.found && header.width ? size_t(header.width) : 64;
    const size_t height = header.found && header.height ? size_t(header.height) : 64;
    const size_t comps = header.found && header.components ? size_t(header.components) : 1;
    if (uint64_t(width) * height * comps > (1u << 16))
        return 0;
    size_t bufferSize = width * height * comps * 2;
    bufferSize -= bufferSize * (data[1] & 3) / 4;
    std::vector<uint8_t> out(bufferSize + 1, 0);
    int lines = 0;
    // Bit 2 of byte 1 passes a frame size near the stream's own, as the frame decoder does.
    const int rows = (data[1] & 4) ? int(height) - int((data[1] >> 3) & 3) : 0;
    const int columns = (data[1] & 4) ? int(width) - int((data[1] >> 5) & 1) : 0;
    DecodeJpegMemory(stream, length, precision, out.data(), bufferSize, rgb, &lines, rows, columns);
    return 0;
}
