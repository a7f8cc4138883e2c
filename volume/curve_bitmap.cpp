/*
 * Turns an image's pixels into a 32-bit RGB picture through a window. GetCurveWindow derives the
 * bounds from the image header, and CurveLevel maps each value to 0..255 within them.
 * CreateCurveBitmap paints a whole new picture through window_picture::Paint. MCCurvePicture::Make
 * keeps one block of pixels between calls and repaints from the first changed column while the
 * look stays the same. Each picture it returns holds its own reference to that block.
 */
#include "volume/curve_bitmap.h"

#include "framework/stage_trace.h"
#include "volume/window_picture.h"

#include <algorithm>
#include <climits>
#include <new>

CurveWindow GetCurveWindow(int32_t centre, int32_t width, int32_t minimum, int32_t maximum)
{
    const int64_t half = int64_t(width) / 2;
    const int64_t a = int64_t(centre) - half + 1, b = int64_t(centre) + half;
    CurveWindow w;
    // Capping lower at maximum - 1 keeps a window set above the data range starting inside it.
    w.lower = std::min({a, b, int64_t(maximum) - 1});
    // For centre 100 and width 50: half 25, a 76, b 125, so lower 76 (given a maximum above 76)
    // and upper 125. By here lower never exceeds upper.
    w.upper = std::max(a, b);
    if (w.upper == w.lower)
        ++w.upper;
    // The bump above and this floor leave upper at least lower + 1, so the division in CurveLevel
    // has a non-zero divisor.
    w.upper = std::max(w.upper, int64_t(minimum) + 1);
    if (w.lower == 0 && w.upper == 0) {
        w.lower = minimum;
        w.upper = maximum;
    }
    return w;
}

uint8_t CurveLevel(const CurveWindow& window, int64_t value)
{
    // Only a window not made by GetCurveWindow can have equal bounds here.
    if (window.upper == window.lower)
        return uint8_t(std::clamp<int64_t>(value, 0, 255));
    // With bounds 76 and 125, value 100 gives q = 24 / 49 ≈ 0.4898, so l ≈ 125.4 and the level is
    // 125.
    const float q = float(value - window.lower) / float(window.upper - window.lower);
    const double l = double(q) * 255.0 + 0.5;
    // Truncated toward zero, then clamped: anything below 1 is level 0.
    if (!(l >= 1.0))
        return 0;
    if (l >= 255.0)
        return 255;
    return uint8_t(int(l));
}

std::unique_ptr<QImage> CreateCurveBitmap(const MCImage* image, bool invert, bool upsideDown)
{
    if (!window_picture::Paintable(image))
        return nullptr;
    const MCImageData* d = image->GetData();
    // The block must hold every pixel its header promises.
    const uint64_t need = uint64_t(MCImage::GetPixelOffset(d)) +
                          uint64_t(d->width()) * d->height() * uint64_t(d->bitsPerPixel() / 8);
    if (image->GetDataSizeBytes() < need)
        return nullptr;
    const CurveWindow w = GetCurveWindow(d->windowCenter(), d->windowWidth(), d->minimum(), d->maximum());
    window_picture::Rules rules;
    const ColorMap* map = FindColorMap(image->GetColorMap());
    // When the image names no known colour map, a fixed entry of ColorMapTable is used.
    rules.map = map ? map : &ColorMapTable[7];
    rules.invert = invert;
    rules.invertGray8 = false;  // 8-bit gray curve pictures are never inverted
    rules.flip = upsideDown;
    return window_picture::Paint(
        image, [&w](int64_t v) { return CurveLevel(w, v); }, rules);
}

void MCCurvePicture::Clear()
{
    m_pPixels.reset();
    m_nDrawn = 0;
}

std::unique_ptr<QImage> MCCurvePicture::Make(const MCImage* image, bool invert, bool upsideDown,
                                             int64_t unchangedColumns)
{
    const fw::Stage stage("curve picture");
    const MCImageData* d = image ? image->GetData() : nullptr;
    // Only the panoramic image's own kind is kept; any other is drawn afresh.
    if (!window_picture::Paintable(image) || d->bitsPerPixel() != 16 || image->IsPaletteColor()) {
        Clear();
        return CreateCurveBitmap(image, invert, upsideDown);
    }
    const uint64_t need = uint64_t(MCImage::GetPixelOffset(d)) + uint64_t(d->width()) * d->height() * 2;
    if (image->GetDataSizeBytes() < need)
        return nullptr;
    const CurveWindow w = GetCurveWindow(d->windowCenter(), d->windowWidth(), d->minimum(), d->maximum());
    const ColorMap* map = FindColorMap(image->GetColorMap());
    window_picture::Rules rules;
    rules.map = map ? map : &ColorMapTable[7];
    rules.invert = invert;
    rules.flip = upsideDown;
    // Look gathers everything that decides a pixel's colour; the kept columns are reused only when
    // it equals the last one.
    const Look look{w.lower, w.upper, rules.map, invert, upsideDown, d->isSigned() != 0, int(d->height())};
    const int width = int(d->width());

    // Only columns that were actually drawn can be reused, so the count given is held within
    // 0..m_nDrawn.
    int64_t from = std::clamp<int64_t>(unchangedColumns, 0, m_nDrawn);
    // A new block is needed when none exists, the look or height changed, or the block is narrower
    // than the image. Drawing then restarts at column 0.
    if (!m_pPixels || !(look == m_Look) || m_pPixels->height() != look.height || m_pPixels->width() < width) {
        from = 0;
        // Room to grow, so a curve that gets longer by a few columns is not drawn again whole.
        const int64_t room = std::min<int64_t>(int64_t(width) + width / 4 + 256, INT_MAX);
        try {
            auto pixels = std::make_shared<QImage>(int(room), look.height, QImage::Format_RGB32);
            // If the roomy block cannot be had, an exact-width block is tried before giving up.
            if (pixels->isNull())
                pixels = std::make_shared<QImage>(width, look.height, QImage::Format_RGB32);
            if (pixels->isNull()) {
                Clear();
                return nullptr;
            }
            m_pPixels = std::move(pixels);
        } catch (const std::bad_alloc&) {
            Clear();
            return nullptr;
        }
    }
    m_Look = look;
    // Set to 0 before painting, so a failed paint leaves no columns counted as reusable.
    m_nDrawn = 0;
    if (!window_picture::PaintColumns(
            image, [&w](int64_t v) { return CurveLevel(w, v); }, rules, *m_pPixels, uint32_t(from)))
        return nullptr;
    m_nDrawn = width;
    // The picture is the block's first `width` columns; it keeps the block alive.
    auto* owner = new std::shared_ptr<QImage>(m_pPixels);
    // The QImage wraps the block's memory with the block's own line stride, so it shows only the
    // first width columns. Qt calls the cleanup function when the last copy of this QImage goes,
    // and that releases the heap-held shared_ptr.
    auto picture = std::make_unique<QImage>(
        m_pPixels->bits(), width, look.height, m_pPixels->bytesPerLine(), QImage::Format_RGB32,
        [](void* info) { delete static_cast<std::shared_ptr<QImage>*>(info); }, owner);
    return picture;
}
