// The pages drawn on a QImage through fw::DC, as the preview draws them.

#include "framework/support/qt_app.h"
#include "print/print_pages.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

constexpr QRgb kClinic = qRgb(196, 255, 255);
constexpr QRgb kPatient = qRgb(255, 255, 164);
constexpr QRgb kGrid = qRgb(0, 128, 255);
constexpr QRgb kFrame = qRgb(128, 0, 0);
constexpr QRgb kBackground = qRgb(128, 128, 128);

QImage solid(int w, int h, QRgb c)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// A preview of an A4 printer at 300 dpi with 3 mm offsets in a 1200 x 1700 window.
struct Preview {
    MCPrintPages pages;
    DeviceMetrics m;
    Preview()
    {
        fwtest::app();
        DeviceMetrics printer;
        printer.dpiX = printer.dpiY = 300;
        printer.horzRes = 2409;
        printer.vertRes = 3437;
        printer.physOffX = printer.physOffY = 35;
        pages.GetPaperGeometry(printer);
        QImage probe = solid(1200, 1700, kBackground);
        m = MetricsOfDevice(probe);
        pages.m_Client = m;
        pages.m_strCompany = QStringLiteral("Clinic");
        pages.m_strAddress = QStringLiteral("1 Road");
    }
    QImage draw() const
    {
        QImage img = solid(m.horzRes, m.vertRes, kBackground);
        fw::DC dc(&img);
        pages.OnDraw(dc, m);
        return img;
    }
    fw::Rect R() const { return pages.MapPage(m).R; }
    int headerBottom() const
    {
        QImage img = solid(1, 1, 0);
        fw::DC dc(&img);
        return pages.GetHeaderRect(dc, m).bottom;
    }
};

int countNot(const QImage& img, const fw::Rect& r, QRgb colour)
{
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            n += img.pixel(x, y) != colour;
    return n;
}

TEST(PageDrawing, BoxAndGridColours)
{
    Preview p;
    p.pages.m_bPrintParaxials = 1;
    p.pages.m_nColumns = 2;
    p.pages.m_nRows = 1;
    p.pages.m_PanoramicPicture = {solid(300, 100, qRgb(0, 255, 0)), false};
    for (int i = 0; i < 3; ++i)
        p.pages.m_ParaxialPictures.push_back({solid(400, 400, qRgb(255, 0, 0)), true});
    const PageMapping map = p.pages.MapPage(p.m);
    const fw::Rect R = map.R;
    const int mid = R.left + (R.right - R.left) / 2;

    QImage page1 = p.draw();
    EXPECT_EQ(page1.pixel(R.left + 1, R.top + 1), kClinic);
    EXPECT_EQ(page1.pixel(mid - 1, p.headerBottom() - 1), kClinic);
    EXPECT_EQ(page1.pixel(mid, R.top), kPatient);
    EXPECT_EQ(page1.pixel(R.right - 1, p.headerBottom() - 1), kPatient);
    // The page stands white in its dark red outline; the paraxial band sits on the bottom edge.
    EXPECT_EQ(page1.pixel(map.ox, map.oy + 10), kFrame);
    EXPECT_EQ(page1.pixel(map.ox + 2, map.oy + 2), qRgb(255, 255, 255));
    EXPECT_EQ(page1.pixel(R.left, R.bottom - 1), kGrid);
    EXPECT_EQ(page1.pixel(R.right - 1, R.bottom - 1), kGrid);
    const int cw = (R.right - R.left) / 2;
    EXPECT_EQ(page1.pixel(R.left + cw, R.bottom - 5), kGrid);  // the line between the two cells
    // With one row the band reaches up to the header. Both of its cells hold a paraxial at their
    // centres.
    const int ch = (R.bottom - p.headerBottom()) / 1;
    EXPECT_EQ(page1.pixel(R.left, p.headerBottom()), kGrid);
    EXPECT_EQ(page1.pixel(R.left + cw / 2, R.bottom - ch / 2), qRgb(255, 0, 0));
    EXPECT_EQ(page1.pixel(R.left + cw + cw / 2, R.bottom - ch / 2), qRgb(255, 0, 0));

    // Page 2: the header, the framed grid and the third paraxial in its first cell.
    p.pages.m_nCurrentPage = 1;
    QImage page2 = p.draw();
    EXPECT_EQ(page2.pixel(R.left + 1, R.top + 1), kClinic);
    EXPECT_EQ(page2.pixel(R.left, R.bottom - 1), kGrid);
    EXPECT_EQ(page2.pixel(R.right - 1, R.bottom - 1), kGrid);
    const int gridTop = p.headerBottom() + 1;  // about half a bold line below the header
    const int cellCentreY = (gridTop + R.bottom) / 2;
    EXPECT_EQ(page2.pixel(R.left + cw / 2, cellCentreY), qRgb(255, 0, 0));
    EXPECT_EQ(page2.pixel(R.left + cw + cw / 2, cellCentreY), qRgb(255, 255, 255));

    // Without a panoramic picture a paraxial page shows only its outline.
    p.pages.m_PanoramicPicture = {};
    QImage bare = p.draw();
    EXPECT_EQ(bare.pixel(R.left + 1, R.top + 1), qRgb(255, 255, 255));
}

TEST(PageDrawing, NoValuesOrPageLabelWithoutMergedHeader)
{
    Preview p;
    p.pages.m_Patient = {false,
                         QStringLiteral("Smith^Ann"),
                         QStringLiteral("F"),
                         QStringLiteral("ID7"),
                         QStringLiteral("19800101"),
                         QStringLiteral("20240131")};
    const QImage withValues = p.draw();
    p.pages.m_Patient = {};
    const QImage none = p.draw();
    EXPECT_EQ(withValues, none);
    // A merged header with empty values still gives the page label.
    p.pages.m_Patient.present = true;
    const QImage label = p.draw();
    EXPECT_NE(label, none);
}

TEST(PageDrawing, CompanyIsCoveredAtTheMiddle)
{
    Preview p;
    p.pages.m_strCompany = QString(200, u'W');
    const QImage img = p.draw();
    const fw::Rect R = p.R();
    const int mid = R.left + (R.right - R.left) / 2;
    // Rows above the first patient label: the clinic half shows the text, the patient half none.
    const int rows = 8;
    EXPECT_GT(countNot(img, fw::Rect(R.left, R.top, mid, R.top + rows), kClinic), 0);
    EXPECT_EQ(countNot(img, fw::Rect(mid, R.top, R.right, R.top + rows), kPatient), 0);
}

TEST(PageDrawing, PatientNameWithCaretAndSex)
{
    Preview p;
    p.pages.m_Patient = {true, QStringLiteral(" A^B "), QStringLiteral("F"), {}, {}, {}};
    const QImage caret = p.draw();
    p.pages.m_Patient = {true, QStringLiteral("A B (F)"), {}, {}, {}, {}};
    const QImage plain = p.draw();
    EXPECT_EQ(caret, plain);
    p.pages.m_Patient = {true, QStringLiteral("A B"), {}, {}, {}, {}};
    EXPECT_NE(p.draw(), plain);
}

}  // namespace
