/*
 * Paints each toolbar command's 16 by 16 picture at run time from a table that maps command ids to
 * a shape, a colour group and, for text pictures, a short glyph. specs() builds that table once.
 * drawIcon turns one entry into a pixmap, and drawArrow handles the four arrow directions.
 * ToolbarIcon looks up a single id, while ApplyToolbarIcons walks the whole table and sets each
 * picture on the command router's action for that id. Pictures are redrawn on every call; nothing
 * is cached.
 */
#include "app/res/toolbar_icons.h"

#include "framework/commands.h"
#include "framework/resources.h"

#include <QAction>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <map>

namespace appres {
namespace {

// Glyph and Info draw text, Arrow reads dir, and Folder, Disc, Preview, Printer and Exit paint
// their bodies in fixed colours rather than the group colour.
enum class Shape { Folder, Disc, Tree, NewDir, Preview, Printer, Glyph, Arrow, Line, Curve, Exit, Info };

struct IconSpec {
    Shape shape;
    QColor colour;
    // Empty by default, so entries without text can be written as just {shape, colour}.
    const char* glyph = "";
    // Only Arrow shapes read dir; every other entry leaves it at 0.
    int dir = 0;  // arrows: 0 left-most, 1 left, 2 right, 3 right-most
};

// A function-local static is built once, on the first call, with thread-safe initialisation. Every
// later call returns the same map, so iterators from separate calls compare correctly, as
// ToolbarIcon relies on.
const std::map<int, IconSpec>& specs()
{
    // One colour per command group: file, view, frame, zoom, panoramic, paraxial and tool.
    // Zoom-type tools such as 32802 take the zoom colour, not the tool colour.
    static const QColor file(0x2F, 0x6F, 0xB5), view(0x3A, 0x8F, 0x4A), frame(0x8A, 0x5A, 0x2B),
        zoom(0x6A, 0x4C, 0x9C), pano(0xB0, 0x3A, 0x3A), para(0xC0, 0x6A, 0x10), tool(0x30, 0x60, 0x70);
    // Keyed by command id. Panoramic, paraxial and frame navigation all reuse Arrow with the same
    // dir values, so 32905 and 32847 differ only in colour.
    static const std::map<int, IconSpec> m = {
        {57601, {Shape::Folder, file}},        {32771, {Shape::Tree, file}},
        {32890, {Shape::Disc, file}},          {57609, {Shape::Preview, file}},
        {57607, {Shape::Printer, file}},       {32838, {Shape::Glyph, view, "M"}},
        {32839, {Shape::Glyph, view, "1"}},    {32840, {Shape::Glyph, view, "4"}},
        {32879, {Shape::Glyph, file, "H"}},    {57664, {Shape::Info, file}},
        {57665, {Shape::Exit, file}},          {32847, {Shape::Arrow, frame, "", 0}},
        {32846, {Shape::Arrow, frame, "", 1}}, {32848, {Shape::Arrow, frame, "", 2}},
        {32849, {Shape::Arrow, frame, "", 3}}, {32821, {Shape::Glyph, zoom, "1:1"}},
        {32823, {Shape::Glyph, zoom, "+"}},    {32825, {Shape::Glyph, zoom, "-"}},
        {32827, {Shape::Glyph, zoom, "[ ]"}},  {32829, {Shape::Glyph, zoom, "W"}},
        {32831, {Shape::Glyph, zoom, "H"}},    {32776, {Shape::Glyph, view, "A"}},
        {32778, {Shape::Glyph, view, "T"}},    {32779, {Shape::Glyph, view, "D"}},
        {32780, {Shape::Glyph, view, "O"}},    {32833, {Shape::Curve, view}},
        {32903, {Shape::Glyph, pano, "x"}},    {32904, {Shape::Glyph, pano, "xx"}},
        {32905, {Shape::Arrow, pano, "", 0}},  {32906, {Shape::Arrow, pano, "", 1}},
        {32907, {Shape::Arrow, pano, "", 2}},  {32908, {Shape::Arrow, pano, "", 3}},
        {32909, {Shape::Glyph, para, "x"}},    {32910, {Shape::Glyph, para, "xx"}},
        {32911, {Shape::Arrow, para, "", 0}},  {32912, {Shape::Arrow, para, "", 1}},
        {32913, {Shape::Arrow, para, "", 2}},  {32914, {Shape::Arrow, para, "", 3}},
        {32941, {Shape::Glyph, para, "V"}},    {32915, {Shape::Glyph, para, "P"}},
        {32795, {Shape::Glyph, tool, "P"}},    {32796, {Shape::Glyph, tool, "L"}},
        {32802, {Shape::Glyph, zoom, "Z"}},    {32804, {Shape::Glyph, zoom, "[Z]"}},
        {32806, {Shape::Glyph, zoom, "Zd"}},   {32798, {Shape::Curve, pano}},
        {32800, {Shape::Line, para}},          {32898, {Shape::Glyph, pano, "E"}},
        {32917, {Shape::Glyph, tool, "+"}},    {32808, {Shape::Glyph, tool, "|-|"}},
        {32810, {Shape::Glyph, tool, "<"}},    {32812, {Shape::Glyph, tool, "T"}},
        {32814, {Shape::Glyph, tool, "->"}},   {32816, {Shape::Glyph, tool, "X"}},
        {32818, {Shape::Glyph, tool, "<>"}},
    };
    return m;
}

// Any dir outside 0 to 3 still draws a triangle, pointing left below 2 and right from 2 up, but
// draws no bar.
void drawArrow(QPainter& p, int dir)
{
    // A triangle pointing left or right, with a bar for first and last.
    const bool right = dir >= 2;
    QPolygonF tri;
    if (right)
        tri << QPointF(5, 3) << QPointF(12, 8) << QPointF(5, 13);
    else
        tri << QPointF(11, 3) << QPointF(4, 8) << QPointF(11, 13);
    // Filled with the caller's brush. drawIcon turns the pen off before calling, so the triangle
    // and bars have no outline.
    p.drawPolygon(tri);
    if (dir == 0)
        p.drawRect(QRectF(2, 3, 1.5, 10));
    if (dir == 3)
        p.drawRect(QRectF(12.5, 3, 1.5, 10));
}

QPixmap drawIcon(const IconSpec& s)
{
    QPixmap pm(16, 16);
    // A new QPixmap's contents are undefined, so it must be filled before painting. Transparent
    // lets the toolbar show around each shape.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    // With antialiasing on, the shapes' half-pixel coordinates put 1-pixel pens on pixel centres,
    // so thin edges stay one pixel wide instead of spreading over two.
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fg = s.colour;
    // The default outline is the group colour with its value divided by 1.3. Branches that need
    // other colours set their own pen and brush.
    p.setPen(QPen(fg.darker(130), 1));
    p.setBrush(fg);
    switch (s.shape) {
    case Shape::Folder: {
        // Folder ignores the spec colour and is always yellow with a brown edge.
        p.setBrush(QColor(0xF0, 0xC0, 0x40));
        p.setPen(QPen(QColor(0x90, 0x70, 0x10), 1));
        QPainterPath path;
        path.moveTo(1.5, 4.5);
        path.lineTo(6, 4.5);
        path.lineTo(7.5, 6);
        path.lineTo(14.5, 6);
        path.lineTo(14.5, 13.5);
        path.lineTo(1.5, 13.5);
        path.closeSubpath();
        p.drawPath(path);
        break;
    }
    case Shape::Tree:
        p.setBrush(Qt::white);
        p.drawRect(QRectF(2.5, 1.5, 11, 13));
        // The branch lines switch to the group colour at 1.5 pixels, drawn over the white page.
        p.setPen(QPen(fg, 1.5));
        p.drawLine(QPointF(5, 4.5), QPointF(11, 4.5));
        p.drawLine(QPointF(7, 8), QPointF(11, 8));
        p.drawLine(QPointF(7, 11.5), QPointF(11, 11.5));
        p.drawLine(QPointF(5, 4.5), QPointF(5, 11.5));
        break;
    case Shape::Disc:
        p.setBrush(QColor(0xD8, 0xD8, 0xE8));
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(6, 6, 4, 4));
        break;
    case Shape::Preview:
        p.setBrush(Qt::white);
        p.drawRect(QRectF(2.5, 1.5, 9, 12));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(fg.darker(150), 1.5));
        p.drawEllipse(QRectF(7, 7, 5, 5));
        p.drawLine(QPointF(11.5, 11.5), QPointF(14.5, 14.5));
        break;
    case Shape::Printer:
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 1.5, 7, 5));
        p.setBrush(QColor(0x70, 0x70, 0x70));
        p.drawRect(QRectF(1.5, 6.5, 13, 6));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 10.5, 7, 4));
        break;
    case Shape::Arrow:
        p.setPen(Qt::NoPen);
        drawArrow(p, s.dir);
        break;
    case Shape::Line:
        p.setPen(QPen(fg, 2));
        p.drawLine(QPointF(3, 13), QPointF(13, 3));
        p.setPen(QPen(fg.darker(150), 1));
        p.drawLine(QPointF(5, 6), QPointF(10, 11));
        break;
    case Shape::Curve: {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(fg, 2));
        QPainterPath path;
        path.moveTo(2, 4);
        // Both control points lie at y 15, giving a U from (2,4) to (14,4) whose middle, at t 0.5,
        // reaches y 12.25.
        path.cubicTo(3, 15, 13, 15, 14, 4);
        p.drawPath(path);
        break;
    }
    case Shape::Exit:
        p.setBrush(QColor(0xA0, 0x30, 0x30));
        p.drawRect(QRectF(2.5, 1.5, 8, 13));
        p.setPen(QPen(QColor(0x20, 0x20, 0x20), 1.5));
        p.drawLine(QPointF(7, 8), QPointF(14.5, 8));
        p.drawLine(QPointF(12, 5.5), QPointF(14.5, 8));
        p.drawLine(QPointF(12, 10.5), QPointF(14.5, 8));
        break;
    case Shape::Info:
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.setPen(Qt::white);
        // Info paints its circle and sets a white pen, then continues into the Glyph case to draw
        // the letter i.
        [[fallthrough]];
    case Shape::Glyph: {
        // Skipped for Info, so the rounded square does not cover its circle.
        if (s.shape == Shape::Glyph) {
            p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
            p.setPen(Qt::white);
        }
        const QString text = s.shape == Shape::Info ? QStringLiteral("i") : QString::fromUtf8(s.glyph);
        QFont f;
        // Longer text gets a smaller font so it fits in 16 pixels: "1:1" draws at 7 px, "xx" at 9
        // px, and "+" or "i" at 11 px.
        f.setPixelSize(text.size() > 2 ? 7 : text.size() > 1 ? 9 : 11);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, text);
        break;
    }
    case Shape::NewDir: break;
    }
    return pm;
}

}  // namespace

QIcon ToolbarIcon(int commandId)
{
    // An id with no entry, such as kCmdZoomCombo or kCmdFrameCombo, gets a null QIcon.
    auto it = specs().find(commandId);
    if (it == specs().end())
        return {};
    return QIcon(drawIcon(it->second));
}

void ApplyToolbarIcons()
{
    // Every id in the table must already have an action in the router when this runs, because the
    // returned pointer is used directly.
    for (const auto& [id, spec] : specs())
        fw::CommandRouter::get().action(id)->setIcon(QIcon(drawIcon(spec)));
}

}  // namespace appres
