/*
 * Computes a pane's fit zooms, maps points between client and image coordinates through the pane's
 * destination and source rectangles, finds the pane under a point, pans the source window and
 * derives the zoom of a zoom band. Every function reads the pane's rectangles, image size and
 * GetMinZoom, and only PanPaneSource writes anything back, moving m_rcSource. Differences and sums
 * are taken in 64 bits, and the helpers below saturate them into int instead of letting them wrap.
 */
#include "views/pane_geometry.h"

#include "framework/format.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

namespace {

// v truncated toward zero into an int, saturating (NaN gives 0).
int truncInt(double v)
{
    // The negated test also catches NaN: both v > INT_MIN and v < 0 are false for it, so NaN
    // returns 0, while values at or below INT_MIN saturate to INT_MIN.
    if (!(v > double(INT_MIN)))
        return v < 0 ? INT_MIN : 0;
    if (v >= double(INT_MAX))
        return INT_MAX;
    return int(v);
}

// The sum is formed in 64 bits and then clamped, so INT_MAX + 1 gives INT_MAX instead of wrapping.
int addInt(int a, int b) { return int(std::clamp<int64_t>(int64_t(a) + b, INT_MIN, INT_MAX)); }

double threeDecimals(int64_t room, uint32_t size)
{
    if (size == 0)
        return 1.0;
    // Example: room 500 over size 300 gives 1666.67, truncated to 1666, so 1.666. A negative room,
    // from a pane narrower than its margins, falls to the kMinFitZoom floor.
    return std::max(std::trunc(double(room) * 1000.0 / double(size)) / 1000.0, kMinFitZoom);
}

// The pane's zoom as a divisor: a zoom at or below 0 is taken as the smallest fit zoom.
double divisorZoom(const MCViewPane& pane)
{
    const double z = pane.GetMinZoom();
    // Any value under kMinFitZoom is replaced, NaN included, because the comparison is false for
    // it. This keeps the divisions in ClientToImage away from zero.
    return z >= kMinFitZoom ? z : kMinFitZoom;
}

}  // namespace

double ClampZoom(double zoom) { return zoom >= kMinZoom ? std::min(zoom, kMaxZoom) : kMinZoom; }

double PaneFitZoom(const MCViewPane& pane)
{
    if (!pane.HasImage())
        return 1.0;
    const fw::Rect& r = pane.m_rcPane;
    // The span is taken in 64 bits, so a rectangle spanning most of the int range cannot overflow
    // before the margin is removed.
    const double zx = threeDecimals(int64_t(r.right) - r.left - 4, pane.m_nImageWidth);
    const double zy = threeDecimals(int64_t(r.bottom) - r.top - 4, pane.m_nImageHeight);
    // The smaller of the two zooms is used so that the image fits both across and down.
    return std::min(zx, zy);
}

double PaneFitWidthZoom(const MCViewPane& pane)
{
    // Unlike PaneFitZoom there is no image check here; an image width of 0 still yields 1.0
    // through threeDecimals.
    return threeDecimals(int64_t(pane.m_rcPane.right) - pane.m_rcPane.left + 1, pane.m_nImageWidth);
}

double PaneFitHeightZoom(const MCViewPane& pane)
{
    return threeDecimals(int64_t(pane.m_rcPane.bottom) - pane.m_rcPane.top + 1, pane.m_nImageHeight);
}

void ClientToImage(const MCViewPane& pane, QPoint& point)
{
    const double z = divisorZoom(pane);
    // Example: zoom 2, point x 105, destination left 5 gives 100 / 2 + 0.5 = 50.5, truncated to
    // 50, then plus a source left of 10 gives 60.
    const int x = truncInt(double(int64_t(point.x()) - pane.m_rcDest.left) / z + 0.5);
    const int y = truncInt(double(int64_t(point.y()) - pane.m_rcDest.top) / z + 0.5);
    point = QPoint(addInt(x, pane.m_rcSource.left), addInt(y, pane.m_rcSource.top));
}

void ClientToImageClamped(const MCViewPane& pane, QPoint& point)
{
    ClientToImage(pane, point);
    // With an image width or height of 0 the upper bound is -1, and it wins over the floor of 0.
    int x = std::max(point.x(), 0), y = std::max(point.y(), 0);
    x = int(std::min<int64_t>(x, int64_t(pane.m_nImageWidth) - 1));
    y = int(std::min<int64_t>(y, int64_t(pane.m_nImageHeight) - 1));
    point = QPoint(x, y);
}

void ImageToClient(const MCViewPane& pane, int& x, int& y)
{
    // The zoom is taken as it is, not through divisorZoom, because here it multiplies and cannot
    // divide by zero.
    const double z = pane.GetMinZoom();
    x = addInt(truncInt(double(int64_t(x) - pane.m_rcSource.left) * z + 0.5), pane.m_rcDest.left);
    y = addInt(truncInt(double(int64_t(y) - pane.m_rcSource.top) * z + 0.5), pane.m_rcDest.top);
}

int PaneFromPoint(const MCViewLayout& layout, QPoint point)
{
    for (int i = 0; i < layout.GetPaneCount(); ++i) {
        const fw::Rect& r = layout.GetPane(i)->m_rcPane;
        // The comparisons are strict, so a point on a border lies in no pane. Where panes overlap,
        // the lowest index wins.
        if (r.left < point.x() && point.x() < r.right && r.top < point.y() && point.y() < r.bottom)
            return i;
    }
    return -1;
}

namespace {

// The step is cut so that lo never goes below 0 and hi never goes past size. Example: lo 10, hi
// 110, size 200, d 30 gives step 10, so lo 0 and hi 100. With d -120, hi would reach 230, so step
// becomes -90, giving lo 100 and hi 200. The second check overrides the first when both apply.
void panAxis(int& lo, int& hi, int64_t size, int d)
{
    int64_t step = d;
    if (lo - step < 0)
        step = lo;
    if (hi - step > size)
        step = hi - size;
    lo = int(std::clamp<int64_t>(lo - step, INT_MIN, INT_MAX));
    hi = int(std::clamp<int64_t>(hi - step, INT_MIN, INT_MAX));
}

}  // namespace

void PanPaneSource(MCViewPane& pane, int dx, int dy)
{
    const double z = pane.GetMinZoom();
    // An axis pans only when the zoom exceeds that axis's fit zoom, that is, when the image
    // overflows the pane along it.
    if (z > PaneFitWidthZoom(pane))
        panAxis(pane.m_rcSource.left, pane.m_rcSource.right, pane.m_nImageWidth, dx);
    if (z > PaneFitHeightZoom(pane))
        panAxis(pane.m_rcSource.top, pane.m_rcSource.bottom, pane.m_nImageHeight, dy);
}

QPoint CenterPaneStep(const MCViewPane& pane, QPoint imagePoint)
{
    // The half is integer division of the unsigned size before the 64-bit subtraction. Example:
    // width 513 gives 256, and a point at x 300 gives -44.
    const int64_t dx = int64_t(pane.m_nImageWidth / 2) - imagePoint.x();
    const int64_t dy = int64_t(pane.m_nImageHeight / 2) - imagePoint.y();
    return QPoint(int(std::clamp<int64_t>(dx, INT_MIN, INT_MAX)),
                  int(std::clamp<int64_t>(dy, INT_MIN, INT_MAX)));
}

QPoint ZoomBandCentre(const fw::Rect& band)
{
    // Example: left 10, right 21 gives width 11, so 5.5 + 10 = 15.5, truncated to 15.
    const double bw = double(int64_t(band.right) - band.left), bh = double(int64_t(band.bottom) - band.top);
    return QPoint(truncInt(bw * 0.5 + band.left), truncInt(bh * 0.5 + band.top));
}

std::optional<double> ZoomBandZoom(const MCViewPane& active, const fw::Rect& band)
{
    const int64_t bw = int64_t(band.right) - band.left, bh = int64_t(band.bottom) - band.top;
    // Reversed bands, with negative width or height, pass this check; their ratio is negative and
    // ends at kMinZoom after the clamp.
    if (bw == 0 || bh == 0)
        return std::nullopt;
    const fw::Rect& r = active.m_rcPane;
    // Example: a 400 x 300 pane, a 100 x 50 band and zoom 1 give min(4, 6) = 4.
    const double ratio = std::min(double(int64_t(r.right) - r.left) / double(bw),
                                  double(int64_t(r.bottom) - r.top) / double(bh)) *
                         active.GetMinZoom();
    // The zoom passes through its two-decimal text, as the zoom box shows it.
    const QByteArray text = fw::cfmt("%.2f", ratio - 0.005).toLatin1();
    // Subtracting 0.005 before printing two decimals mostly truncates: a ratio of 2.347 becomes
    // 2.342, which prints as "2.34".
    double read = 0;
    const auto res = std::from_chars(text.constData(), text.constData() + text.size(), read);
    // Text that does not parse reads as 0, which the clamp then raises to kMinZoom.
    if (res.ec != std::errc())
        read = 0;
    // Held inside what a float holds before narrowing; the clamp below decides the rest.
    const float narrowed = float(std::clamp(read, -1.0, 2.0 * kMaxZoom));
    // The float round trip means the result differs from the two-decimal figure in its last bits.
    // The final clamp bounds it to kMinZoom..kMaxZoom.
    return ClampZoom(double(narrowed));
}
