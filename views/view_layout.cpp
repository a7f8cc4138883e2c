/*
 * Computes where each pane of a view layout sits in the client area, and which part of a pane's
 * image is drawn into which part of the pane. Rebuild makes the panes. CalcRects then places them
 * either on a row-by-column grid, whose first pane may span several cells, or in the fixed
 * six-pane main arrangement. Each placed pane gets its zoom from applyZoom and its source and
 * destination rectangles from FitImage. Edges are computed in 64 bits and clamped back to int, so
 * oversized sizes saturate instead of wrapping.
 */
#include "views/view_layout.h"

#include <algorithm>
#include <climits>
#include <cmath>

QString MainPaneCaption(int pane)
{
    static const char* const captions[kMainPaneCount] = {
        "Axial View", "Paraxial View", "Panoramic View", "Sagittal View", "Coronal View", "3D View",
    };
    return pane >= 0 && pane < kMainPaneCount ? QString::fromLatin1(captions[pane]) : QString();
}

namespace {

// Rectangle edges come from 64-bit arithmetic; a damaged size cannot wrap them around.
int toInt(int64_t v) { return int(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

// v + 0.5 truncated toward zero, in 64 bits, for any double (NaN gives 0).
int64_t rnd64(double v)
{
    // Rounds positive values half up and moves negative ones toward zero: 2.5 gives 3, -1.3 gives
    // 0. The negated test below also catches NaN, which fails v < 0 and yields 0; results stay
    // within ±9e18 so the conversion is defined.
    v += 0.5;
    if (!(v > -9.0e18))
        return v < 0 ? INT64_C(-9000000000000000000) : 0;
    if (v > 9.0e18)
        return INT64_C(9000000000000000000);
    return int64_t(v);
}

struct Span {
    int64_t dest0, dest1, src0, src1;
};

// One axis of the fit: an image of `size` pixels, each shown `scale` device pixels wide, in the pane
// from `lo` to `hi`.
Span fitAxis(int lo, int hi, uint32_t size, double zoom, double scale)
{
    const int64_t room = int64_t(hi) - lo;
    // Example: a pane from 0 to 100 showing a 50-pixel image at zoom 1 and scale 1 draws 50
    // pixels, so dest is 25..75 and the source is the whole 0..50.
    const int64_t drawn = rnd64(double(size) * zoom * scale);
    if (drawn < room) {
        // The whole image, right and bottom edges exclusive as everywhere: the last column and row
        // are drawn, not stretched away.
        const int64_t d0 = lo + (room - drawn) / 2;
        return {d0, d0 + drawn, 0, int64_t(size)};
    }
    // Otherwise the pane is filled and the source is the pane's extent in image pixels, centred:
    // room 100, size 400, zoom 0.5 gives visible 200 and s0 100, source 100..300. The kMinFitZoom
    // floor keeps the divisor above zero.
    const int64_t visible = rnd64(double(room) / std::max(scale * zoom, kMinFitZoom));
    const int64_t s0 = visible < int64_t(size) ? (int64_t(size) - visible) >> 1 : 0;
    return {lo, hi, s0, s0 + visible};
}

// trunc(1000 x room / size) / 1000, never below the smallest zoom.
double fitZoom(int64_t room, uint32_t size)
{
    // Example: room 300 over 512 pixels gives 585.9375, truncated to 0.585, so the zoom never
    // exceeds room / size. Size is never 0 here, as applyZoom only fits a pane with an image.
    const double z = std::trunc(double(room) * 1000.0 / double(size)) / 1000.0;
    return std::max(z, kMinFitZoom);
}

void applyZoom(MCViewPane& pane, bool fit)
{
    double zoom = pane.GetMinZoom();
    if (fit) {
        zoom = 1.0;
        // A fit takes the largest zoom in thousandths that shows the image on both axes, capped at
        // 1 so small images are never enlarged; the room counts both edges, right - left + 1.
        if (pane.HasImage()) {
            const fw::Rect& r = pane.m_rcPane;
            const double zx = fitZoom(int64_t(r.right) - r.left + 1, pane.m_nImageWidth);
            const double zy = fitZoom(int64_t(r.bottom) - r.top + 1, pane.m_nImageHeight);
            zoom = std::min({zx, zy, 1.0});
        }
    }
    pane.m_dZoomX = zoom;
    pane.m_dZoomY = zoom;
    pane.FitImage(zoom, zoom);
}

}  // namespace

// ---- MCViewPane ----

double MCViewPane::GetMinZoom() const { return std::min(m_dZoomX, m_dZoomY); }

void MCViewPane::FitImage(double zoomX, double zoomY)
{
    FitImageAspect(zoomX, zoomY, double(m_nImageWidth), double(m_nImageHeight));
}

void MCViewPane::FitImageAspect(double zoomX, double zoomY, double displayWidth, double displayHeight)
{
    if (!HasImage()) {
        m_rcSource = m_rcPane;
        m_rcDest = m_rcPane;
        return;
    }
    // Scale is display pixels per image pixel; FitImage passes the image's own size, giving 1.
    // HasImage has ruled out a zero divisor.
    const Span x = fitAxis(m_rcPane.left, m_rcPane.right, m_nImageWidth, zoomX, displayWidth / m_nImageWidth);
    const Span y =
        fitAxis(m_rcPane.top, m_rcPane.bottom, m_nImageHeight, zoomY, displayHeight / m_nImageHeight);
    m_rcDest = fw::Rect(toInt(x.dest0), toInt(y.dest0), toInt(x.dest1), toInt(y.dest1));
    m_rcSource = fw::Rect(toInt(x.src0), toInt(y.src0), toInt(x.src1), toInt(y.src1));
}

// ---- MCViewLayout ----

MCViewPane* MCViewLayout::GetPane(int index) const
{
    return index >= 0 && index < GetPaneCount() ? m_Panes[size_t(index)].get() : nullptr;
}

void MCViewLayout::Rebuild()
{
    m_Panes.clear();
    size_t count = 0;
    if (m_nKind == kLayoutMain) {
        count = kMainPaneCount;
    } else {
        // A grid pane exists for the top-left cell and for each cell outside the first pane's
        // span-by-span square: 3 rows, 3 columns and span 2 give 9 - 3 = 6 panes.
        for (uint32_t r = 0; r < m_nRows; ++r)
            for (uint32_t c = 0; c < m_nColumns; ++c)
                if ((r == 0 && c == 0) || r >= m_nSpan || c >= m_nSpan)
                    ++count;
    }
    for (size_t i = 0; i < count; ++i)
        m_Panes.push_back(std::make_unique<MCViewPane>());
    CalcRects(true);
}

void MCViewLayout::CalcRects(bool fit)
{
    if (m_nKind == kLayoutMain)
        calcMain(fit);
    else
        calcGrid(fit);
}

void MCViewLayout::calcGrid(bool fit)
{
    const int64_t width = int64_t(m_rcLayout.right) - m_rcLayout.left;
    const int64_t height = int64_t(m_rcLayout.bottom) - m_rcLayout.top;
    // An empty grid or a nonpositive client size leaves every pane's rectangles as they were.
    if (m_nRows == 0 || m_nColumns == 0 || width <= 0 || height <= 0)
        return;
    const int64_t cw = width / m_nColumns, ch = height / m_nRows;
    if (cw == 0 || ch == 0)
        return;
    size_t next = 0;
    for (uint32_t r = 0; r < m_nRows; ++r) {
        for (uint32_t c = 0; c < m_nColumns; ++c) {
            const bool first = r == 0 && c == 0;
            if (!first && r < m_nSpan && c < m_nSpan)
                continue;
            if (next >= m_Panes.size())
                return;
            MCViewPane& pane = *m_Panes[next++];
            // Cells start 2 pixels in and panes are inset 2 more; the last column and row stretch
            // to the layout edge and take the division's remainder. Example: width 1000, 3
            // columns, cw 333: column 0 gives 4..333, column 2 gives 670..996.
            const int64_t x0 = m_rcLayout.left + 2 + int64_t(c) * cw;
            const int64_t y0 = m_rcLayout.top + 2 + int64_t(r) * ch;
            int64_t x1 = x0 + (first ? int64_t(m_nSpan) * cw : cw);
            int64_t y1 = y0 + (first ? int64_t(m_nSpan) * ch : ch);
            if (c == m_nColumns - 1)
                x1 = int64_t(m_rcLayout.right) - 2;
            if (r == m_nRows - 1)
                y1 = int64_t(m_rcLayout.bottom) - 2;
            pane.m_rcPane = fw::Rect(toInt(x0 + 2), toInt(y0 + 2), toInt(x1 - 2), toInt(y1 - 2));
            applyZoom(pane, fit);
        }
    }
}

void MCViewLayout::calcMain(bool fit)
{
    // Each pane's top leaves 25 pixels for its caption strip.
    const int64_t R = m_rcLayout.right, B = m_rcLayout.bottom;
    const int64_t W = R - m_rcLayout.left, H = B - m_rcLayout.top;
    fw::Rect rects[kMainPaneCount];
    auto set = [&](int pane, int64_t l, int64_t t, int64_t r, int64_t b) {
        rects[pane] = fw::Rect(toInt(l), toInt(t), toInt(r), toInt(b));
    };
    // At 1.7 times as wide as high or more, axial takes the left half at full height. Coronal sits
    // over sagittal in the right half's first fifth, 3D is beside them, and paraxial and panoramic
    // share the bottom third. Example 1920 x 1000: D 960, W5 384, H3 333, H23 666.
    if (double(W) / double(H) >= 1.7) {
        const int64_t D = W / 2, W10 = W / 10, W5 = W / 5, H3 = H / 3, H23 = (2 * H) / 3;
        set(PaneAxial, 4, 29, D - 2, B - 4);
        set(PaneParaxial, D + 2, H23 + 27, D + W10 - 2, B - 4);
        set(PanePanoramic, D + W10 + 2, H23 + 27, R - 4, B - 4);
        set(PaneSagittal, D + 2, H3 + 27, D + W5, H23 - 2);
        set(PaneCoronal, D + 2, 29, D + W5 - 2, H3 - 2);
        set(Pane3D, D + W5 + 2, 29, W - 2, H23 - 2);
    } else {
        // Otherwise axial takes the top-left three quarters, paraxial and panoramic share the
        // strip under it, and the right column stacks coronal, sagittal and 3D in thirds. Example
        // 1000 x 800: Y3 597, XS 749, X6 124.
        const int64_t Y3 = (3 * (H - 4)) / 4, XS = 2 + (3 * (W - 4)) / 4, YS = 2 + Y3, X6 = XS / 6;
        const int64_t HT = (H - 4) / 3, HT2 = (2 * (H - 4)) / 3;
        set(PaneAxial, 4, 29, XS - 2, Y3 - 2);
        set(PaneParaxial, 4, YS + 27, X6 - 2, B - 4);
        set(PanePanoramic, X6 + 2, YS + 27, XS - 2, B - 4);
        set(PaneSagittal, XS + 2, HT + 27, R - 4, HT2 - 2);
        set(PaneCoronal, XS + 2, 29, R - 4, HT - 2);
        set(Pane3D, XS + 2, HT2 + 27, R - 4, B - 4);
    }
    for (size_t i = 0; i < m_Panes.size() && i < size_t(kMainPaneCount); ++i) {
        m_Panes[i]->m_rcPane = rects[i];
        applyZoom(*m_Panes[i], fit);
    }
}

void MCViewLayout::Reset()
{
    // m_nKind is left as it was.
    m_Panes.clear();
    m_rcLayout = fw::Rect();
    m_nFrameCount = 0;
    m_nActivePane = 0;
    m_nRows = 1;
    m_nColumns = 1;
    m_nSpan = 1;
    m_nFirstFrame = 0;
}

// ---- MCViewLayoutSet ----

MCViewLayoutSet::~MCViewLayoutSet() { RemoveAll(); }

int MCViewLayoutSet::CreateLayouts()
{
    // Each call appends three more; nothing is cleared first.
    for (int i = 0; i < 3; ++i)
        m_Layouts.push_back(std::make_unique<MCViewLayout>());
    return GetCount();
}

void MCViewLayoutSet::RemoveAll()
{
    for (auto& layout : m_Layouts)
        layout->Reset();
    m_Layouts.clear();
}

MCViewLayout* MCViewLayoutSet::GetLayout(int mode) const
{
    return mode >= 0 && mode < GetCount() ? m_Layouts[size_t(mode)].get() : nullptr;
}
