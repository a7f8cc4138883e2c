/*
 * Implements DC's drawing on QPainter with exact pixel rules. One-pixel and styled lines are
 * computed point by point and drawn as points or as row and column fills. Wide solid lines,
 * ellipses and arcs go to QPainter directly. Pen, brush, font, colours, background mode, raster
 * operation and alignment are plain fields set by the Select and Set calls. They are read only
 * when something is drawn, at which point the raster operation becomes a composition mode or a
 * colour override. The dash position stylePos_ runs on across segments until a new pen is
 * selected, and font metrics are made on demand and dropped when the font changes.
 */
#include "framework/dc.h"
#include "framework/resources.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPolygon>
#include <algorithm>
#include <cmath>

namespace fw {
namespace {

// Dash patterns of the one-pixel styled pens, in pixels on, off, on, ...
const std::vector<int>& pattern(Pen::Style s)
{
    // Each list alternates on and off lengths, starting with on. The single-entry solid list is
    // what patternOn takes as "every pixel on".
    static const std::vector<int> solid{1};
    static const std::vector<int> dash{18, 6};
    static const std::vector<int> dot{3, 3};
    static const std::vector<int> dashDot{9, 6, 3, 6};
    static const std::vector<int> dashDotDot{9, 3, 3, 3, 3, 3};
    switch (s) {
    case Pen::Dash: return dash;
    case Pen::Dot: return dot;
    case Pen::DashDot: return dashDot;
    case Pen::DashDotDot: return dashDotDot;
    default: return solid;
    }
}

// pos is taken modulo the pattern's total. For Dash (18 on, 6 off, total 24), pos 30 gives k 6,
// inside the first run, so the pixel is on. Pos 20 gives k 20, which is past 18 and leaves 2 in
// the off run, so the pixel is off.
bool patternOn(Pen::Style s, int pos)
{
    const std::vector<int>& p = pattern(s);
    if (p.size() == 1)
        return true;
    int total = 0;
    for (int v : p)
        total += v;
    int k = pos % total;
    for (size_t i = 0; i < p.size(); ++i) {
        if (k < p[i])
            return i % 2 == 0;
        k -= p[i];
    }
    return true;
}

// a * num / den rounded half up, for den > 0.
int divRound(long long num, long long den)
{
    // Computes floor((2*num + den) / (2*den)), that is floor(num/den + 1/2). C++ division
    // truncates toward zero, so a negative quotient with a remainder is stepped down once. Example
    // num -3, den 2: q is -1 and d is 4; -1/4 truncates to 0, then the step gives -1, which is
    // -1.5 rounded up.
    const long long q = 2 * num + den;
    const long long d = 2 * den;
    long long r = q / d;
    if ((q % d != 0) && ((q < 0) != (d < 0)))
        --r;
    return static_cast<int>(r);
}

Qt::BrushStyle hatchStyle(Brush::HatchStyle h)
{
    switch (h) {
    case Brush::Horizontal: return Qt::HorPattern;
    case Brush::Vertical: return Qt::VerPattern;
    case Brush::FDiagonal: return Qt::FDiagPattern;
    case Brush::BDiagonal: return Qt::BDiagPattern;
    case Brush::Cross: return Qt::CrossPattern;
    case Brush::DiagCross: return Qt::DiagCrossPattern;
    }
    // Reached only for a value outside the enum.
    return Qt::HorPattern;
}

}  // namespace

void Rect::normalize()
{
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
}

QFont makeFont(const LogFont& lf)
{
    QFont f(lf.faceName);
    f.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::PreferMatch));
    f.setKerning(false);
    // A weight of 0 or below means normal (400); any other weight is clamped to 1..1000.
    int w = lf.weight <= 0 ? 400 : std::clamp(lf.weight, 1, 1000);
    f.setWeight(QFont::Weight(w));
    f.setItalic(lf.italic);
    f.setUnderline(lf.underline);
    f.setStrikeOut(lf.strikeOut);
    if (lf.height < 0) {
        f.setPixelSize(-lf.height);
    } else if (lf.height > 0) {
        // A positive height is the whole cell (ascent + descent): scale the em to fit it.
        f.setPixelSize(lf.height);
        const int cell = QFontMetrics(f).height();
        // Example: height 20 whose cell first measures 23 pixels gives round(20*20/23) = 17 as the
        // pixel size. The result is not measured again, so the cell only comes close to 20.
        if (cell > 0 && cell != lf.height)
            f.setPixelSize(std::max(1, int(std::lround(double(lf.height) * lf.height / cell))));
    } else {
        // Height 0 falls back to 12 pixels.
        f.setPixelSize(12);
    }
    return f;
}

// The painter is made and owned here. The image is remembered so that SetPixel and GetPixel can
// reach its pixels directly.
DC::DC(QImage* image) : own_(std::make_unique<QPainter>(image)), p_(own_.get()), image_(image) { init(); }

DC::DC(QPaintDevice* device) : own_(std::make_unique<QPainter>(device)), p_(own_.get())
{
    // A paint device that is really a QImage is remembered as the image constructor does, so pixel
    // access works there too.
    if (device && device->devType() == QInternal::Image)
        image_ = static_cast<QImage*>(device);
    init();
}

DC::DC(QPainter* painter) : p_(painter)
{
    // The borrowed painter's state is saved here and restored in the destructor. The hints, font
    // and modes set by init and by the drawing calls therefore do not reach its owner.
    p_->save();
    init();
}

DC::~DC()
{
    // An owned painter is ended, which finishes painting on the device; a borrowed one is only
    // restored.
    if (own_)
        own_->end();
    else
        p_->restore();
}

void DC::init()
{
    p_->setRenderHint(QPainter::Antialiasing, false);
    p_->setRenderHint(QPainter::TextAntialiasing, false);
    p_->setRenderHint(QPainter::SmoothPixmapTransform, false);
    qfont_ = makeFont(font_);
    p_->setFont(qfont_);
}

Pen DC::SelectPen(const Pen& pen)
{
    Pen old = pen_;
    pen_ = pen;
    // A new pen restarts its dash pattern at the first on run. The old pen is returned so callers
    // can put it back, as SavedDC does.
    stylePos_ = 0;
    return old;
}

Brush DC::SelectBrush(const Brush& brush)
{
    Brush old = brush_;
    brush_ = brush;
    return old;
}

LogFont DC::SelectFont(const LogFont& font)
{
    LogFont old = font_;
    font_ = font;
    qfont_ = makeFont(font_);
    p_->setFont(qfont_);
    // The cached metrics belong to the old font, so they are dropped and rebuilt at the next
    // measurement.
    fm_.reset();
    return old;
}

ColorRef DC::SetTextColor(ColorRef c) { return std::exchange(textColor_, c); }
ColorRef DC::SetBkColor(ColorRef c) { return std::exchange(bkColor_, c); }
int DC::SetBkMode(int mode) { return std::exchange(bkMode_, mode); }
int DC::SetROP2(int rop) { return std::exchange(rop_, rop); }
int DC::SetTextAlign(int align) { return std::exchange(align_, align); }

void DC::applyRop()
{
    // Only R2_NOT and R2_XORPEN need a composition mode. R2_BLACK and R2_WHITE are handled by
    // replacing the colour in qbrush and styledPoints, and every other value draws normally.
    switch (rop_) {
    case R2_NOT: p_->setCompositionMode(QPainter::RasterOp_NotDestination); break;
    case R2_XORPEN: p_->setCompositionMode(QPainter::RasterOp_SourceXorDestination); break;
    default: p_->setCompositionMode(QPainter::CompositionMode_SourceOver); break;
    }
}

QBrush DC::qbrush(const Brush& b) const
{
    QColor c = toQColor(b.color);
    if (rop_ == R2_BLACK)
        c = Qt::black;
    else if (rop_ == R2_WHITE)
        c = Qt::white;
    switch (b.style) {
    case Brush::Null: return Qt::NoBrush;
    case Brush::Hatch: return QBrush(c, hatchStyle(b.hatch));
    default: return QBrush(c);
    }
}

void DC::styledPoints(const std::vector<QPoint>& pts)
{
    if (pts.empty())
        return;
    QColor c = toQColor(pen_.color);
    if (rop_ == R2_BLACK)
        c = Qt::black;
    else if (rop_ == R2_WHITE)
        c = Qt::white;
    applyRop();
    p_->setBrush(Qt::NoBrush);
    // Each point advances stylePos_ once, so a dash carries over from one segment into the next.
    // On points take the pen colour; off points are drawn in the background colour only when the
    // mode is Opaque.
    QPolygon on, off;
    for (const QPoint& q : pts) {
        if (patternOn(pen_.style, stylePos_++))
            on << q;
        else
            off << q;
    }
    QPen pen(c, 0);
    pen.setCosmetic(true);
    p_->setPen(pen);
    // A solid line as the rows and columns of pixels it is made of: far fewer fills than points, and
    // the same pixels, each once, as long as a device pixel is a pixel of the drawing.
    const bool plain = !(p_->renderHints() & QPainter::Antialiasing) &&
                       p_->deviceTransform().type() <= QTransform::TxTranslate;
    // Two or fewer on points are drawn as plain points.
    if (plain && on.size() > 2) {
        qsizetype i = 0;
        while (i < on.size()) {
            // The longest run from point i along a row or a column, one pixel a step.
            qsizetype j = i + 1;
            if (j < on.size()) {
                const QPoint d = on[j] - on[i];
                // Only a first step of exactly one pixel along a row or a column starts a run. A
                // diagonal step, or a jump across a dash gap, leaves j at i+1, so the point is
                // filled alone. For on points (0,0),(1,0),(2,0),(3,1), the run stops at (2,0) as
                // one 3x1 fill, and (3,1) then follows as a single pixel.
                if ((std::abs(d.x()) == 1 && d.y() == 0) || (d.x() == 0 && std::abs(d.y()) == 1)) {
                    while (j + 1 < on.size() && on[j + 1] - on[j] == d)
                        ++j;
                    ++j;
                }
            }
            const QPoint a = on[i], b = on[j - 1];
            p_->fillRect(QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                               QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y()))),
                         c);
            i = j;
        }
    } else if (!on.isEmpty()) {
        p_->drawPoints(on);
    }
    if (bkMode_ == Opaque && !off.isEmpty()) {
        QPen bp(bk(), 0);
        bp.setCosmetic(true);
        p_->setPen(bp);
        p_->drawPoints(off);
    }
}

void DC::thinLine(QPoint a, QPoint b)
{
    const int dx = b.x() - a.x(), dy = b.y() - a.y();
    // There are n points, n being the larger of |dx| and |dy|, at i = 0..n-1, so b is left out; a
    // line from a point to itself yields nothing. From (0,0) to (5,2): n is 5, and the y values
    // divRound(0..8 step 2, 5) come to 0,0,1,1,2 at x 0..4.
    const int n = std::max(std::abs(dx), std::abs(dy));
    std::vector<QPoint> pts;
    pts.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        pts.emplace_back(a.x() + divRound(static_cast<long long>(i) * dx, n),
                         a.y() + divRound(static_cast<long long>(i) * dy, n));
    styledPoints(pts);
}

void DC::wideLine(QPoint a, QPoint b)
{
    QColor c = toQColor(pen_.color);
    applyRop();
    // Round caps and joins make the wide stroke cover b itself, unlike thinLine.
    QPen pen(c, pen_.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p_->setPen(pen);
    p_->setBrush(Qt::NoBrush);
    p_->drawLine(a, b);
}

void DC::segment(QPoint a, QPoint b)
{
    if (pen_.style == Pen::Null)
        return;
    // A styled pen is always drawn one pixel wide, whatever its width. Only solid pens wider than
    // one go to wideLine.
    if (pen_.width <= 1 || pen_.style != Pen::Solid)
        thinLine(a, b);
    else
        wideLine(a, b);
}

QPoint DC::MoveTo(int x, int y)
{
    QPoint old = cur_;
    cur_ = QPoint(x, y);
    return old;
}

void DC::LineTo(int x, int y)
{
    segment(cur_, QPoint(x, y));
    cur_ = QPoint(x, y);
}

void DC::Polyline(const std::vector<QPoint>& pts)
{
    // n points give n-1 segments; fewer than two draw nothing. cur_ is never touched.
    for (size_t i = 1; i < pts.size(); ++i)
        segment(pts[i - 1], pts[i]);
}

void DC::Polygon(const std::vector<QPoint>& pts)
{
    if (pts.size() < 2)
        return;
    // The fill comes first, with no pen and the odd-even rule. The outline follows, including the
    // closing segment back to the first point. With a thin pen each segment drops its end point,
    // which is the next segment's start.
    if (brush_.style != Brush::Null) {
        applyRop();
        p_->setPen(Qt::NoPen);
        p_->setBrush(qbrush(brush_));
        QPolygon poly;
        for (const QPoint& q : pts)
            poly << q;
        p_->drawPolygon(poly, Qt::OddEvenFill);
    }
    for (size_t i = 0; i < pts.size(); ++i)
        segment(pts[i], pts[(i + 1) % pts.size()]);
}

void DC::Rectangle(const Rect& rIn)
{
    Rect r = rIn;
    r.normalize();
    if (r.isEmpty())
        return;
    const bool noPen = pen_.style == Pen::Null;
    if (brush_.style != Brush::Null) {
        applyRop();
        // Without a pen the filled area stops one pixel short of the right and bottom edges.
        const Rect f = noPen ? Rect(r.left, r.top, r.right - 1, r.bottom - 1) : r;
        if (!f.isEmpty())
            p_->fillRect(f.toQRect(), qbrush(brush_));
    }
    if (noPen)
        return;
    // The outline corners sit just inside the exclusive edges: for Rect(0,0,4,3) they are
    // (0,0),(3,0),(3,2),(0,2).
    const QPoint tl(r.left, r.top), tr(r.right - 1, r.top), br(r.right - 1, r.bottom - 1),
        bl(r.left, r.bottom - 1);
    if (pen_.width <= 1 || pen_.style != Pen::Solid) {
        std::vector<QPoint> pts;
        // run walks from a toward b one pixel per step, leaving b out, so the dash pattern runs on
        // around the border. A one-pixel rectangle has four equal corners and yields no points, so
        // it is drawn as its single corner.
        auto run = [&](QPoint a, QPoint b) {
            const int dx = (b.x() > a.x()) - (b.x() < a.x()), dy = (b.y() > a.y()) - (b.y() < a.y());
            for (QPoint q = a; q != b; q += QPoint(dx, dy))
                pts.push_back(q);
        };
        run(tl, tr);
        run(tr, br);
        run(br, bl);
        run(bl, tl);
        if (pts.empty())
            pts.push_back(tl);
        styledPoints(pts);
    } else {
        // Wide solid pen: QPainter strokes, centred, from the first to the last inside pixel, with
        // square corners.
        applyRop();
        QPen pen(toQColor(pen_.color), pen_.width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
        p_->setPen(pen);
        p_->setBrush(Qt::NoBrush);
        p_->drawRect(QRect(tl, br));
    }
}

void DC::Ellipse(const Rect& rIn)
{
    Rect r = rIn;
    r.normalize();
    if (r.isEmpty())
        return;
    applyRop();
    p_->setBrush(qbrush(brush_));
    if (pen_.style == Pen::Null) {
        p_->setPen(Qt::NoPen);
    } else {
        // Width 0 or 1 becomes a cosmetic pen, one device pixel wide whatever the transform. The
        // box is shrunk by one because QRect's right and bottom are inclusive.
        QPen pen(toQColor(pen_.color), pen_.width <= 1 ? 0 : pen_.width);
        pen.setCosmetic(pen_.width <= 1);
        p_->setPen(pen);
    }
    p_->drawEllipse(QRect(r.left, r.top, r.width() - 1, r.height() - 1));
}

void DC::Arc(const Rect& boxIn, QPoint start, QPoint end)
{
    Rect box = boxIn;
    box.normalize();
    if (box.isEmpty() || pen_.style == Pen::Null)
        return;
    // Angles are taken from the box centre to the start and end points, and span is forced into
    // (0, 360], so equal points draw a full circle. Start at 90 and end at 0 degrees gives -90,
    // which becomes 270. QPainter takes sixteenths of a degree.
    const double cx = (box.left + box.right) / 2.0, cy = (box.top + box.bottom) / 2.0;
    // Angles as seen on the screen: counter-clockwise with y pointing up.
    const double a0 = std::atan2(-(start.y() - cy), start.x() - cx) * 180.0 / M_PI;
    const double a1 = std::atan2(-(end.y() - cy), end.x() - cx) * 180.0 / M_PI;
    double span = a1 - a0;
    while (span <= 0)
        span += 360.0;
    applyRop();
    QPen pen(toQColor(pen_.color), pen_.width <= 1 ? 0 : pen_.width);
    pen.setCosmetic(pen_.width <= 1);
    p_->setPen(pen);
    p_->setBrush(Qt::NoBrush);
    p_->drawArc(QRect(box.left, box.top, box.width() - 1, box.height() - 1), int(std::lround(a0 * 16)),
                int(std::lround(span * 16)));
}

void DC::FillRect(const Rect& rIn, const Brush& b)
{
    Rect r = rIn;
    r.normalize();
    if (r.isEmpty() || b.style == Brush::Null)
        return;
    // Filling copies the brush whatever the drawing mode.
    p_->setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The brush colour is used as given, so R2_BLACK and R2_WHITE do not change it here.
    QColor c = toQColor(b.color);
    p_->fillRect(r.toQRect(), b.style == Brush::Hatch ? QBrush(c, hatchStyle(b.hatch)) : QBrush(c));
}

void DC::FrameRect(const Rect& rIn, const Brush& b)
{
    Rect r = rIn;
    r.normalize();
    if (r.isEmpty())
        return;
    // Four one-pixel strips lie along the inside of the exclusive edges; each corner is covered by
    // two strips.
    FillRect(Rect(r.left, r.top, r.right, r.top + 1), b);
    FillRect(Rect(r.left, r.bottom - 1, r.right, r.bottom), b);
    FillRect(Rect(r.left, r.top, r.left + 1, r.bottom), b);
    FillRect(Rect(r.right - 1, r.top, r.right, r.bottom), b);
}

void DC::InvertRect(const Rect& rIn)
{
    Rect r = rIn;
    r.normalize();
    if (r.isEmpty())
        return;
    // RasterOp_NotDestination ignores the source colour, so the black fill only supplies coverage.
    // The mode is then reset for later drawing.
    p_->setCompositionMode(QPainter::RasterOp_NotDestination);
    p_->fillRect(r.toQRect(), Qt::black);
    p_->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void DC::SetPixel(int x, int y, ColorRef c)
{
    // On an image the pixel is written directly, outside the painter's transform and clip, and
    // coordinates off the image are ignored. Other devices get a 1x1 fill through the painter.
    if (image_) {
        if (x >= 0 && y >= 0 && x < image_->width() && y < image_->height())
            image_->setPixel(x, y, toQColor(c).rgb());
        return;
    }
    p_->setCompositionMode(QPainter::CompositionMode_SourceOver);
    p_->fillRect(QRect(x, y, 1, 1), toQColor(c));
}

ColorRef DC::GetPixel(int x, int y) const
{
    if (!image_ || x < 0 || y < 0 || x >= image_->width() || y >= image_->height())
        return 0xFFFFFFFF;
    return fromQColor(QColor(image_->pixel(x, y)));
}

const QFontMetrics& DC::metrics() const
{
    // Built on first use for the painter's device, so sizes follow that device's resolution.
    if (!fm_)
        fm_ = std::make_unique<QFontMetrics>(qfont_, p_->device());
    return *fm_;
}

QSize DC::GetTextExtent(const QString& text) const
{
    const QFontMetrics& fm = metrics();
    return QSize(fm.horizontalAdvance(text), fm.height());
}

TextMetrics DC::GetTextMetrics() const
{
    const QFontMetrics& fm = metrics();
    TextMetrics tm;
    tm.ascent = fm.ascent();
    tm.descent = fm.descent();
    tm.height = fm.height();
    // The cell height minus the em pixel size, or 0 when the font has no pixel size: a 15-pixel
    // cell for a 12-pixel font gives 3.
    tm.internalLeading =
        std::max(0, fm.height() - (qfont_.pixelSize() > 0 ? qfont_.pixelSize() : fm.height()));
    tm.aveCharWidth = fm.averageCharWidth();
    return tm;
}

void DC::TextOut(int x, int y, const QString& text)
{
    const QFontMetrics& fm = metrics();
    const int w = fm.horizontalAdvance(text), asc = fm.ascent(), h = fm.height();
    int ox = 0;
    // TA_CENTER (6) contains the TA_RIGHT bit (2), so it is tested first with both bits. In the
    // same way, TA_BASELINE (24) contains TA_BOTTOM (8).
    if ((align_ & TA_CENTER) == TA_CENTER)
        ox = -w / 2;
    else if (align_ & TA_RIGHT)
        ox = -w;
    int top = 0;
    if ((align_ & TA_BASELINE) == TA_BASELINE)
        top = -asc;
    else if (align_ & TA_BOTTOM)
        top = -h;
    p_->save();
    p_->setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Translating first makes the rotation turn about (x, y). The angle is negated because Qt
    // turns clockwise for positive angles, while escapement counts counter-clockwise.
    p_->translate(x, y);
    if (font_.escapement != 0)
        p_->rotate(-font_.escapement / 10.0);
    if (bkMode_ == Opaque)
        p_->fillRect(QRect(ox, top, w, h), bk());
    p_->setPen(toQColor(textColor_));
    p_->drawText(QPoint(ox, top + asc), text);
    p_->restore();
}

int DC::DrawText(const QString& textIn, Rect& r, int flags)
{
    const QFontMetrics& fm = metrics();
    QString text = (flags & DT_NOPREFIX) ? textIn : stripMnemonic(textIn);
    // Tabs become eight spaces, not tab stops.
    if (flags & DT_EXPANDTABS)
        text.replace(u'\t', QStringLiteral("        "));
    const int lineH = fm.height();

    if (flags & DT_WORDBREAK) {
        // Word wrapping is Qt's; the rest is laid out line by line below.
        int qf = Qt::TextWordWrap | Qt::AlignTop;
        qf |= (flags & DT_CENTER) ? Qt::AlignHCenter : (flags & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
        if (flags & DT_CALCRECT) {
            // For measuring, r's width (at least 1) is kept and the height made huge so the
            // wrapped text is never cut off. Horizontal alignment does not change the size, so
            // left alignment is used.
            const QRect br = fm.boundingRect(QRect(r.left, r.top, std::max(r.width(), 1), 1 << 20),
                                             Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
            r.right = r.left + br.width();
            r.bottom = r.top + br.height();
            return br.height();
        }
        p_->save();
        p_->setCompositionMode(QPainter::CompositionMode_SourceOver);
        if (!(flags & DT_NOCLIP))
            p_->setClipRect(r.toQRect(), Qt::IntersectClip);
        QRect br = fm.boundingRect(r.toQRect(), qf, text);
        // Only the text's bounding rectangle is filled, not the whole of r.
        if (bkMode_ == Opaque)
            p_->fillRect(br, bk());
        p_->setPen(toQColor(textColor_));
        p_->drawText(r.toQRect(), qf, text, &br);
        p_->restore();
        return br.height();
    }

    QStringList lines;
    if (flags & DT_SINGLELINE) {
        QString one = text;
        one.replace(u'\n', u' ').remove(u'\r');
        lines << one;
    } else {
        lines = text.split(u'\n');
        for (QString& l : lines)
            if (l.endsWith(u'\r'))
                l.chop(1);
    }
    if ((flags & DT_END_ELLIPSIS) && lines.size() == 1)
        lines[0] = fm.elidedText(lines[0], Qt::ElideRight, r.width());
    int width = 0;
    for (const QString& l : lines)
        width = std::max(width, fm.horizontalAdvance(l));
    const int height = lineH * int(lines.size());

    if (flags & DT_CALCRECT) {
        r.right = r.left + width;
        r.bottom = r.top + height;
        return height;
    }
    int y = r.top;
    // Vertical placement applies to single lines only; several lines start at the top.
    if (flags & DT_SINGLELINE) {
        if (flags & DT_VCENTER)
            y = r.top + (r.height() - lineH) / 2;
        else if (flags & DT_BOTTOM)
            y = r.bottom - lineH;
    }
    const int firstY = y;
    p_->save();
    p_->setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (!(flags & DT_NOCLIP))
        p_->setClipRect(r.toQRect(), Qt::IntersectClip);
    for (const QString& l : lines) {
        const int w = fm.horizontalAdvance(l);
        int x = r.left;
        if (flags & DT_CENTER)
            x = r.left + (r.width() - w) / 2;
        else if (flags & DT_RIGHT)
            x = r.right - w;
        if (bkMode_ == Opaque)
            p_->fillRect(QRect(x, y, w, lineH), bk());
        p_->setPen(toQColor(textColor_));
        p_->drawText(QPoint(x, y + fm.ascent()), l);
        y += lineH;
    }
    p_->restore();
    // With vertical placement the result counts from r.top, so it includes the offset. For r 40
    // high and one 16-pixel line with DT_VCENTER, y is top+12 and the result is 28.
    if (flags & (DT_VCENTER | DT_BOTTOM))
        return firstY + height - r.top;
    return height;
}

void DC::BitBlt(int x, int y, int w, int h, const QImage& src, int sx, int sy)
{
    // Source mode copies the pixels, alpha included, instead of blending; the default mode is
    // restored afterwards.
    p_->setCompositionMode(QPainter::CompositionMode_Source);
    p_->drawImage(QPoint(x, y), src, QRect(sx, sy, w, h));
    p_->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void DC::StretchBlt(const Rect& dst, const QImage& src, const Rect& srcRect)
{
    p_->setCompositionMode(QPainter::CompositionMode_Source);
    // Smooth transform is turned off so scaled pixels are copied as they are, not filtered.
    p_->setRenderHint(QPainter::SmoothPixmapTransform, false);
    p_->drawImage(dst.toQRect(), src, srcRect.toQRect());
    p_->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// Replaces any existing clip rather than intersecting with it; ClearClip turns clipping off
// altogether.
void DC::SetClip(const Rect& r) { p_->setClipRect(r.toQRect()); }

void DC::ClearClip() { p_->setClipping(false); }

}  // namespace fw
