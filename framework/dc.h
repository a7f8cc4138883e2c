#pragma once
// A device context over QPainter, antialiasing always off, with these drawing rules:
// - rectangles have exclusive right and bottom edges;
// - LineTo draws from the current position up to, not including, its end point, and moves there;
//   Polyline draws the same way but leaves the current position alone;
// - text is placed by its top-left corner (the baseline lies at y + ascent), fonts are sized in
//   pixels (a negative height is the character height) and turn by their escapement (tenths of a
//   degree, counter-clockwise, about the text origin);
// - R2_NOT inverts the destination whatever the pen colour.

#include "framework/format.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QSize>
#include <QString>
#include <memory>
#include <vector>

class QPaintDevice;

namespace fw {

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    constexpr Rect() = default;
    constexpr Rect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
    static Rect fromQRect(const QRect& r) { return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()}; }
    constexpr int width() const { return right - left; }
    constexpr int height() const { return bottom - top; }
    constexpr bool isEmpty() const { return right <= left || bottom <= top; }
    constexpr bool contains(QPoint p) const
    {
        return p.x() >= left && p.x() < right && p.y() >= top && p.y() < bottom;
    }
    QRect toQRect() const { return QRect(left, top, right - left, bottom - top); }
    void normalize();
    void offset(int dx, int dy)
    {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    void inflate(int dx, int dy)
    {
        left -= dx;
        right += dx;
        top -= dy;
        bottom += dy;
    }
    bool operator==(const Rect&) const = default;
};

struct Pen {
    enum Style { Solid, Dash, Dot, DashDot, DashDotDot, Null };
    Style style = Solid;
    int width = 1;
    ColorRef color = 0;
    bool operator==(const Pen&) const = default;
};

struct Brush {
    enum Style { Solid, Null, Hatch };
    enum HatchStyle { Horizontal, Vertical, FDiagonal, BDiagonal, Cross, DiagCross };
    Style style = Solid;
    ColorRef color = 0xFFFFFF;
    HatchStyle hatch = Horizontal;
    static Brush solid(ColorRef c) { return {Solid, c, Horizontal}; }
    static Brush null() { return {Null, 0, Horizontal}; }
    bool operator==(const Brush&) const = default;
};

struct LogFont {
    int height = -12;    // pixels; negative = character height, positive = cell height
    int width = 0;       // 0 = the face's own proportions
    int escapement = 0;  // tenths of a degree, counter-clockwise
    int orientation = 0;
    int weight = 400;  // 100..900, 400 normal, 700 bold
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    QString faceName = QStringLiteral("Arial");
    bool operator==(const LogFont&) const = default;
};

enum BkMode { Transparent = 1, Opaque = 2 };
enum Rop2 { R2_BLACK = 1, R2_NOT = 6, R2_XORPEN = 7, R2_COPYPEN = 13, R2_WHITE = 16 };
enum TextAlign { TA_LEFT = 0, TA_TOP = 0, TA_RIGHT = 2, TA_CENTER = 6, TA_BOTTOM = 8, TA_BASELINE = 24 };
enum DrawTextFlags {
    DT_LEFT = 0,
    DT_TOP = 0,
    DT_CENTER = 1,
    DT_RIGHT = 2,
    DT_VCENTER = 4,
    DT_BOTTOM = 8,
    DT_WORDBREAK = 0x10,
    DT_SINGLELINE = 0x20,
    DT_EXPANDTABS = 0x40,
    DT_NOCLIP = 0x100,
    DT_CALCRECT = 0x400,
    DT_NOPREFIX = 0x800,
    DT_END_ELLIPSIS = 0x8000
};

struct TextMetrics {
    int height, ascent, descent, internalLeading, aveCharWidth;
};

// QFont for a logical font (escapement is applied when drawing, not here).
QFont makeFont(const LogFont& lf);

class DC {
public:
    // Draws on an image (pixels can be read back) or any paint device.
    explicit DC(QImage* image);
    explicit DC(QPaintDevice* device);
    // Draws with a painter someone else began; its state is saved and restored.
    explicit DC(QPainter* painter);
    ~DC();
    DC(const DC&) = delete;
    DC& operator=(const DC&) = delete;

    QPainter& painter() { return *p_; }
    QImage* image() const { return image_; }

    Pen SelectPen(const Pen& pen);
    Brush SelectBrush(const Brush& brush);
    LogFont SelectFont(const LogFont& font);
    const Pen& pen() const { return pen_; }
    const Brush& brush() const { return brush_; }
    const LogFont& font() const { return font_; }
    ColorRef SetTextColor(ColorRef c);
    ColorRef SetBkColor(ColorRef c);
    int SetBkMode(int mode);
    int SetROP2(int rop);
    int SetTextAlign(int align);
    ColorRef GetTextColor() const { return textColor_; }
    ColorRef GetBkColor() const { return bkColor_; }
    int GetBkMode() const { return bkMode_; }
    int GetROP2() const { return rop_; }

    QPoint MoveTo(int x, int y);
    QPoint MoveTo(QPoint p) { return MoveTo(p.x(), p.y()); }
    void LineTo(int x, int y);
    void LineTo(QPoint p) { LineTo(p.x(), p.y()); }
    QPoint GetCurrentPosition() const { return cur_; }
    void Polyline(const std::vector<QPoint>& pts);
    void Polygon(const std::vector<QPoint>& pts);
    void Rectangle(const Rect& r);
    void Ellipse(const Rect& r);
    void Arc(const Rect& box, QPoint start, QPoint end);
    void FillRect(const Rect& r, const Brush& b);
    void FillSolidRect(const Rect& r, ColorRef c) { FillRect(r, Brush::solid(c)); }
    void FrameRect(const Rect& r, const Brush& b);
    void InvertRect(const Rect& r);
    void SetPixel(int x, int y, ColorRef c);
    ColorRef GetPixel(int x, int y) const;  // images only; 0xFFFFFFFF outside

    void TextOut(int x, int y, const QString& text);
    // Returns the height of the drawn (or measured) text; DT_CALCRECT updates r instead of drawing.
    int DrawText(const QString& text, Rect& r, int flags);
    QSize GetTextExtent(const QString& text) const;
    TextMetrics GetTextMetrics() const;

    void BitBlt(int x, int y, int w, int h, const QImage& src, int sx, int sy);
    void StretchBlt(const Rect& dst, const QImage& src, const Rect& srcRect);
    void SetClip(const Rect& r);
    void ClearClip();

private:
    void init();
    void applyRop();
    QColor bk() const { return toQColor(bkColor_); }
    // One-pixel line from a to b with the end pixel left out, in the pen's style.
    void thinLine(QPoint a, QPoint b);
    void styledPoints(const std::vector<QPoint>& pts);
    void wideLine(QPoint a, QPoint b);
    void segment(QPoint a, QPoint b);
    QBrush qbrush(const Brush& b) const;
    const QFontMetrics& metrics() const;

    std::unique_ptr<QPainter> own_;
    QPainter* p_ = nullptr;
    QImage* image_ = nullptr;
    Pen pen_;
    Brush brush_;
    LogFont font_;
    QFont qfont_;
    mutable std::unique_ptr<QFontMetrics> fm_;
    ColorRef textColor_ = 0;
    ColorRef bkColor_ = 0xFFFFFF;
    int bkMode_ = Opaque;
    int rop_ = R2_COPYPEN;
    int align_ = TA_LEFT | TA_TOP;
    QPoint cur_;
    int stylePos_ = 0;  // position in the pen's dash pattern, carried across segments
};

// What a drawing routine selects into a DC (pen, brush, font, text colour, raster operation), put
// back when it leaves, so nothing it chose outlives it.
class SavedDC {
public:
    explicit SavedDC(DC& dc)
        : dc_(dc), pen_(dc.pen()), brush_(dc.brush()), font_(dc.font()), text_(dc.GetTextColor()),
          rop_(dc.GetROP2())
    {}
    ~SavedDC()
    {
        dc_.SelectPen(pen_);
        dc_.SelectBrush(brush_);
        dc_.SelectFont(font_);
        dc_.SetTextColor(text_);
        dc_.SetROP2(rop_);
    }
    SavedDC(const SavedDC&) = delete;
    SavedDC& operator=(const SavedDC&) = delete;

private:
    DC& dc_;
    Pen pen_;
    Brush brush_;
    LogFont font_;
    ColorRef text_;
    int rop_;
};

}  // namespace fw
