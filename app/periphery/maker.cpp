/*
 * Supplies the maker's two addresses as function-local static strings, which are built on the
 * first call and returned by reference. It also draws the program's icon with QPainter at several
 * sizes.
 */
#include "app/periphery/maker.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace periphery {

const QString& MakerMailAddress()
{
    static const QString address = QStringLiteral("support@example.org");
    return address;
}

const QString& MakerWebAddress()
{
    static const QString address = QStringLiteral("https://www.example.org/");
    return address;
}

namespace {

// A molar in white on a dark blue tile, crossed by a slice line: a tooth seen by a CT.
QPixmap DrawIcon(int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The shapes are laid out on a 32-unit grid, and scaling by size / 32 fits them to any size,
    // for example 0.5 at 16 pixels.
    p.scale(size / 32.0, size / 32.0);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(20, 50, 110));
    p.drawRoundedRect(QRectF(1, 1, 30, 30), 5, 5);

    QPainterPath tooth;
    tooth.moveTo(8, 9);
    tooth.cubicTo(8, 4, 13, 5, 16, 7);
    tooth.cubicTo(19, 5, 24, 4, 24, 9);
    tooth.cubicTo(24, 14, 22, 16, 22, 20);
    tooth.cubicTo(22, 25, 20, 28, 19, 28);
    tooth.cubicTo(17.5, 28, 17.5, 21, 16, 21);
    tooth.cubicTo(14.5, 21, 14.5, 28, 13, 28);
    tooth.cubicTo(12, 28, 10, 25, 10, 20);
    tooth.cubicTo(10, 16, 8, 14, 8, 9);
    p.setBrush(QColor(245, 245, 235));
    p.drawPath(tooth);

    p.setPen(QPen(QColor(255, 200, 0), 1.5));
    p.drawLine(QPointF(4, 15), QPointF(28, 15));
    return pm;
}

}  // namespace

QIcon AppIcon()
{
    QIcon icon;
    // Each size is drawn on its own, so the small ones are rendered at their own size rather than
    // scaled down from one picture.
    for (int size : {16, 24, 32, 48, 64})
        icon.addPixmap(DrawIcon(size));
    return icon;
}

}  // namespace periphery
