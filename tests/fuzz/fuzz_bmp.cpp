// .bmp loading: the whole file path (header checks, colour tables, run-length expansion, turning
// top-down rows upright), then what the program does with a loaded picture: depth conversions,
// resampling, canvas, cropping, and the round trip through an image and the windowed rendering.

#include "imaging/bitmap.h"
#include "imaging/image_buffer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

struct DibFree {
    void operator()(unsigned char* p) const { std::free(p); }
};
using Dib = std::unique_ptr<unsigned char, DibFree>;

// Heavier work only on pictures of a sensible size, so one input stays fast.
constexpr uint64_t kMaxPixels = 1u << 12;

void exercise(const unsigned char* dib, const uint8_t* data, size_t size)
{
    const uint64_t pixels = uint64_t(MCBitmap::GetDibWidth(dib)) * MCBitmap::GetDibHeight(dib);
    if (pixels == 0 || pixels > kMaxPixels) {
        return;
    }
    const int w = MCBitmap::GetDibWidth(dib), h = int(MCBitmap::GetDibHeight(dib));
    Dib(MCBitmap::ResizeNearest(dib, 1 + w / 2, 2 * h));
    Dib(MCBitmap::ResizeBilinear(dib, 2 * w, 1 + h / 3));
    Dib(MCBitmap::ResizeDibCanvas(dib, w + 3, h - 1, int(data[size - 1] % 10), 0x00FF8040));
    Dib(MCBitmap::CropDib(dib, int(data[size / 2] % 8) - 2, 1, w, h));
    unsigned char* cropped = MCBitmap::CropBlackBorder(dib);
    if (cropped != dib) {
        std::free(cropped);
    }

    MCBitmap bitmap(MCBitmap::CopyDib(dib));
    if (!bitmap.ConvertTo24()) {
        return;
    }
    Dib(MCBitmap::Quantize24To4(bitmap.GetDib()));
    Dib(MCBitmap::Quantize24To8(bitmap.GetDib()));
    Dib(MCBitmap::Convert24To16(bitmap.GetDib()));
    std::unique_ptr<MCImage> image(MCBitmap::ToImage(bitmap.GetDib()));
    if (!image) {
        return;
    }
    MCImageData* d = image->GetData();
    d->setWindowCenter(int32_t(data[0]) - 64);
    d->setWindowWidth(int32_t(data[size / 3]) - 8);
    image->SetColorMap(int(data[size / 4] % 16) - 2);
    MCBitmap rendered(image.get(), (data[0] & 1) != 0);
    MCBitmap rendered32(image.get(), (data[0] & 2) != 0, true);
    // Gray and palette forms of the same picture.
    MCImage gray(*image);
    MCImageData* g = MCImage::ConvertToGray8(gray.GetData());
    gray.SetData(g);
    MCBitmap renderedGray(&gray, true);
    if (image->ApplyPalette(gray.GetData() ? gray.GetData()->palette() : nullptr)) {
        MCBitmap renderedPalette(image.get(), false);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    std::FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!f) {
        return 0;
    }
    bool topDown = false;
    Dib dib(MCBitmap::LoadBmp(f, &topDown));
    std::fclose(f);
    if (dib) {
        exercise(dib.get(), data, size);
    }
    return 0;
}
