#pragma once
// What page layout needs to know of a device: its resolution, the size of the area it paints and
// where that area lies on the sheet. Taken from a printer or a widget, or made by hand in tests.

class QPaintDevice;
class QPrinter;

struct DeviceMetrics {
    int dpiX = 96, dpiY = 96;        // pixels per inch
    int horzRes = 0, vertRes = 0;    // the printable (painted) area, in pixels
    int physOffX = 0, physOffY = 0;  // that area's offset from the sheet's corner, in pixels
    bool printing = false;           // a context that prints pages (not a preview or a measure)
};

// A printer's paint rectangle and its offset in the paper rectangle, in device pixels. printing
// says whether the metrics describe the context of a running job.
DeviceMetrics MetricsOfPrinter(const QPrinter& printer, bool printing);
// A window's client area or an image: its size and resolution, no offsets, not printing.
DeviceMetrics MetricsOfDevice(const QPaintDevice& device);
