/*
 * Builds the frame picture in three steps: GetFrameWindow turns the image's window into bounds,
 * FrameLevel maps each stored value through them, and window_picture::Paint applies the colour map
 * and the flags.
 */
#include "volume/frame_bitmap.h"

#include "dicom/dicom_header.h"
#include "volume/window_picture.h"

#include <algorithm>

FrameWindow GetFrameWindow(int32_t centre, int32_t width, int32_t minimum, int32_t maximum)
{
    const int64_t half = int64_t(width) / 2;
    // Computed in 64 bits so that extreme centres and widths cannot overflow. For example, centre
    // 40 and width 400 give a = -159 and b = 241, and a negative width only swaps them.
    const int64_t a = int64_t(centre) - half + 1, b = int64_t(centre) + half + 1;
    FrameWindow w;
    w.lower = std::min(std::min(a, b), int64_t(maximum) - 1);
    w.upper = std::max(a, b);
    if (w.upper == w.lower)
        ++w.upper;
    w.upper = std::max(w.upper, int64_t(minimum) + 1);
    return w;
}

uint8_t FrameLevel(const FrameWindow& window, int64_t value)
{
    // With bounds -159 and 241, value 41 gives 200 / 400 x 255 + 0.5 = 128.
    const double l = double(value - window.lower) / double(window.upper - window.lower) * 255.0 + 0.5;
    // Truncated toward zero, then clamped: anything below 1 is level 0.
    if (!(l >= 1.0))
        return 0;
    if (l >= 255.0)
        return 255;
    return uint8_t(int(l));
}

std::unique_ptr<QImage> CreateBitmapFromImage(const CDicomHeader* header, const MCImage* image, bool invert,
                                              bool /*useModalityLut*/)
{
    if (!window_picture::Paintable(image))
        return nullptr;
    const MCImageData* d = image->GetData();
    const FrameWindow w = GetFrameWindow(d->windowCenter(), d->windowWidth(), d->minimum(), d->maximum());
    window_picture::Rules rules;
    const int index = image->GetColorMap();
    // An index outside 0..11 falls back to entry 7.
    rules.map = &ColorMapTable[size_t(index >= 0 && index <= 11 ? index : 7)];
    rules.invert = invert;
    rules.invertGray8 = invert;
    int padding = 0;
    if (header && header->GetPixelPaddingValue(padding))
        rules.padding = padding;
    return window_picture::Paint(
        image, [&w](int64_t v) { return FrameLevel(w, v); }, rules);
}
