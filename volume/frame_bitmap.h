#pragma once
// The picture of a frame: an image mapped through its window into a 32-bit RGB QImage that the
// panes draw, export and print. Pure function of its arguments, so any thread may call it.

#include <QImage>

#include <cstdint>
#include <memory>

class CDicomHeader;
class MCImage;

// Window bounds of the frame picture from the image's centre, width, minimum and maximum. The upper
// bound is always above the lower one.
struct FrameWindow {
    int64_t lower = 0;
    int64_t upper = 1;
};
FrameWindow GetFrameWindow(int32_t centre, int32_t width, int32_t minimum, int32_t maximum);
// Output level 0..255 of a stored value through the window.
uint8_t FrameLevel(const FrameWindow& window, int64_t value);

// The image through its window: gray data through the image's colour map (an index outside 0..11
// draws with the gray ramp), palette data through its palette, RGB data channel by channel. The
// header's Pixel Padding Value (16-bit gray data) comes out as level 0, black with the gray map, and
// is not inverted; `invert` (MONOCHROME1) inverts every other gray level and leaves palette data
// alone. `useModalityLut` is taken for the frame layer's call and changes nothing: every caller
// passes false. Null when the image has no pixels or memory runs out; the caller owns the result.
std::unique_ptr<QImage> CreateBitmapFromImage(const CDicomHeader* header, const MCImage* image, bool invert,
                                              bool useModalityLut = false);
