/*
 * Builds the paraxial images dialog: the panoramic reslice along the current curve with numbered
 * marks where each paraxial crosses it, and a scrollable grid of the paraxial reslices.
 * CollectParaxialImages gathers the reslices and annotations into an MCParaxialImagesInput.
 * OnInitDialog renders them once into bitmaps, with numbers, position labels, rulers and
 * annotations merged in from a black overlay, then drops the source images. Both panels paint
 * through OnDrawItem, which scales the bitmaps into them. The strip and the grid share one
 * numbering, each paraxial's place in CrossingOrder. The profile's show-panoramic setting decides
 * whether the grid has one row or two.
 */
#include "views/view_paraxial_dialog.h"

#include "framework/dc.h"
#include "framework/format.h"
#include "framework/profile.h"
#include "imaging/bitmap.h"
#include "imaging/image_buffer.h"
#include "volume/annotation.h"
#include "volume/annotation_list.h"
#include "volume/curve_geometry.h"
#include "volume/dicom_series.h"
#include "volume/line_geometry.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const QString kSection = QStringLiteral("Settings");
const QString kShowKey = QStringLiteral("Show Panoramic Image");

QWidget* makePanel(QWidget* parent) { return new MCParaxialPanel(parent); }

void registerTemplate()
{
    // The function-local static runs the registration on the first call only.
    static const bool once = [] {
        using fw::Ctl;
        using D = MCDlgViewParaxial;
        fw::DialogTemplate t;
        t.id = D::IDD;
        t.caption = QStringLiteral("Paraxial Images");
        t.cx = 650;
        t.cy = 432;
        t.controls = {
            {D::IDC_PANORAMIC_PANEL, Ctl::Custom, QString(), 7, 7, 636, 198, fw::Disabled, makePanel},
            {D::IDC_PARAXIAL_PANEL, Ctl::Custom, QString(), 7, 209, 636, 198, fw::Disabled, makePanel},
            {D::IDC_SHOW_PANORAMIC, Ctl::CheckBox, QStringLiteral("Show Panoramic Image"), 7, 411, 142, 14},
            {D::IDC_NEXT, Ctl::Button, QStringLiteral("Next"), 488, 411, 50, 14},
            {D::IDC_PREVIOUS, Ctl::Button, QStringLiteral("Previous"), 540, 411, 50, 14},
            {2, Ctl::Button, QStringLiteral("Close"), 593, 411, 50, 14},
        };
        fw::registerDialogTemplate(t);
        return true;
    }();
    (void)once;
}

int registered(int id)
{
    // Called in the constructor's initializer list, so the template exists before fw::Dialog is
    // built from IDD.
    registerTemplate();
    return id;
}

fw::LogFont arial(int height)
{
    fw::LogFont lf;
    lf.height = height;
    lf.weight = 400;
    lf.faceName = QStringLiteral("Arial");
    return lf;
}

QSize textSize(int height, const QString& text)
{
    const QFontMetrics fm(fw::makeFont(arial(-height)));
    return QSize(fm.horizontalAdvance(text), fm.height());
}

// The annotations of one image, shifted by (dx, dy) onto the drawing.
void drawAnnotations(fw::DC& dc, const MCAnnotationList* list, const MCPixelSpacing& spacing, int dx, int dy)
{
    if (!list)
        return;
    // Each item goes to the drawing helper for its type, shifted by (dx, dy); other types are
    // skipped. A text item is boxed from its offset to its offset plus its text rectangle's right
    // and bottom.
    for (const auto& p : list->GetItems()) {
        const MCAnnotation& item = *p;
        switch (item.m_nType) {
        case MCAnnotation::Text: {
            const int x = dx + item.m_ptOffset.x, y = dy + item.m_ptOffset.y;
            DrawAnnotationText(dc, item, x, y, x + item.m_rcText.right, y + item.m_rcText.bottom);
            break;
        }
        case MCAnnotation::Arrow: DrawAnnotationArrow(dc, item, dx, dy); break;
        case MCAnnotation::Distance: DrawDistanceMeasurement(spacing, dc, item, dx, dy); break;
        case MCAnnotation::Angle: DrawAngleMeasurement(dc, item, dx, dy); break;
        default: break;
        }
    }
}

QImage blackSurface(int width, int height)
{
    QImage surface(width, height, QImage::Format_RGB32);
    surface.fill(Qt::black);
    return surface;
}

// Scale of a picture into a box with a one-pixel margin, never enlarged; the destination centred.
QRect fitInto(const QRect& box, int width, int height)
{
    // The 2 leaves a one-pixel margin per side and the 1.0 stops enlarging. Example: a 400 x 100
    // picture in a 200 x 100 box scales by min(0.98, 0.495, 1) = 0.495 to 198 x 49, placed 1 right
    // and 25 down. Both callers pass positive sizes.
    const double scale = std::min({double(box.height() - 2) / height, double(box.width() - 2) / width, 1.0});
    // A box of 2 pixels or less gives an empty rectangle, which drawDib ignores.
    if (scale <= 0)
        return {};
    const int w = int(width * scale), h = int(height * scale);
    const int x = w < box.width() ? (box.width() - w) / 2 : 0;
    const int y = h < box.height() ? (box.height() - h) / 2 : 0;
    return QRect(box.left() + x, box.top() + y, w, h);
}

// Draws a 24- or 32-bit DIB scaled into dst without copying its pixels: a picture over the stored
// rows, turned upright by the painter when they are stored bottom-up.
void drawDib(QPainter& g, const MCBitmap& bitmap, const QRect& dst)
{
    const unsigned char* dib = bitmap.GetDib();
    if (!dib || dst.isEmpty())
        return;
    const int bits = MCBitmap::GetDibBitCount(dib);
    const int32_t width = MCBitmap::GetDibWidth(dib);
    const uint32_t height = MCBitmap::GetDibHeight(dib);
    if ((bits != 24 && bits != 32) || width <= 0 || height == 0)
        return;
    // The QImage wraps the stored rows without copying them; 24-bit rows are read as BGR888,
    // 32-bit rows as RGB32.
    const QImage view(MCBitmap::GetDibBits(dib), width, int(height), qsizetype(MCBitmap::GetDibStride(dib)),
                      bits == 32 ? QImage::Format_RGB32 : QImage::Format_BGR888);
    const bool bottomUp = *reinterpret_cast<const int32_t*>(dib + 8) > 0;
    g.save();
    if (bottomUp) {
        // Moving the origin to the destination's bottom edge and flipping y puts the last stored
        // row on top, turning the picture upright; restore below undoes the flip.
        g.translate(dst.left(), dst.top() + dst.height());
        g.scale(1, -1);
        g.drawImage(QRect(0, 0, dst.width(), dst.height()), view);
    } else {
        g.drawImage(dst, view);
    }
    g.restore();
}

}  // namespace

QImage ParaxialBitmapImage(const MCBitmap& bitmap)
{
    const unsigned char* dib = bitmap.GetDib();
    if (!dib)
        return {};
    const int bits = MCBitmap::GetDibBitCount(dib);
    const int32_t width = MCBitmap::GetDibWidth(dib);
    const uint32_t height = MCBitmap::GetDibHeight(dib);
    if ((bits != 24 && bits != 32) || width <= 0 || height == 0)
        return {};
    const uint32_t stride = MCBitmap::GetDibStride(dib);
    const unsigned char* pixels = MCBitmap::GetDibBits(dib);
    // The same bottom-up test as drawDib; the loop then reads the rows from the last one up, so
    // the result is always top-down.
    const bool bottomUp = *reinterpret_cast<const int32_t*>(dib + 8) > 0;
    QImage out(width, int(height), QImage::Format_RGB32);
    const int n = bits / 8;
    for (uint32_t y = 0; y < height; ++y) {
        const unsigned char* src = pixels + size_t(bottomUp ? height - 1 - y : y) * stride;
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(int(y)));
        // Bytes are stored blue, green, red; with 32 bits the fourth byte of each pixel is not
        // used.
        for (int32_t x = 0; x < width; ++x)
            dst[x] = qRgb(src[n * x + 2], src[n * x + 1], src[n * x]);
    }
    return out;
}

MCParaxialImagesInput CollectParaxialImages(MCDicomSeries* series, bool invert, const MCPixelSpacing& spacing,
                                            bool hasSpacing, bool panoramic, bool paraxials)
{
    MCParaxialImagesInput in;
    in.invert = invert;
    in.spacing = spacing;
    in.hasSpacing = hasSpacing;
    // Without a series or a current curve only the display settings are filled in and hasCurve
    // stays false.
    MCCurve* curve = series ? series->m_Curves.GetCurrent() : nullptr;
    if (!curve)
        return in;
    in.hasCurve = true;
    in.paraxialCount = curve->m_Paraxials.GetCount();
    if (panoramic)
        in.panoramic = series->ResliceCurve(curve);
    in.panoramicAnnotations = &curve->m_Annotations;
    // Lines with no path are left out. The others are kept even when they miss the curve (crossing
    // < 0), but an image is made only when they cross it and paraxial images were asked for.
    for (int i = 0; i < curve->m_Paraxials.GetCount(); ++i) {
        MCLine* line = curve->m_Paraxials.GetAt(i);
        if (!line || line->GetPathCount() == 0)
            continue;
        MCParaxialImagesInput::Paraxial p;
        MCPoint pixel;
        p.crossing = curve->FindCrossing(*line, pixel);
        p.annotations = &line->m_Annotations;
        if (paraxials && p.crossing >= 0)
            p.image = series->ResliceLine(line, curve->m_nOffsetX, curve->m_nOffsetY);
        in.paraxials.push_back(std::move(p));
    }
    return in;
}

void MCParaxialPanel::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    if (paint)
        paint(g, rect());
}

MCDlgViewParaxial::MCDlgViewParaxial(MCParaxialImagesInput input, QWidget* parent)
    : fw::Dialog(registered(IDD), parent), m_Input(std::move(input))
{
    mapCommand(IDC_SHOW_PANORAMIC, [this] { OnShowPanoramic(); });
    mapCommand(IDC_NEXT, [this] { OnNext(); });
    mapCommand(IDC_PREVIOUS, [this] { OnPrevious(); });
    // Both panels paint through OnDrawItem with their own id; a control that is not an
    // MCParaxialPanel gets no callback.
    for (int id : {int(IDC_PANORAMIC_PANEL), int(IDC_PARAXIAL_PANEL)}) {
        if (auto* panel = dynamic_cast<MCParaxialPanel*>(GetDlgItem(id)))
            panel->paint = [this, id](QPainter& g, const QRect& r) { OnDrawItem(id, g, r); };
    }
}

MCDlgViewParaxial::~MCDlgViewParaxial() = default;

QSize MCDlgViewParaxial::DigitSize12() { return textSize(12, QStringLiteral("9")); }
QSize MCDlgViewParaxial::TextSize10(const QString& text) { return textSize(10, text); }

QString MCDlgViewParaxial::PositionLabel(int32_t crossing, const MCPixelSpacing& spacing)
{
    // Without a spacing the column itself, and saying so, as a distance's length does.
    if (!spacing.known)
        return fw::cfmt("%dpx", int(crossing));
    // Millimetres with one decimal: column 120 at 0.25 per pixel gives "30.0".
    return QString::asprintf("%.1f", crossing * spacing.x);
}

void MCDlgViewParaxial::DoDataExchange(fw::DataExchange& dx)
{
    dx.check(IDC_SHOW_PANORAMIC, m_nShowPanoramic);
}

MCPixelSpacing MCDlgViewParaxial::LengthSpacing() const
{
    // A length with a part down the slices cannot be told in millimetres without their distance.
    return m_Input.heightsKnown ? m_Input.spacing : MCPixelSpacing::FromHeader(nullptr);
}

std::vector<size_t> MCDlgViewParaxial::CrossingOrder() const
{
    std::vector<size_t> order;
    if (!m_Input.hasCurve)
        return order;
    for (size_t i = 0; i < m_Input.paraxials.size(); ++i)
        if (m_Input.paraxials[i].crossing >= 0)
            order.push_back(i);
    // This exchange sort also fixes the order of equal columns, which numbers the paraxials.
    const auto col = [&](size_t k) { return m_Input.paraxials[order[k]].crossing; };
    // Example: columns 30, 10, 20 at indices 0, 1, 2 end as indices 1, 2, 0.
    for (size_t i = 0; i < order.size(); ++i)
        for (size_t j = i; j < order.size(); ++j)
            if (col(j) < col(i))
                std::swap(order[i], order[j]);
    return order;
}

std::unique_ptr<MCBitmap> MCDlgViewParaxial::RenderPanoramic()
{
    if (!m_Input.hasCurve || !m_Input.panoramic)
        return nullptr;
    const MCImage* image = m_Input.panoramic.get();
    const int w = int(image->GetWidth()), h = int(image->GetHeight());
    auto bitmap = std::make_unique<MCBitmap>(image, m_Input.invert, true);
    if (!bitmap->GetDib() || w <= 0 || h <= 0)
        return nullptr;
    // The margin m, 2.5 digit heights (37 for a height of 15), goes above the image for the
    // numbers and below it for the ruler. The drawing below puts the image at rows m to h + m of
    // the h + 2m canvas.
    const int th = DigitSize12().height();
    const int m = int(th * 2.5);
    if (!bitmap->ResizeCanvas(w, h + m, 1, 0) || !bitmap->ResizeCanvas(w, h + 2 * m, 7, 0))
        return nullptr;

    QImage surface = blackSurface(w, h + 2 * m);
    {
        fw::DC dc(&surface);
        dc.SetBkMode(fw::Transparent);
        const fw::ColorRef yellow = fw::rgb(255, 255, 0);
        const fw::ColorRef oldText = dc.SetTextColor(yellow);
        const fw::Pen oldPen = dc.SelectPen(fw::Pen{fw::Pen::Solid, 1, yellow});
        const fw::LogFont oldFont = dc.SelectFont(arial(-10));
        // lastLabelled is the column of the last written number. A number is written only where it
        // is narrower than the gap back to that column; the first is always written. Example: last
        // at 100, crossing at 108, label 12 wide: no number, and the tick starts 5 above the image
        // instead of 10.
        int lastLabelled = 0;
        const std::vector<size_t> order = CrossingOrder();
        for (size_t j = 0; j < order.size(); ++j) {
            const int c = m_Input.paraxials[order[j]].crossing;
            const QString label = QString::number(j + 1);
            const QSize size = dc.GetTextExtent(label);
            const bool labelled = j == 0 || size.width() < c - lastLabelled;
            if (labelled) {
                dc.TextOut(c - size.width() / 2, m - size.height() - 11, label);
                lastLabelled = c;
            }
            dc.MoveTo(c, labelled ? m - 10 : m - 5);
            dc.LineTo(c, h + m);
        }
        dc.SelectFont(oldFont);
        dc.SelectPen(oldPen);
        dc.SetTextColor(oldText);
        if (m_Input.hasSpacing)
            DrawHorizontalRuler(dc, 0, w, h + m, m_Input.spacing.x, fw::rgb(0x80, 0xFF, 0xFF));
        // Shifted down by m, onto the image.
        drawAnnotations(dc, m_Input.panoramicAnnotations, LengthSpacing(), 0, m);
    }
    MergeOverlayBitmap(*bitmap, surface);
    bitmap->ConvertTo24();
    return bitmap;
}

void MCDlgViewParaxial::RenderParaxials(std::vector<std::unique_ptr<MCBitmap>>& bitmaps)
{
    if (!m_Input.hasCurve)
        return;
    // The number of a paraxial is its place in the crossing order, so the grid and the strip agree
    // even when a reslice failed.
    struct Entry {
        const MCParaxialImagesInput::Paraxial* paraxial;
        int number;
    };
    std::vector<Entry> entries;
    const std::vector<size_t> order = CrossingOrder();
    for (size_t k = 0; k < order.size(); ++k) {
        const auto& p = m_Input.paraxials[order[k]];
        // A failed or empty reslice is skipped, but its number stays taken.
        if (p.image && p.image->GetWidth() > 0 && p.image->GetHeight() > 0)
            entries.push_back({&p, int(k) + 1});
    }
    if (entries.empty())
        return;
    int maxW = 0, maxH = 0;
    for (const Entry& e : entries) {
        maxW = std::max(maxW, int(e.paraxial->image->GetWidth()));
        maxH = std::max(maxH, int(e.paraxial->image->GetHeight()));
    }
    const QSize digit = DigitSize12();
    const int tw = digit.width(), th = digit.height();
    // Every cell is the largest image's size plus a left margin Lm for the number and position and
    // a bottom band B for the ruler. Example: a digit of 8 x 15 gives B = max(34, 34) = 34 and Lm
    // = max(34, 44) = 44.
    const int B = std::max(2 * th + 4, th + 19);
    const int Lm = std::max(th + 19, 5 * tw + 4);
    const int CW = maxW + Lm, CH = maxH + B;

    for (const Entry& e : entries) {
        const MCImage* image = e.paraxial->image.get();
        const int wt = int(image->GetWidth()), ht = int(image->GetHeight());
        auto bitmap = std::make_unique<MCBitmap>(image, m_Input.invert, true);
        // A bitmap whose canvas cannot be grown is dropped, so m_Paraxials may hold fewer bitmaps
        // than there are entries.
        if (!bitmap->GetDib() || !bitmap->ResizeCanvas(Lm + wt, CH, 2, 0) ||
            !bitmap->ResizeCanvas(CW, CH, 1, 0))
            continue;
        QImage surface = blackSurface(CW, CH);
        {
            fw::DC dc(&surface);
            dc.SetBkMode(fw::Transparent);
            const fw::LogFont oldFont = dc.SelectFont(arial(-12));
            const fw::ColorRef oldText = dc.SetTextColor(fw::rgb(255, 255, 0));
            // The number and the position fill the last two text lines of the left margin.
            fw::Rect number(0, CH - 2 * th, Lm, CH - th);
            dc.DrawText(QString::number(e.number), number, fw::DT_LEFT | fw::DT_TOP);
            dc.SetTextColor(fw::rgb(0x80, 0xFF, 0xFF));
            fw::Rect position(0, CH - th, Lm, CH);
            const bool known = m_Input.spacing.known;
            // A position in pixels may run on under the image, where no ruler stands then: its unit
            // is never cut off.
            dc.DrawText(PositionLabel(e.paraxial->crossing, m_Input.spacing), position,
                        fw::DT_LEFT | fw::DT_TOP | (known ? 0 : int(fw::DT_NOCLIP)));
            dc.SetTextColor(oldText);
            dc.SelectFont(oldFont);
            // A narrower image sits centred in the space of the widest: its rulers and annotations
            // start at its own first column, so that 0 mm is the image's edge.
            const int x0 = Lm + (maxW - wt) / 2;
            // Without a spacing there are no rulers, as on the strip: ticks in pixels would be read
            // as millimetres.
            if (known) {
                // The horizontal ruler stands at row CH - B, the tallest image's bottom, across
                // this image's own columns.
                DrawHorizontalRuler(dc, x0, x0 + wt, CH - B, m_Input.spacing.x, fw::rgb(0x80, 0xFF, 0x00));
                // Rows a slice apart of unknown distance are no millimetres either.
                if (m_Input.heightsKnown)
                    DrawRuler(dc, x0, ht, m_Input.spacing.y);
            }
            // Shifted by x0 only; every image starts at the canvas's top row.
            drawAnnotations(dc, e.paraxial->annotations, LengthSpacing(), x0, 0);
        }
        MergeOverlayBitmap(*bitmap, surface);
        bitmaps.push_back(std::move(bitmap));
    }
}

bool MCDlgViewParaxial::OnInitDialog()
{
    fw::Dialog::OnInitDialog();
    m_pPanoramic = RenderPanoramic();
    RenderParaxials(m_Paraxials);
    // The images are not needed once drawn.
    m_Input.panoramic.reset();
    for (auto& p : m_Input.paraxials)
        p.image.reset();

    // The template rectangles are kept as the panels' home geometry; layoutPanels derives the
    // enlarged paraxial panel from them.
    if (QWidget* w = GetDlgItem(IDC_PARAXIAL_PANEL))
        m_rcParaxialPanel = w->geometry();
    if (QWidget* w = GetDlgItem(IDC_PANORAMIC_PANEL))
        m_rcPanoramicPanel = w->geometry();
    // A stored 1, or the default 1, shows the strip; any other value hides it.
    m_nShowPanoramic = fw::Profile::getInt(kSection, kShowKey, 1) == 1 ? 1 : 0;
    CheckDlgButton(IDC_SHOW_PANORAMIC, m_nShowPanoramic);
    layoutPanels();
    // computeGrid reads the first bitmap, so it runs only when there is one; otherwise rows and
    // columns keep their starting values.
    if (!m_Paraxials.empty()) {
        computeGrid();
        repaintPanels();
    }
    updateButtons();
    return true;
}

void MCDlgViewParaxial::layoutPanels()
{
    ShowItem(IDC_PANORAMIC_PANEL, m_nShowPanoramic != 0);
    QWidget* panel = GetDlgItem(IDC_PARAXIAL_PANEL);
    if (!panel)
        return;
    // With the strip hidden, the paraxial panel also takes the strip's place, from the strip's top
    // to its own bottom-right corner.
    if (m_nShowPanoramic)
        panel->setGeometry(m_rcParaxialPanel);
    else
        panel->setGeometry(QRect(QPoint(m_rcParaxialPanel.left(), m_rcPanoramicPanel.top()),
                                 m_rcParaxialPanel.bottomRight()));
}

void MCDlgViewParaxial::computeGrid()
{
    m_nRows = m_nShowPanoramic ? 1 : 2;
    const QWidget* panel = GetDlgItem(IDC_PARAXIAL_PANEL);
    const int W = panel ? panel->width() : 0, H = panel ? panel->height() : 0;
    const int rowHeight = H / int(m_nRows);
    // The first bitmap stands for all of them: RenderParaxials grows every canvas to the same CW x
    // CH.
    const int bw = int(m_Paraxials.front()->GetWidth()), bh = int(m_Paraxials.front()->GetHeight());
    // The width of one bitmap scaled to the row height; a zero width (a panel lower than the rows,
    // or a bitmap too wide for it) still leaves one column, never a division by zero.
    const double scaled = bh > 0 ? double(bw) * rowHeight / bh : 0.0;
    // Example: a 960 x 400 panel in two rows has a row height of 200; a 300 x 250 bitmap scales to
    // 240 wide, giving 4 columns.
    double columns = scaled > 0 ? std::trunc(W / scaled) : 1.0;
    columns = std::clamp(columns, 1.0, double(std::max(W, 1)));
    m_nColumns = uint32_t(columns);
}

void MCDlgViewParaxial::updateButtons()
{
    EnableItem(IDC_PREVIOUS, m_nFirstShown != 0);
    // Next stays enabled while a bitmap lies past the last visible cell; 64 bits keep rows x
    // columns from overflowing.
    EnableItem(IDC_NEXT, uint64_t(m_nRows) * m_nColumns + m_nFirstShown < m_Paraxials.size());
}

void MCDlgViewParaxial::repaintPanels()
{
    for (int id : {int(IDC_PANORAMIC_PANEL), int(IDC_PARAXIAL_PANEL)})
        if (QWidget* w = GetDlgItem(id))
            w->update();
}

void MCDlgViewParaxial::OnShowPanoramic()
{
    m_nShowPanoramic = IsDlgButtonChecked(IDC_SHOW_PANORAMIC) ? 1 : 0;
    fw::Profile::writeInt(kSection, kShowKey, m_nShowPanoramic);
    layoutPanels();
    if (m_Paraxials.empty())
        return;
    computeGrid();
    // The new grid starts again at the first paraxial.
    m_nFirstShown = 0;
    updateButtons();
    repaintPanels();
}

void MCDlgViewParaxial::OnNext()
{
    // Next and Previous move by one bitmap, not a page. Next stops once the last bitmap is in the
    // last cell.
    if (uint64_t(m_nFirstShown) + uint64_t(m_nColumns) * m_nRows < m_Paraxials.size())
        ++m_nFirstShown;
    updateButtons();
    if (QWidget* w = GetDlgItem(IDC_PARAXIAL_PANEL))
        w->update();
}

void MCDlgViewParaxial::OnPrevious()
{
    if (m_nFirstShown > 0)
        --m_nFirstShown;
    updateButtons();
    if (QWidget* w = GetDlgItem(IDC_PARAXIAL_PANEL))
        w->update();
}

void MCDlgViewParaxial::OnDrawItem(int id, QPainter& g, const QRect& client)
{
    g.save();
    g.setRenderHint(QPainter::Antialiasing, false);
    g.setRenderHint(QPainter::SmoothPixmapTransform, false);
    g.fillRect(client, Qt::black);
    g.setPen(QPen(palette().color(QPalette::Dark), 1));
    g.setBrush(Qt::NoBrush);
    g.drawRect(client.adjusted(0, 0, -1, -1));
    if (id == IDC_PANORAMIC_PANEL) {
        if (m_pPanoramic && m_pPanoramic->GetWidth() > 0 && m_pPanoramic->GetHeight() > 0) {
            drawDib(g, *m_pPanoramic,
                    fitInto(client, int(m_pPanoramic->GetWidth()), int(m_pPanoramic->GetHeight())));
        }
    } else if (id == IDC_PARAXIAL_PANEL && !m_Paraxials.empty() && m_nColumns > 0 && m_nRows > 0) {
        // Cells are whole pixels; any remainder stays black at the right and bottom.
        const int cellW = client.width() / int(m_nColumns), cellH = client.height() / int(m_nRows);
        for (uint32_t i = 0; i < m_nRows; ++i) {
            for (uint32_t e = 0; e < m_nColumns; ++e) {
                // Cells fill row by row from m_nFirstShown: with 4 columns and first 2, row 0
                // shows bitmaps 2 to 5 and row 1 shows 6 to 9.
                const uint64_t index = uint64_t(m_nColumns) * i + m_nFirstShown + e;
                if (index >= m_Paraxials.size()) {
                    // The first index past the end stops all drawing; restore keeps the save
                    // paired on this early return.
                    g.restore();
                    return;
                }
                const MCBitmap& bitmap = *m_Paraxials[index];
                if (bitmap.GetWidth() == 0 || bitmap.GetHeight() == 0)
                    continue;
                const QRect cell(client.left() + int(e) * cellW, client.top() + int(i) * cellH, cellW, cellH);
                drawDib(g, bitmap, fitInto(cell, int(bitmap.GetWidth()), int(bitmap.GetHeight())));
            }
        }
    }
    g.restore();
}
