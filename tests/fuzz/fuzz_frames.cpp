// Frame decoding over arbitrary input, two ways: the bytes as a whole file loaded with every frame
// decoded (and again first-frame-only, and lazily from a file held in memory), and a small data set whose pixel-module values
// come from the first bytes with the rest as one frame, so that every photometric interpretation,
// depth and planar configuration meets frames of every length.
#include "dicom/dicom_file.h"
#include "imaging/image_buffer.h"
#include "tests/common/memory_file.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <span>

namespace {

void TouchFrames(CDicomFile& file)
{
    const uint32_t n = file.GetFrameCount();
    for (uint32_t k = 0; k < n && k < 8; ++k) {
        MCImage* image = file.GetFrame(int(k));
        if (image && image->GetData())
            (void)image->GetBits()[0];
    }
}

void FromFile(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    CDicomFile file;
    if (file.Load(bytes, true))
        TouchFrames(file);
    if (file.LoadFirstFrame(bytes))
        TouchFrames(file);
    // Decoding on demand reads the file again, so it needs one.
    static kcommon::MemoryFile memory("fuzz_frames");
    if (memory.Assign(data, size) && file.LoadLazy(QString::fromStdString(memory.Path())))
        TouchFrames(file);
}

void SetUS(CDicomFile& f, uint16_t element, uint16_t v)
{
    CDicomTag tag(0x0028, element);
    tag.SetVR(u"US");
    tag.SetValue(&v, 2);
    f.SetTag(&tag);
}

void FromFields(const uint8_t* data, size_t size)
{
    if (size < 10)
        return;
    static const char* const kPhotometric[] = {
        "MONOCHROME1 ", "MONOCHROME2 ",     "PALETTE COLOR ", "RGB ",     "ARGB", "CMYK", "YBR_FULL",
        "YBR_FULL_422", "YBR_PARTIAL_422 ", "YBR_ICT ",       "YBR_RCT ", "HSV ", "RGBA"};
    static const uint16_t kBits[] = {8, 12, 16, 1, 32};
    static const char* const kSyntax[] = {nullptr, "1.2.840.10008.1.2.4.50", "1.2.840.10008.1.2.5 "};
    CDicomFile f;
    if (const char* uid = kSyntax[data[8] % 3]) {
        CDicomTag ts(0x0002, 0x0010);
        ts.SetVR(u"UI");
        ts.SetValue(uid, uint32_t(std::strlen(uid)));
        f.SetTag(&ts);
    }
    SetUS(f, 0x0002, uint16_t(data[0] % 5));
    {
        const char* pi = kPhotometric[data[1] % (sizeof kPhotometric / sizeof *kPhotometric)];
        CDicomTag tag(0x0028, 0x0004);
        tag.SetVR(u"CS");
        tag.SetValue(pi, uint32_t(std::strlen(pi)));
        f.SetTag(&tag);
    }
    SetUS(f, 0x0006, uint16_t(data[2] & 1));
    SetUS(f, 0x0010, uint16_t(1 + data[3] % 24));
    SetUS(f, 0x0011, uint16_t(1 + data[4] % 24));
    SetUS(f, 0x0100, kBits[data[5] % 5]);
    SetUS(f, 0x0101, kBits[data[5] % 5]);
    SetUS(f, 0x0103, uint16_t(data[6] & 1));
    if (data[7] & 1) {
        const int16_t pad = int16_t(data[7] << 4);
        CDicomTag tag(0x0028, 0x0120);
        tag.SetVR(u"SS");
        tag.SetValue(&pad, 2);
        f.SetTag(&tag);
    }
    if (data[7] & 2) {
        SetUS(f, 0x0106, uint16_t(data[7]));
        SetUS(f, 0x0107, uint16_t(data[7] * 37));
    }
    f.Fill(f.GetTags());
    const uint8_t* frame = data + 10;
    const uint32_t length = uint32_t(size - 10);
    uint32_t outSize = 0;
    TagBytes a = f.ConvertFrame8(frame, length, outSize);
    TagBytes b = f.ConvertFrame16(frame, length, outSize);
    auto pixelData = std::make_unique<CDicomTag7FE0>();
    TagBytes copy = MakeTagBytes(length);
    if (!copy)
        return;
    std::memcpy(copy.get(), frame, length);
    pixelData->AddFrameBuffer(std::move(copy), length);
    f.AppendTag(std::move(pixelData));
    f.DecodeAllFrames();
    TouchFrames(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] == 'F')
        FromFields(data + 1, size - 1);
    else
        FromFile(data, size);
    return 0;
}
