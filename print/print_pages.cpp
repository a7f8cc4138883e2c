/*
 * Lays out and draws a printed report: a header with clinic and patient details, a first page of
 * axial, 3D, coronal, sagittal and panoramic pictures, and further pages of paraxial pictures in a
 * grid. Geometry is kept in millimetres by GetPaperGeometry and turned into output coordinates by
 * MapPage, one to one on a printer or scaled and centred into the preview's client area.
 * RecalcLayout and PrintJob set the geometry and then call the caller's build-layout function with
 * a context; PlaceParaxials fixes the grid and page count that paraxialIndicesForPage and the page
 * drawers read. OnDraw picks the page from m_nCurrentPage, and Print runs the steps in order:
 * printer, pictures, print dialog, PDF file, job.
 */
#include "print/print_pages.h"

#include "framework/common_dialogs.h"
#include "framework/input.h"
#include "framework/message_box.h"
#include "framework/numeric.h"
#include "imaging/bitmap.h"
#include "imaging/controls/app_helpers.h"
#include "imaging/controls/printer_backend.h"
#include "print/image_export.h"
#include "print/printer_setup.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QStandardPaths>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// In order: the fill of the header's clinic box, of its patient box, the paraxial grid's lines,
// and the preview's page frame.
constexpr fw::ColorRef kClinicColor = fw::rgb(196, 255, 255);
constexpr fw::ColorRef kPatientColor = fw::rgb(255, 255, 164);
constexpr fw::ColorRef kGridColor = fw::rgb(0, 128, 255);
constexpr fw::ColorRef kFrameColor = fw::rgb(128, 0, 0);

// A double to int for sizes that come from outside (pixel spacings, picture sizes): clamped so a
// silly value gives a silly layout, never an overflow.
int clampInt(double v)
{
    // Written as a negated comparison so that NaN lands here, along with anything at or below
    // -1e9; the rest truncates toward zero.
    if (!(v > -1e9))
        return -1000000000;
    if (v > 1e9)
        return 1000000000;
    return int(v);
}
// Adds 0.5 before truncating, so positive values round half up: 2.5 gives 3, 2.4 gives 2.
int rndClamped(double v) { return clampInt(v + 0.5); }

// A point size at a context's resolution, scaled; never 0, so a scale of 0 makes no font of the
// default size.
fw::LogFont arial(double s, int points, int dpiY, int weight)
{
    fw::LogFont f;
    f.faceName = QStringLiteral("Arial");
    // Points are 1/72 inch: s = 1, 11 pt at 600 dpi gives 6600 / 72 = 91, height -91. The sign
    // stays negative for every size.
    f.height = -std::max(1, clampInt(s * points * dpiY) / 72);
    f.weight = weight;
    return f;
}

// Fits w x h into bw x bh; the drawn size, empty when nothing can be drawn.
QSize fitPicture(int w, int h, int bw, int bh)
{
    // Any empty or negative side, of the picture or of the box, gives an empty size, which
    // drawPicture skips.
    if (w <= 0 || h <= 0 || bw <= 0 || bh <= 0)
        return {};
    // The smaller ratio makes both sides fit: 400x200 into 100x100 gives f = 0.25 and a drawn
    // 100x50.
    const double f = std::min(double(bw) / w, double(bh) / h);
    return QSize(rndClamped(w * f), rndClamped(h * f));
}

void drawPicture(fw::DC& dc, const PrintPicture& pic, int x, int y, QSize size)
{
    if (pic.isNull() || size.width() <= 0 || size.height() <= 0)
        return;
    QPainter& p = dc.painter();
    p.save();
    // Pixels are scaled without smoothing, nearest neighbour.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // A bottom-up DIB is wrapped with its rows in memory order, so its last picture row comes
    // first. Mirroring about the rectangle's bottom edge draws it upright in the same rectangle.
    if (pic.bottomUp) {
        p.translate(x, y + size.height());
        p.scale(1, -1);
        p.drawImage(QRect(0, 0, size.width(), size.height()), pic.image);
    } else {
        p.drawImage(QRect(x, y, size.width(), size.height()), pic.image);
    }
    p.restore();
}

// Copying the 4 bytes avoids an unaligned read from the DIB's byte buffer.
int32_t readI32(const unsigned char* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
uint32_t readU32(const unsigned char* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace

// The common formats are wrapped in place by QImage's constructor over existing memory, without a
// copy. Such a picture reads the bitmap's pixels and must not outlive the bitmap. Only the
// fallback path makes a copy of its own.
PrintPicture PictureOfBitmap(const MCBitmap* bitmap)
{
    PrintPicture pic;
    // A missing bitmap or one without pixels gives a null picture, which drawPicture skips.
    if (!bitmap || !bitmap->GetBits())
        return pic;
    const unsigned char* dib = bitmap->GetDib();
    const int w = MCBitmap::GetDibWidth(dib);
    const int h = int(MCBitmap::GetDibHeight(dib));
    const int bits = MCBitmap::GetDibBitCount(dib);
    if (w <= 0 || h <= 0)
        return pic;
    const uint32_t headerSize = readU32(dib);
    // A header of at least 40 bytes has the BITMAPINFOHEADER layout: height at offset 8,
    // compression at 16, colours used at 32. The masks or the colour table follow the header.
    if (headerSize >= 40) {
        const uint32_t compression = readU32(dib + 16);
        // Bit fields (3) with red, green and blue masks of FF0000, FF00 and FF lay out pixels just
        // as plain 32-bit rows do, so they can be wrapped the same way.
        const bool standardMasks = compression == 3 && bits == 32 && readU32(dib + headerSize) == 0xFF0000u &&
                                   readU32(dib + headerSize + 4) == 0xFF00u &&
                                   readU32(dib + headerSize + 8) == 0xFFu;
        QImage::Format format = QImage::Format_Invalid;
        // Uncompressed (0) 24-bit rows hold blue, green, red per pixel, which is Format_BGR888.
        // 32-bit pixels are read as RGB32, which ignores the fourth byte. 8-bit pixels index the
        // colour table.
        if (compression == 0 && bits == 24)
            format = QImage::Format_BGR888;
        else if ((compression == 0 || standardMasks) && bits == 32)
            format = QImage::Format_RGB32;
        else if (compression == 0 && bits == 8)
            format = QImage::Format_Indexed8;
        if (format != QImage::Format_Invalid) {
            const unsigned char* rows = MCBitmap::GetDibBits(dib);
            // The DIB's own stride carries the row padding, so the rows are used as they lie.
            pic.image = QImage(rows, w, h, qsizetype(MCBitmap::GetDibStride(dib)), format);
            if (format == QImage::Format_Indexed8) {
                const uint32_t used = readU32(dib + 32);
                // A count of 0 means a full 256-entry table, and larger counts are held to 256.
                // Entries past n stay black.
                const uint32_t n = used == 0 || used > 256 ? 256 : used;
                QList<QRgb> table(256, qRgb(0, 0, 0));
                for (uint32_t i = 0; i < n; ++i) {
                    const unsigned char* e = dib + headerSize + 4 * i;
                    // Each table entry is stored blue, green, red, reserved.
                    table[qsizetype(i)] = qRgb(e[2], e[1], e[0]);
                }
                pic.image.setColorTable(table);
            }
            // A positive height marks a bottom-up DIB, which drawPicture turns upright.
            pic.bottomUp = readI32(dib + 8) > 0;
            return pic;
        }
    }
    // Other depths and header forms: an upright copy.
    unsigned char* pixels = MCBitmap::DibToPixels(dib);
    if (!pixels)
        return pic;
    if (bits == 24)
        pic.image = QImage(pixels, w, h, qsizetype(w) * 3, QImage::Format_RGB888).copy();
    else
        pic.image = QImage(pixels, w, h, qsizetype(w) * 4, QImage::Format_RGBX8888).copy();
    std::free(pixels);
    return pic;
}

// An 8-character value is read as year, month, day (characters 1-4, 5-6, 7-8). A 10-character
// value is read with one separator after the year and one after the month. Both are printed
// day/month/year. Any other length, empty included, comes back trimmed but otherwise unchanged.
QString formatDicomDate(const QString& value)
{
    const QString v = value.trimmed();
    auto c = [&](int oneBased) { return v.at(oneBased - 1); };
    if (v.size() == 10)
        return QString() + c(9) + c(10) + u'/' + c(6) + c(7) + u'/' + c(1) + c(2) + c(3) + c(4);
    if (v.size() == 8)
        return QString() + c(7) + c(8) + u'/' + c(5) + c(6) + u'/' + c(1) + c(2) + c(3) + c(4);
    return v;
}

// A 1x1 image whose dots per metre match the printer's dpi, so text measured on it gets the
// printer's sizes. At 600 dpi, 600 / 0.0254 + 0.5 gives 23622.
MeasureContext::MeasureContext(const DeviceMetrics& metrics) : image_(1, 1, QImage::Format_RGB32)
{
    image_.setDotsPerMeterX(int(metrics.dpiX / 0.0254 + 0.5));
    image_.setDotsPerMeterY(int(metrics.dpiY / 0.0254 + 0.5));
    // The context is made after the resolution is set, so it sees the printer's dpi.
    dc_ = std::make_unique<fw::DC>(&image_);
}

MeasureContext::~MeasureContext() = default;

// ---- geometry ----

void MCPrintPages::GetPaperGeometry(const DeviceMetrics& m)
{
    // A zero or negative dpi is taken as 1, so the divisions below never divide by zero.
    const int dx = m.dpiX > 0 ? m.dpiX : 1, dy = m.dpiY > 0 ? m.dpiY : 1;
    // Device pixels become millimetres: 4960 pixels at 600 dpi is 209.97, which rounds to 210 mm.
    const int W = rndClamped(m.horzRes * 25.4 / dx);
    const int H = rndClamped(m.vertRes * 25.4 / dy);
    int mx = rndClamped(m.physOffX * 25.4 / dx);
    int my = rndClamped(m.physOffY * 25.4 / dy);
    // The margins are at least 5 mm. The printable box is symmetric: the left offset is also taken
    // off the right, and the top offset off the bottom.
    if (mx <= 5)
        mx = 5;
    if (my <= 5)
        my = 5;
    m_rcPaperMM = fw::Rect(0, 0, W, H);
    m_rcPrintableMM = PrintableMM{mx, my, W - 2 * mx, H - 2 * my};
}

void MCPrintPages::MmToDevice(const DeviceMetrics& m, fw::Rect& page, PrintableMM& box) const
{
    // Millimetres to device units, truncated: 210 mm at 600 dpi is 4960.6, which becomes 4960.
    auto x = [&](int mm) { return clampInt(double(mm) * m.dpiX / 25.4); };
    auto y = [&](int mm) { return clampInt(double(mm) * m.dpiY / 25.4); };
    // The paper rectangle starts at 0, so its right and bottom are its width and height.
    page = fw::Rect(0, 0, x(m_rcPaperMM.right), y(m_rcPaperMM.bottom));
    box = PrintableMM{x(m_rcPrintableMM.x), y(m_rcPrintableMM.y), x(m_rcPrintableMM.width),
                      y(m_rcPrintableMM.height)};
}

PageMapping MCPrintPages::MapPage(const DeviceMetrics& m) const
{
    PageMapping map;
    // On a printer the page is drawn at its own units with scale 1. In preview it is laid out at
    // the client's metrics, then shrunk to fit the client and centred. A client of 800x600 and a
    // page of 1000x1414 give s = min(0.8, 0.424) = 0.424 and ox = (800 - 424 + 0.5) / 2 = 188.
    if (m.printing) {
        MmToDevice(m, map.page, map.box);
        map.s = 1.0;
    } else {
        MmToDevice(m_Client, map.page, map.box);
        const int Pw = map.page.width(), Ph = map.page.height();
        const int Cw = m_Client.horzRes, Ch = m_Client.vertRes;
        // Before the first layout the page has no size: nothing to scale it to.
        map.s = Pw > 0 && Ph > 0 ? std::min(double(Cw) / Pw, double(Ch) / Ph) : 0.0;
        map.ox = clampInt((Cw - Pw * map.s + 0.5) * 0.5);
        map.oy = clampInt((Ch - Ph * map.s + 0.5) * 0.5);
    }
    const double s = map.s;
    // R is the printable box in output coordinates, which every page drawer lays out within.
    map.R.left = map.ox + fw::rnd(map.box.x * s);
    map.R.top = map.oy + fw::rnd(map.box.y * s);
    map.R.right = map.R.left + fw::rnd(map.box.width * s);
    map.R.bottom = map.R.top + fw::rnd(map.box.height * s);
    return map;
}

// The header's height is one 14 pt bold line plus five 11 pt lines, measured with the same fonts
// as DrawHeader's H, so both agree. The context's font is put back afterwards.
fw::Rect MCPrintPages::GetHeaderRect(fw::DC& dc, const DeviceMetrics& m) const
{
    const PageMapping map = MapPage(m);
    const fw::LogFont old = dc.SelectFont(arial(map.s, 11, m.dpiY, 400));
    const int cy11 = dc.GetTextExtent(QStringLiteral("W")).height();
    dc.SelectFont(arial(map.s, 14, m.dpiY, 700));
    const int cy14 = dc.GetTextExtent(QStringLiteral("W")).height();
    dc.SelectFont(old);
    return fw::Rect(map.R.left, map.R.top, map.R.right, map.R.top + cy14 + 5 * cy11);
}

// ---- layout ----

void MCPrintPages::FreeImages()
{
    // Drops every picture and returns paging to a single page showing the layout page, with no
    // grid.
    m_AxialPicture = {};
    m_3DPicture = {};
    m_CoronalPicture = {};
    m_SagittalPicture = {};
    m_PanoramicPicture = {};
    m_ParaxialPictures.clear();
    m_nPageCount = 1;
    m_nCurrentPage = 0;
    m_nRows = 0;
    m_nColumns = 0;
    m_bParaxialsTrueSize = false;
}

MCPrintPages::PageState MCPrintPages::SavePageState() const
{
    // Geometry and paging as they are now, for RestorePageState to put back.
    return {m_rcPaperMM, m_rcPrintableMM, m_nPageCount,  m_nCurrentPage,      m_nRows,
            m_nColumns,  m_nCellWidth,    m_nCellHeight, m_bParaxialsTrueSize};
}

void MCPrintPages::RestorePageState(const PageState& state)
{
    m_rcPaperMM = state.paperMM;
    m_rcPrintableMM = state.printableMM;
    m_nPageCount = state.pageCount;
    m_nCurrentPage = state.currentPage;
    m_nRows = state.rows;
    m_nColumns = state.columns;
    m_nCellWidth = state.cellWidth;
    m_nCellHeight = state.cellHeight;
    m_bParaxialsTrueSize = state.paraxialsTrueSize;
}

void MCPrintPages::PlaceParaxials(fw::DC& dc, const DeviceMetrics& m, double rowSpacing, double columnSpacing)
{
    fw::Rect page;
    PrintableMM box;
    MmToDevice(m, page, box);
    const fw::Rect Hr = GetHeaderRect(dc, m);
    // A half-inch gap, in device rows.
    const int g = clampInt(m.dpiY * 0.5);
    // The box's left offset comes off its width and Hr.bottom (a coordinate) off its height, as
    // the layout has always measured them.
    const int Aw = box.width - box.x - 2 * g;
    const int Ah = box.height - Hr.bottom - 2 * g;

    // True size needs both spacings finite and above zero. The flag is set even when no paraxials
    // are printed, and ParaxialSize reads it.
    m_bParaxialsTrueSize =
        std::isfinite(rowSpacing) && std::isfinite(columnSpacing) && rowSpacing > 0 && columnSpacing > 0;
    if (!m_bPrintParaxials || m_ParaxialPictures.empty())
        return;

    if (m_bParaxialsTrueSize) {
        int maxW = 0, maxH = 0;
        for (const PrintPicture& pic : m_ParaxialPictures) {
            if (pic.isNull())
                continue;
            maxW = std::max(maxW, pic.width());
            maxH = std::max(maxH, pic.height());
        }
        // A cell is at least a pixel and a grid at least one cell, so a paraxial narrower than
        // two pixels or wider than the page still gives a grid.
        m_nCellWidth = std::max(1, rndClamped(m.dpiX * double(maxW / 2) * columnSpacing / 25.4));
        m_nColumns = std::max(1, Aw / m_nCellWidth);
        m_nCellHeight = std::max(1, rndClamped(m.dpiY * double(maxH / 2) * rowSpacing / 25.4));
        m_nRows = std::max(1, Ah / m_nCellHeight);
    } else {
        // Without spacings the grid is a fixed 6 by 6.
        m_nColumns = m_nRows = 6;
    }

    long long n = static_cast<long long>(m_ParaxialPictures.size());
    // Without coronal and sagittal pictures, the layout page shows a band of one row of paraxials,
    // so those m_nColumns are not counted again on the grid pages.
    if (!m_bPrintSagittalCoronal)
        n = std::max(0LL, n - m_nColumns);
    const long long perPage = static_cast<long long>(m_nColumns) * m_nRows;
    // One layout page plus enough grid pages: 40 paraxials, a 6x6 grid and no coronal or sagittal
    // give n = 34 and 1 + ceil(34 / 36) = 2 pages.
    m_nPageCount = int(std::min<long long>(INT_MAX, 1 + (n + perPage - 1) / perPage));
}

std::vector<int> MCPrintPages::paraxialIndicesForPage(int page) const
{
    std::vector<int> out;
    const long long n = static_cast<long long>(m_ParaxialPictures.size());
    // Columns and rows below 1 count as 1, so an unplaced grid still gives whole slices.
    const long long cols = std::max(1, m_nColumns), rows = std::max(1, m_nRows);
    // Page 0 lists the first row only when the layout page draws the paraxial band. A negative
    // page lists nothing.
    if (page <= 0) {
        if (page == 0 && !m_bPrintSagittalCoronal && m_bPrintParaxials)
            for (long long i = 0; i < std::min(cols, n); ++i)
                out.push_back(int(i));
        return out;
    }
    // Grid page k starts after the earlier grid pages and after the layout page's band when there
    // is one. With 6x6 and no coronal or sagittal, page 1 starts at 6 and page 2 at 42. A slice
    // past the end is empty.
    const long long first = (page - 1) * cols * rows + (m_bPrintSagittalCoronal ? 0 : cols);
    const long long last = std::min(first + cols * rows, n);
    for (long long i = first; i < last; ++i)
        out.push_back(int(i));
    return out;
}

// ---- drawing ----

struct MCPrintPages::Header {
    PageMapping map;
    // The width and height of a 'W' in the 11 pt font, in 14 pt bold, and in 11 pt bold.
    int cx11 = 0, cy11 = 0, cx14 = 0, cy14 = 0, cxB = 0, cyB = 0;
    // Header height, top of the patient lines, x of the page's middle, half the content width, and
    // the grid pen's width, which is one point in device pixels.
    int H = 0, Tp = 0, mid = 0, half = 0, p = 1;
};

// Draws the clinic box on the left half and the patient box on the right, and returns the measures
// the page drawers place their content by.
MCPrintPages::Header MCPrintPages::DrawHeader(fw::DC& dc, const DeviceMetrics& m, const PageMapping& map,
                                              int pageNumber) const
{
    Header h;
    h.map = map;
    const fw::Rect& R = map.R;
    h.mid = R.left + (R.right - R.left) / 2;
    h.half = (R.right - R.left) / 2;
    // One point in device pixels: 8 at 600 dpi, and never below 1.
    h.p = std::max(1, int(double(m.dpiY) / 72 + 0.5));

    const fw::LogFont f11 = arial(map.s, 11, m.dpiY, 400);
    const fw::LogFont f14b = arial(map.s, 14, m.dpiY, 700);
    fw::LogFont f11b = f11;
    f11b.weight = 700;

    const fw::LogFont old = dc.SelectFont(f11);
    QSize e = dc.GetTextExtent(QStringLiteral("W"));
    h.cx11 = e.width();
    h.cy11 = e.height();
    dc.SelectFont(f14b);
    e = dc.GetTextExtent(QStringLiteral("W"));
    h.cx14 = e.width();
    h.cy14 = e.height();
    h.H = h.cy14 + 5 * h.cy11;

    dc.SetBkMode(fw::Opaque);
    // The clinic box runs from the content's left edge to the middle.
    dc.FillSolidRect(fw::Rect(R.left, R.top, h.mid, R.top + h.H), kClinicColor);
    dc.SetBkColor(kClinicColor);
    dc.TextOut(R.left + h.cx14, R.top, m_strCompany);
    dc.SelectFont(f11);
    const int x = R.left + h.cx14;
    dc.TextOut(x, R.top + h.cy14, m_strAddress);
    dc.TextOut(x, R.top + h.cy14 + h.cy11, m_strPhone);
    dc.TextOut(x, R.top + h.cy14 + 2 * h.cy11, m_strWebPage);
    dc.TextOut(x, R.top + h.cy14 + 3 * h.cy11, m_strEmail);

    // The patient box covers whatever of the clinic lines ran past the middle.
    dc.FillSolidRect(fw::Rect(h.mid, R.top, R.right, R.top + h.H), kPatientColor);
    dc.SelectFont(f11b);
    e = dc.GetTextExtent(QStringLiteral("W"));
    h.cxB = e.width();
    h.cyB = e.height();
    dc.SetBkColor(kPatientColor);
    // The patient lines start half a bold line below the top.
    h.Tp = R.top + int(h.cyB * 0.5);

    const QString labels[4] = {QStringLiteral(" Patient Name: "), QStringLiteral(" Patient ID: "),
                               QStringLiteral(" Birth Date: "), QStringLiteral(" Study Date: ")};
    int widths[4];
    // Labels are drawn and measured in bold, so each value starts right after its own label.
    for (int i = 0; i < 4; ++i) {
        dc.TextOut(h.mid, h.Tp + i * h.cyB, labels[i]);
        widths[i] = dc.GetTextExtent(labels[i]).width();
    }
    // Without a patient, only the labels are drawn, and there is no page line.
    if (m_Patient.present) {
        dc.SelectFont(f11);
        QString name = m_Patient.name.trimmed();
        // '^' separates the components of a DICOM person name, so it is shown as a space. The sex
        // follows in parentheses when it is present.
        name.replace(u'^', u' ');
        const QString sex = m_Patient.sex.trimmed();
        if (!sex.isEmpty())
            name = QStringLiteral("%1 (%2)").arg(name, sex);
        const QString values[4] = {name, m_Patient.id.trimmed(), formatDicomDate(m_Patient.birthDate),
                                   formatDicomDate(m_Patient.studyDate)};
        for (int i = 0; i < 4; ++i)
            dc.TextOut(h.mid + widths[i], h.Tp + i * h.cyB, values[i]);
        // The page line is the fifth row of the patient box.
        dc.TextOut(h.mid, h.Tp + 4 * h.cyB, QStringLiteral(" Page: %1").arg(pageNumber));
    }
    dc.SelectFont(old);
    return h;
}

QSize MCPrintPages::ParaxialSize(const PrintPicture& pic, const DeviceMetrics& m, double s, int cw, int ch,
                                 int p) const
{
    if (!m_bParaxialsTrueSize) {
        // Without a pixel spacing a pixel has no size on paper, and at 1 mm a pixel a paraxial
        // can be larger than the page: each fills its own cell, keeping its shape, clear of the
        // grid's lines.
        const int margin = p + 1;
        return fitPicture(pic.width(), pic.height(), cw - 2 * margin, ch - 2 * margin);
    }
    // Half the pixel count in each direction, as PlaceParaxials sized the cells.
    const int w = pic.width() / 2, h = pic.height() / 2;
    if (m.printing) {
        // A spacing of 0 counts as 1 mm a pixel. The size comes from the stored spacings, not from
        // the ones PlaceParaxials was given.
        const double cs = m_dColumnSpacing == 0 ? 1.0 : m_dColumnSpacing;
        const double rs = m_dRowSpacing == 0 ? 1.0 : m_dRowSpacing;
        return QSize(rndClamped(w * cs * m.dpiX / 25.4), rndClamped(h * rs * m.dpiY / 25.4));
    }
    // In preview, each half-size pixel is one unit scaled by the page's preview scale.
    return QSize(rndClamped(w * s), rndClamped(h * s));
}

void MCPrintPages::DrawPageFrame(fw::DC& dc, const DeviceMetrics& m) const
{
    // Only the preview shows the sheet and the printable box; the printer draws neither.
    if (m.printing)
        return;
    const PageMapping map = MapPage(m);
    // Pixels per point: this is 0 below 72 dpi, hence the pen's minimum of 1.
    const int width = m.dpiY / 72;
    fw::Pen pen{fw::Pen::Solid, std::max(1, width), kFrameColor};
    const fw::Pen oldPen = dc.SelectPen(pen);
    const fw::Brush oldBrush = dc.SelectBrush(fw::Brush::solid(0xFFFFFF));
    dc.Rectangle(fw::Rect(map.ox, map.oy, map.ox + fw::rnd(map.page.width() * map.s),
                          map.oy + fw::rnd(map.page.height() * map.s)));
    // A wide pen draws solid, as a dashed pen can only be one pixel wide.
    pen.style = width > 1 ? fw::Pen::Solid : fw::Pen::Dash;
    dc.SelectPen(pen);
    dc.Rectangle(map.R);
    dc.SelectBrush(oldBrush);
    dc.SelectPen(oldPen);
}

void MCPrintPages::DrawLayoutPage(fw::DC& dc, const DeviceMetrics& m) const
{
    const PageMapping map = MapPage(m);
    const Header h = DrawHeader(dc, m, map, 1);
    const fw::Rect& R = map.R;
    // Y0 lies below the header by 4.5 regular lines plus the patient lines' offset and the 14 pt
    // line. Y1 counts the offset a second time.
    const int Y0 = int(4.5 * h.cy11 + h.Tp + h.cy14);
    const int Y1 = Y0 + h.Tp;  // the top offset counts twice
    // a leaves half a bold 'W' of gap before the middle, and the right column starts half a 'W'
    // past it.
    const int a = h.half - h.cxB / 2;
    const int x3 = R.left + h.half + h.cxB / 2;
    // The first row's squares are half the page wide. On a sheet wider than tall they would reach
    // past the rows below them, so their side is held to a share of the height under the header;
    // on an upright sheet the share is larger than the half width and changes nothing.
    const int side = std::min(h.half, (R.bottom - Y1) * 9 / 20);

    QSize sz =
        fitPicture(m_AxialPicture.width(), m_AxialPicture.height(), std::min(a, side), std::min(a, side));
    drawPicture(dc, m_AxialPicture, R.left, Y1, sz);
    if (m_bPrint3D) {
        const int b = std::min(R.right - x3, side);
        sz = fitPicture(m_3DPicture.width(), m_3DPicture.height(), b, b);
        drawPicture(dc, m_3DPicture, x3, Y1, sz);
    }

    const int pw = R.right - R.left;
    if (m_bPrintSagittalCoronal) {
        // The second row starts a quarter bold line below the first row's squares.
        const int Y2 = Y1 + side + h.cyB / 4;
        // A quarter of the bottom coordinate, not of the height.
        const int L = R.bottom - R.bottom / 4 - h.cyB;
        // P is the top limit of the panoramic picture. When the coronal or sagittal picture is
        // drawn shorter, P moves up to half a line below it, and the panoramic gets the rest of
        // the page, centred and resting on the bottom.
        int P = R.bottom - R.bottom / 4 - h.cyB / 2;
        sz = fitPicture(m_CoronalPicture.width(), m_CoronalPicture.height(), a, L - Y2);
        if (!m_CoronalPicture.isNull() && !sz.isEmpty()) {
            drawPicture(dc, m_CoronalPicture, R.left, Y2, sz);
            P = std::min(P, Y2 + h.cyB / 2 + sz.height());
        }
        sz = fitPicture(m_SagittalPicture.width(), m_SagittalPicture.height(), R.right - x3, L - Y2);
        if (!m_SagittalPicture.isNull() && !sz.isEmpty()) {
            drawPicture(dc, m_SagittalPicture, x3, Y2, sz);
            P = std::min(P, Y2 + h.cyB / 2 + sz.height());
        }
        sz = fitPicture(m_PanoramicPicture.width(), m_PanoramicPicture.height(), pw, R.bottom - P);
        drawPicture(dc, m_PanoramicPicture, R.left + (pw - sz.width()) / 2, R.bottom - sz.height(), sz);
        return;
    }

    const bool haveParaxials = !m_ParaxialPictures.empty();
    // Without coronal or sagittal pictures the panoramic sits under the first row, starting one
    // offset higher when there are paraxials.
    const int Yp = (haveParaxials ? Y0 : Y1) + side + h.cyB / 4;
    sz = fitPicture(m_PanoramicPicture.width(), m_PanoramicPicture.height(), pw, R.bottom - Yp);
    drawPicture(dc, m_PanoramicPicture, R.left + (pw - sz.width()) / 2, Yp, sz);

    if (!m_bPrintParaxials || !haveParaxials)
        return;
    const int cols = std::max(1, m_nColumns), rows = std::max(1, m_nRows);
    // The band is one grid row high at the foot of the page. Its frame is drawn p + 1 times,
    // shrinking by a pixel inward each time, so it is p + 1 pixels thick.
    const int cw = pw / cols;
    // From the content rectangle's own top, not the patient box's shifted one.
    const int ch = (R.bottom - (R.top + h.H)) / rows;
    const fw::Rect band(R.left, R.bottom - ch, R.right, R.bottom);
    const fw::Brush grid = fw::Brush::solid(kGridColor);
    fw::Rect frame = band;
    dc.FrameRect(frame, grid);
    for (int k = 0; k < h.p; ++k) {
        frame.inflate(-1, -1);
        dc.FrameRect(frame, grid);
    }
    const fw::Pen oldPen = dc.SelectPen(fw::Pen{fw::Pen::Solid, h.p, kGridColor});
    // Vertical dividers between the columns, one fewer than the columns.
    for (int i = 1; i < cols; ++i) {
        dc.MoveTo(R.left + i * cw, band.top);
        dc.LineTo(R.left + i * cw, R.bottom);
    }
    dc.SelectPen(oldPen);
    // Index i is also the column on this page, and each picture is centred in its cell.
    for (int i : paraxialIndicesForPage(0)) {
        const PrintPicture& pic = m_ParaxialPictures[size_t(i)];
        sz = ParaxialSize(pic, m, map.s, cw, ch, h.p);
        drawPicture(dc, pic, R.left + i * cw + (cw - sz.width()) / 2, band.top + (ch - sz.height()) / 2, sz);
    }
}

void MCPrintPages::DrawParaxialPage(fw::DC& dc, const DeviceMetrics& m) const
{
    const PageMapping map = MapPage(m);
    const Header h = DrawHeader(dc, m, map, m_nCurrentPage + 1);
    const fw::Rect& R = map.R;
    // The grid fills the page below the header; Tp already includes R.top. Its frame is thickened
    // inward like the band's.
    fw::Rect G(R.left, h.Tp + h.H, R.right, R.bottom);
    const fw::Brush grid = fw::Brush::solid(kGridColor);
    dc.FrameRect(G, grid);
    for (int k = 0; k < h.p; ++k) {
        G.inflate(-1, -1);
        dc.FrameRect(G, grid);
    }
    const int cols = std::max(1, m_nColumns), rows = std::max(1, m_nRows);
    // Integer cell sizes leave any leftover pixels at the grid's right and bottom.
    const int cw = G.width() / cols, ch = G.height() / rows;
    const fw::Pen oldPen = dc.SelectPen(fw::Pen{fw::Pen::Solid, h.p, kGridColor});
    for (int i = 1; i < cols; ++i) {
        dc.MoveTo(G.left + i * cw, G.top);
        dc.LineTo(G.left + i * cw, G.bottom);
    }
    for (int j = 1; j < rows; ++j) {
        dc.MoveTo(G.left, G.top + j * ch);
        dc.LineTo(G.right, G.top + j * ch);
    }
    dc.SelectPen(oldPen);
    int slot = 0;
    for (int i : paraxialIndicesForPage(m_nCurrentPage)) {
        // Slots fill row by row: slot 7 in 6 columns is column 1 of row 1.
        const int c = slot % cols, r = slot / cols;
        ++slot;
        const PrintPicture& pic = m_ParaxialPictures[size_t(i)];
        const QSize sz = ParaxialSize(pic, m, map.s, cw, ch, h.p);
        drawPicture(dc, pic, G.left + c * cw + (cw - sz.width()) / 2, G.top + r * ch + (ch - sz.height()) / 2,
                    sz);
    }
}

void MCPrintPages::OnDraw(fw::DC& dc, const DeviceMetrics& m) const
{
    // Page 0 is the layout page. Later pages draw only when there is a panoramic picture.
    DrawPageFrame(dc, m);
    if (m_nCurrentPage == 0)
        DrawLayoutPage(dc, m);
    else if (!m_PanoramicPicture.isNull())
        DrawParaxialPage(dc, m);
}

// ---- rebuilding and printing ----

bool MCPrintPages::RecalcLayout(const BuildLayoutFn& buildLayout)
{
    // Paging is cleared first, so a printer that cannot be opened leaves zero pages.
    m_nPageCount = m_nCurrentPage = m_nRows = m_nColumns = m_nCellWidth = m_nCellHeight = 0;
    std::unique_ptr<QPrinter> printer = OpenApplicationPrinter();
    if (!printer)
        return false;
    const DeviceMetrics m = MetricsOfPrinter(*printer, false);
    GetPaperGeometry(m);
    // Laying out only measures text: an image of the printer's resolution stands in for its
    // context, so no job is started.
    MeasureContext measure(m);
    if (buildLayout)
        buildLayout(measure.dc(), m);
    return true;
}

bool MCPrintPages::PrintJob(QPrinter& printer, const BuildLayoutFn& buildLayout)
{
    fw::WaitCursor wait;
    printer.setDocName(QStringLiteral("Kelvane"));
    printer.setPrintRange(QPrinter::AllPages);
    {
        // An inactive painter means the job did not open: this returns before any geometry or page
        // state changes.
        fw::DC dc(static_cast<QPaintDevice*>(&printer));
        if (!dc.painter().isActive())
            return false;
        const DeviceMetrics m = MetricsOfPrinter(printer, true);
        // The print dialog may have chosen another paper or orientation than the last rebuild saw:
        // the pages are laid out anew in millimetres for the sheet this job prints on.
        GetPaperGeometry(m);
        if (buildLayout)
            buildLayout(dc, m);
        // The preview's page is saved, because each printed page sets m_nCurrentPage in turn.
        m_nSavedPage = m_nCurrentPage;
        // Every page of the layout just built for this printer: its grid is in printer units, so
        // its page count is the one that holds every paraxial.
        const int pages = std::max(1, m_nPageCount);
        for (int i = 1; i <= pages; ++i) {
            // A new sheet is started before every page but the first.
            if (i > 1)
                printer.newPage();
            m_nCurrentPage = i - 1;
            OnDraw(dc, m);
        }
    }
    // The preview returns to the page it showed before the job.
    m_nCurrentPage = m_nSavedPage;
    m_nSavedPage = 0;
    return true;
}

QString MCPrintPages::ProposedPdfName() const
{
    const QString patient = CleanFileNamePart(m_Patient.name.trimmed());
    // The patient's name, cleaned for a file name, becomes the PDF's name; no name gives
    // "Untitled.pdf".
    return (patient.isEmpty() ? QStringLiteral("Untitled") : patient) + QStringLiteral(".pdf");
}

QString MCPrintPages::ProposedPdfPath() const
{
    // The documents folder, or the home folder when there is none or it is not a directory.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    return QDir(folder).filePath(ProposedPdfName());
}

bool MCPrintPages::ChoosePdfFile(QWidget* owner, QPrinter& printer) const
{
    // Asks only for a PDF printer that has no output file yet. Anything else goes ahead unchanged.
    if (!IsPdfPrinter(printerBackend().nameOf(printer)) || !printer.outputFileName().isEmpty())
        return true;
    fw::FileChoice choice;
    choice.mode = fw::FileChoice::Mode::Save;
    choice.folder = QFileInfo(ProposedPdfPath()).absolutePath();
    choice.fileName = ProposedPdfName();
    choice.filter = QStringLiteral("PDF Files (*.pdf)|*.pdf||");
    choice.defaultExt = QStringLiteral("pdf");
    const QStringList paths = fw::chooseFiles(owner, choice);
    // A cancelled dialog, or an empty first path, stops the print.
    if (paths.isEmpty() || paths.first().isEmpty())
        return false;
    printer.setOutputFileName(paths.first());
    return true;
}

bool MCPrintPages::Print(QWidget* owner, bool withDialog, const BuildLayoutFn& buildLayout,
                         const PreparePicturesFn& preparePictures)
{
    // The order matters: pictures are checked before any dialog, the print dialog comes before the
    // file choice, and the job runs last.
    std::unique_ptr<QPrinter> printer = OpenApplicationPrinter();
    if (!printer)
        return false;
    // Once the job has opened the printer a page goes out whatever is drawn on it: a report
    // without the study's pictures is refused before that, and before any dialog asks for more.
    if (preparePictures && !preparePictures()) {
        fw::messageBox(owner, QString::fromLatin1(kReportWithoutPicture), fw::Icon::Warning, fw::MbOk);
        return false;
    }
    if (withDialog) {
        // The print dialog shows the PDF printer's file beside it, proposed as the save dialog would.
        if (IsPdfPrinter(printerBackend().nameOf(*printer)))
            printer->setOutputFileName(ProposedPdfPath());
        if (!PrintDialogAllPages(owner, *printer))
            return false;
        // The print dialog works on the application's printer: what is chosen there stays chosen.
        if (const QString name = printerBackend().nameOf(*printer); !name.isEmpty()) {
            AppPrinter& app = ApplicationPrinter();
            app.name = name;
            app.layout = printer->pageLayout();
            app.copies = printer->copyCount();
        }
    }
    if (!ChoosePdfFile(owner, *printer))
        return false;
    if (PrintJob(*printer, buildLayout))
        return true;
    // A printer queue takes any job; a file that cannot be written is the user's to know about.
    if (const QString file = printer->outputFileName(); !file.isEmpty())
        fw::messageBox(owner, SaveFailedMessage(file, WhyNotWritable(file)), fw::Icon::Error, fw::MbOk);
    return false;
}
