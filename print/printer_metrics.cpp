/*
 * Reads what layout needs from a printer (its paint area inside the paper, in device pixels) or
 * from a widget or image (its size and logical resolution).
 */
#include "print/printer_metrics.h"

#include <QPaintDevice>
#include <QPrinter>
#include <cmath>

DeviceMetrics MetricsOfPrinter(const QPrinter& printer, bool printing)
{
    DeviceMetrics m;
    const int res = printer.resolution();
    // A resolution that is not positive falls back to 72 dpi.
    m.dpiX = m.dpiY = res > 0 ? res : 72;
    const QRectF paint = printer.pageRect(QPrinter::DevicePixel);
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    m.horzRes = int(std::lround(paint.width()));
    m.vertRes = int(std::lround(paint.height()));
    // The offset is the paint area's corner measured from the paper's corner: a paint left of 50
    // px on paper starting at 0 gives 50.
    m.physOffX = int(std::lround(paint.left() - paper.left()));
    m.physOffY = int(std::lround(paint.top() - paper.top()));
    m.printing = printing;
    return m;
}

DeviceMetrics MetricsOfDevice(const QPaintDevice& device)
{
    DeviceMetrics m;
    // Each axis falls back to 96 dpi on its own.
    m.dpiX = device.logicalDpiX() > 0 ? device.logicalDpiX() : 96;
    m.dpiY = device.logicalDpiY() > 0 ? device.logicalDpiY() : 96;
    m.horzRes = device.width();
    m.vertRes = device.height();
    return m;
}
