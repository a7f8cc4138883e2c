// Painting of the main view: the panes of the current layout with their caption strips, frames,
// images and overlays, painted into one client-size picture and copied to the screen in one go.
#include "views/kelvane_view.h"

#include "dicom/dicom_file.h"
#include "framework/stage_trace.h"
#include "views/app_state.h"
#include "views/frame_drawing.h"
#include "views/kelvane_doc.h"
#include "volume/series_frame.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QRegion>

#include <algorithm>

namespace {

constexpr int kCaptionHeight = 25;

// The captions' 10-point dialog font at the widget's resolution.
fw::LogFont captionFont(const QWidget* widget)
{
    fw::LogFont font;
    const int dpi = widget && widget->logicalDpiY() > 0 ? widget->logicalDpiY() : 96;
    font.height = -((10 * dpi + 36) / 72);
    font.weight = 400;
    font.faceName = QStringLiteral("MSDlg");
    return font;
}

// Black text on the caption colour, in the rectangle moved 4 pixels right and down.
void drawCaptionText(fw::DC& dc, const QWidget* widget, const fw::Rect& strip, const QString& text)
{
    const fw::LogFont old = dc.SelectFont(captionFont(widget));
    const fw::ColorRef oldText = dc.SetTextColor(fw::rgb(0, 0, 0));
    const fw::ColorRef oldBack = dc.SetBkColor(kCaptionColor);
    fw::Rect r = strip;
    r.offset(4, 4);
    dc.DrawText(text, r, fw::DT_VCENTER);
    dc.SetBkColor(oldBack);
    dc.SetTextColor(oldText);
    dc.SelectFont(old);
}

// The two one-pixel rectangles around a pane: R inflated by 2 and by 1.
void drawPaneFrame(fw::DC& dc, const fw::Rect& pane, fw::ColorRef colour)
{
    const fw::Pen oldPen = dc.SelectPen(fw::Pen{fw::Pen::Solid, 1, colour});
    const fw::Brush oldBrush = dc.SelectBrush(fw::Brush::null());
    fw::Rect r = pane;
    r.inflate(2, 2);
    dc.Rectangle(r);
    r.inflate(-1, -1);
    dc.Rectangle(r);
    dc.SelectBrush(oldBrush);
    dc.SelectPen(oldPen);
}

}  // namespace

void MCStatic::paintEvent(QPaintEvent*)
{
    fw::DC dc(static_cast<QPaintDevice*>(this));
    const fw::Rect r(0, 0, width(), height());
    dc.FillSolidRect(r, kCaptionColor);
    drawCaptionText(dc, this, r, QStringLiteral("3D View"));
}

void CKelvaneView::paintEvent(QPaintEvent* event)
{
    const fw::Stage stage("paint");
    ++m_nPaintCount;
    QPainter painter(this);
    // While a tool works on the overlay surfaces, the screen is what it composed there.
    if (m_pOverlayWork) {
        painter.fillRect(rect(), Qt::black);
        painter.drawImage(0, 0, *m_pOverlayWork);
        return;
    }
    if (!m_pDocument) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    // The layout is drawn straight into the window's backing store, a picture the screen only gets
    // whole: nothing flickers, and no second client-size picture is filled and copied per paint.
    // Only what needs painting is drawn; the 3D window paints itself, so its pane and caption strip
    // are left out.
    QRegion region = event->region();
    if (m_nViewMode == ViewModeMain && m_Wnd3D && m_Wnd3D->IsCreated())
        region -= QRegion(Pane3DArea());
    painter.setClipRegion(region);
    for (const QRect& r : region)
        painter.fillRect(r, Qt::black);
    fw::DC dc(&painter);
    DrawLayout(dc, m_nViewMode);
}

QRect CKelvaneView::Pane3DArea() const
{
    const MCViewPane* pane = GetPane(ViewModeMain, Pane3D);
    if (!pane)
        return QRect();
    const fw::Rect& r = pane->m_rcPane;
    return fw::Rect(r.left, r.top - kCaptionHeight, r.right, r.bottom).toQRect();
}

QImage CKelvaneView::RenderClient()
{
    QImage picture(size(), QImage::Format_RGB32);
    if (picture.isNull())
        return picture;
    picture.fill(Qt::black);
    if (m_pDocument) {
        fw::DC dc(&picture);
        DrawLayout(dc, m_nViewMode);
    }
    return picture;
}

void CKelvaneView::DrawLayout(fw::DC& dc, int viewMode)
{
    MCViewLayout* layout = m_Layouts.GetLayout(viewMode);
    CKelvaneDoc* doc = GetDocument();
    if (!layout || !doc)
        return;
    // Black only without a series: a frame that cannot be decoded leaves just its own pane black.
    if (!doc->HasSeries()) {
        dc.FillSolidRect(fw::Rect(0, 0, width(), height()), fw::rgb(0, 0, 0));
        return;
    }
    const int frames = doc->GetFrameCount();
    const int current = int(doc->GetActiveFrame());
    const bool framed = layout->GetPaneCount() > 1;
    const fw::ColorRef shadow = fw::fromQColor(palette().color(QPalette::Dark));
    const int fitZoomLayout = m_nViewMode;

    // One pane's image and overlays, clipped to the pane.
    auto paneImage = [&](int imageIndex, int i, const MCViewPane& pane) {
        dc.SetClip(pane.m_rcPane);
        const double z = std::min(GetPaneFitZoom(fitZoomLayout, 0), pane.GetMinZoom());
        DrawPaneImage(dc, imageIndex, z, pane.m_rcDest, pane.m_rcSource);
        if (viewMode == ViewModeMain || viewMode == ViewModeSingleFrame) {
            if (i == 0) {
                DrawPanoramicCurves(dc);
                DrawParaxialLines(dc);
            }
            DrawCurveCrossing(dc, i);
            DrawOrthoMprLines(dc, i);
        }
        if (!m_bMovingItem) {
            DrawTextAnnotations(dc, imageIndex, i);
            DrawArrows(dc, imageIndex, i);
            DrawDistances(dc, imageIndex, i);
            DrawAngles(dc, imageIndex, i);
        }
        dc.ClearClip();
    };

    for (int i = 0; i < layout->GetPaneCount(); ++i) {
        const MCViewPane& pane = *layout->GetPane(i);
        const fw::Rect& r = pane.m_rcPane;
        if (viewMode == ViewModeMain) {
            const fw::Rect strip(r.left - 2, r.top - kCaptionHeight, r.right + 2, r.top);
            {
                const fw::Pen oldPen = dc.SelectPen(fw::Pen{fw::Pen::Solid, 1, kCaptionEdgeColor});
                const fw::Brush oldBrush = dc.SelectBrush(fw::Brush::solid(kCaptionColor));
                dc.Rectangle(strip);
                dc.SelectBrush(oldBrush);
                dc.SelectPen(oldPen);
            }
            drawCaptionText(dc, this, strip, MainPaneCaption(i));
            if (framed)
                drawPaneFrame(dc, r, i == layout->m_nActivePane ? kActivePaneColor : shadow);
            if (current < frames)
                paneImage(i == 0 ? current : -i, i, pane);
        } else if (viewMode == ViewModeFourFrames) {
            const int d = i + layout->m_nFirstFrame;
            if (d < 0 || d >= frames)
                continue;
            if (framed)
                drawPaneFrame(dc, r, d == current ? kActivePaneColor : shadow);
            paneImage(d, i, pane);
        } else if (current < frames) {
            paneImage(current, i, pane);
        }
    }
}

void CKelvaneView::DrawPaneImage(fw::DC& dc, int imageIndex, double zoom, const fw::Rect& dest,
                                 const fw::Rect& source)
{
    CKelvaneDoc* doc = GetDocument();
    if (!doc)
        return;
    bool cornerTexts = AppState() ? AppState()->m_bShowAnnotations != 0 : true;
    const QImage* bitmap = nullptr;
    if (imageIndex < 0) {
        cornerTexts = false;
        switch (imageIndex) {
        case -4:
        case -3:
            if (MCSeriesFrame* frame =
                    doc->m_Series.m_pResliceFrames[imageIndex == -3 ? kSagittalReslice : kCoronalReslice]
                        .get())
                bitmap = frame->GetBitmap();
            break;
        case -2: bitmap = m_pPanoramicBitmap.get(); break;
        case -1: bitmap = m_pParaxialBitmap.get(); break;
        default: break;
        }
    } else {
        if (imageIndex >= doc->GetFrameCount())
            return;
        MCSeriesFrame* frame = doc->m_Series.GetDisplayFrame(imageIndex);
        if (!frame)
            return;
        bitmap = frame->GetBitmap();
    }
    if (!bitmap)
        return;
    DrawBitmap(dc, imageIndex, dest.left, dest.top, dest.width(), dest.height(), source.left, source.top,
               source.width(), source.height(), bitmap, cornerTexts, zoom);
}

void CKelvaneView::DrawBitmap(fw::DC& dc, int imageIndex, int dx, int dy, int dw, int dh, int sx, int sy,
                              int sw, int sh, const QImage* bitmap, bool cornerTexts, double zoom)
{
    CKelvaneDoc* doc = GetDocument();
    if (!doc || !bitmap)
        return;
    const uint32_t index = uint32_t(imageIndex);
    const CDicomHeader* header = imageIndex >= 0 ? doc->GetFrameHeader(index) : nullptr;
    const int centre = imageIndex >= 0 ? doc->GetWindowCenter(index) : 0;
    const int width = imageIndex >= 0 ? doc->GetWindowWidth(index) : 0;
    DrawImage(&dc.painter(), imageIndex, header, centre, width, dx, dy, dw, dh, sx, sy, sw, sh, bitmap,
              cornerTexts, zoom);
}
