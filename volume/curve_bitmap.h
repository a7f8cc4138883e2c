#pragma once
// The picture of a panoramic or paraxial image: the image through its own window into a 32-bit RGB
// QImage that the curve panes draw. Its window rule differs from the frame picture's: the upper
// bound is centre + width / 2 (not one more), bounds that both come out 0 take the image's minimum
// and maximum, and 8-bit gray data is never inverted. Pure function of its arguments.

#include <QImage>

#include <cstdint>
#include <memory>

class MCImage;

struct CurveWindow {
    int64_t lower = 0;
    int64_t upper = 0;
};
// Window bounds from the image header's centre, width, minimum and maximum (width / 2 the integer
// half): a = c - w/2 + 1, b = c + w/2; lower = min(a, b, max - 1); upper = max(a, b), one more when it
// equals lower, then at least min + 1; both 0 give min and max.
CurveWindow GetCurveWindow(int32_t centre, int32_t width, int32_t minimum, int32_t maximum);
// Output level of a value: trunc((v - lower) / (upper - lower) x 255 + 0.5) with the quotient in
// single precision, clamped to 0..255; v itself (clamped) when the bounds are equal.
uint8_t CurveLevel(const CurveWindow& window, int64_t value);

// The image through its window: palette data through its palette (never inverted), 8-bit gray
// through the image's colour map (never inverted), 16-bit gray clamped into min..max, levelled,
// inverted when `invert`, then through the colour map; 24- and 32-bit channel by channel, inverted
// when `invert`. `upsideDown` mirrors the picture top to bottom; the image itself is not touched.
// Null for a null image, an image without pixels or when memory runs out.
std::unique_ptr<QImage> CreateCurveBitmap(const MCImage* image, bool invert, bool upsideDown);

// The picture of a panoramic image kept from one version of the image to the next. When the new
// image keeps the leading columns of the one drawn before (as MCCurveResliceCache tells) and would
// draw them alike (16-bit gray with the same window bounds, colour map, flags and height), only the
// columns after them are drawn. Each picture equals CreateCurveBitmap's. The pictures share one
// block of pixels: each shows what the next one drew, so only the last one made is to be shown.
class MCCurvePicture {
public:
    std::unique_ptr<QImage> Make(const MCImage* image, bool invert, bool upsideDown,
                                 int64_t unchangedColumns);
    void Clear();

private:
    struct Look {
        int64_t lower = 0, upper = 0;
        const void* map = nullptr;
        bool invert = false, flip = false, isSigned = false;
        int height = 0;
        bool operator==(const Look&) const = default;
    };
    std::shared_ptr<QImage> m_pPixels;  // as wide as the widest picture so far, or wider
    Look m_Look;
    int64_t m_nDrawn = 0;  // columns of m_pPixels that hold the last picture
};
