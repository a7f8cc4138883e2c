// Page geometry, its mapping onto a device, the paraxial grid and the page count, from hand-made
// device metrics and pictures of chosen sizes.

#include "framework/support/qt_app.h"
#include "imaging/controls/app_helpers.h"
#include "print/support/fake_printers.h"
#include "print/print_pages.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

DeviceMetrics printer300(int physOffX, int physOffY)
{
    DeviceMetrics m;
    m.dpiX = m.dpiY = 300;
    m.horzRes = 2409;  // 203.96 mm
    m.vertRes = 3437;  // 291.00 mm
    m.physOffX = physOffX;
    m.physOffY = physOffY;
    return m;
}

TEST(PageGeometry, MarginsAreThePhysicalOffsetsButAtLeastFiveMillimetres)
{
    MCPrintPages pages;
    // 35 px at 300 dpi is 2.96 mm: rounded to 3, raised to 5. 71 px is 6.01 mm: 6.
    pages.GetPaperGeometry(printer300(35, 71));
    EXPECT_EQ(pages.m_rcPaperMM, fw::Rect(0, 0, 204, 291));
    EXPECT_EQ(pages.m_rcPrintableMM, (PrintableMM{5, 6, 194, 279}));

    // Exactly 5 mm stays 5; 5.6 mm rounds to 6.
    pages.GetPaperGeometry(printer300(59, 66));
    EXPECT_EQ(pages.m_rcPrintableMM, (PrintableMM{5, 6, 194, 279}));

    // Each axis at its own resolution.
    DeviceMetrics m = printer300(0, 0);
    m.dpiY = 150;
    m.vertRes = 1718;  // 290.89 mm
    pages.GetPaperGeometry(m);
    EXPECT_EQ(pages.m_rcPaperMM, fw::Rect(0, 0, 204, 291));
}

TEST(PageGeometry, MillimetresToDeviceTruncate)
{
    MCPrintPages pages;
    pages.GetPaperGeometry(printer300(35, 71));
    fw::Rect page;
    PrintableMM box;
    DeviceMetrics m = printer300(0, 0);
    pages.MmToDevice(m, page, box);
    // 204 mm = 2409.45 px, 291 mm = 3437.01 px, 6 mm = 70.9 px, 194 mm = 2291.3 px.
    EXPECT_EQ(page, fw::Rect(0, 0, 2409, 3437));
    EXPECT_EQ(box, (PrintableMM{59, 70, 2291, 3295}));
    m.dpiX = m.dpiY = 96;
    pages.MmToDevice(m, page, box);
    EXPECT_EQ(page, fw::Rect(0, 0, 771, 1099));
    EXPECT_EQ(box, (PrintableMM{18, 22, 733, 1054}));
}

TEST(PageGeometry, MappingScalesIntoTheClientUnlessPrinting)
{
    MCPrintPages pages;
    pages.GetPaperGeometry(printer300(35, 71));
    pages.m_Client.dpiX = pages.m_Client.dpiY = 96;
    pages.m_Client.horzRes = 400;
    pages.m_Client.vertRes = 300;

    // Preview (and the layout on a context that is not printing): screen units, fitted, centred.
    DeviceMetrics screen = pages.m_Client;
    PageMapping map = pages.MapPage(screen);
    EXPECT_NEAR(map.s, 300.0 / 1099, 1e-12);
    EXPECT_EQ(map.ox, 95);
    EXPECT_EQ(map.oy, 0);
    EXPECT_EQ(map.R, fw::Rect(100, 6, 300, 294));

    // A printer context that is not printing still maps through the client.
    DeviceMetrics printerNotPrinting = printer300(0, 0);
    map = pages.MapPage(printerNotPrinting);
    EXPECT_EQ(map.R, fw::Rect(100, 6, 300, 294));

    // Printing: true size, no offsets.
    DeviceMetrics printing = printer300(0, 0);
    printing.printing = true;
    map = pages.MapPage(printing);
    EXPECT_EQ(map.s, 1.0);
    EXPECT_EQ(map.R, fw::Rect(59, 70, 59 + 2291, 70 + 3295));

    // Before any layout the page has no size: scale 0, nothing divides by zero.
    MCPrintPages empty;
    empty.m_Client = pages.m_Client;
    map = empty.MapPage(screen);
    EXPECT_EQ(map.s, 0.0);
    EXPECT_EQ(map.R, fw::Rect(200, 150, 200, 150));
}

// A layout at 254 dpi (10 px a millimetre) on a 200 x 280 mm printable area: a box of 1900 x 2700
// px at (50, 50), a gap of 127 px, so 1596 px across for the grid and a little over 2000 down.
struct GridSetup {
    MCPrintPages pages;
    DeviceMetrics m;
    GridSetup()
    {
        fwtest::app();
        m.dpiX = m.dpiY = 254;
        m.horzRes = 2000;
        m.vertRes = 2800;
        m.printing = true;
        pages.GetPaperGeometry(m);
        pages.m_bPrintParaxials = 1;
    }
    // n paraxial pictures of w x h pixels (twice the paraxial image's own size).
    int count(int n, int w, int h, bool orthogonalRow, double spacing = 1.0)
    {
        pages.FreeImages();
        pages.m_bPrintSagittalCoronal = orthogonalRow ? 1 : 0;
        for (int i = 0; i < n; ++i)
            pages.m_ParaxialPictures.push_back({QImage(w, h, QImage::Format_RGB32), true});
        MeasureContext measure(m);
        pages.PlaceParaxials(measure.dc(), m, spacing, spacing);
        return pages.m_nPageCount;
    }
};

TEST(ParaxialGrid, PageCounts)
{
    GridSetup g;
    // Paraxials of 40 x 50 px at 1 mm: cells of 400 x 500 px, 3 columns and 4 rows.
    EXPECT_EQ(g.count(12, 80, 100, true), 2);
    EXPECT_EQ(g.pages.m_nColumns, 3);
    EXPECT_EQ(g.pages.m_nRows, 4);
    EXPECT_EQ(g.pages.m_nCellWidth, 400);
    EXPECT_EQ(g.pages.m_nCellHeight, 500);
    EXPECT_EQ(g.count(13, 80, 100, true), 3);
    // Without the orthogonal row the first row goes onto page 1.
    EXPECT_EQ(g.count(2, 80, 100, false), 1);
    EXPECT_EQ(g.count(3, 80, 100, false), 1);
    EXPECT_EQ(g.count(15, 80, 100, false), 2);
    EXPECT_EQ(g.count(16, 80, 100, false), 3);
    // The largest picture sets the cell.
    g.pages.FreeImages();
    g.pages.m_bPrintSagittalCoronal = 1;
    g.pages.m_ParaxialPictures.push_back({QImage(80, 100, QImage::Format_RGB32), true});
    g.pages.m_ParaxialPictures.push_back({QImage(200, 20, QImage::Format_RGB32), true});
    g.pages.m_ParaxialPictures.push_back({});  // no pixels: not measured
    MeasureContext measure(g.m);
    g.pages.PlaceParaxials(measure.dc(), g.m, 1.0, 1.0);
    EXPECT_EQ(g.pages.m_nCellWidth, 1000);
    EXPECT_EQ(g.pages.m_nCellHeight, 500);
    EXPECT_EQ(g.pages.m_nColumns, 1);
}

TEST(ParaxialGrid, OptionOffOrNoPictureGivesOnePage)
{
    GridSetup g;
    g.pages.m_bPrintParaxials = 0;
    EXPECT_EQ(g.count(30, 80, 100, true), 1);
    EXPECT_EQ(g.pages.m_nColumns, 0);
    g.pages.m_bPrintParaxials = 1;
    EXPECT_EQ(g.count(0, 80, 100, true), 1);
}

TEST(ParaxialGrid, NoPixelSpacingGivesSixBySix)
{
    GridSetup g;
    EXPECT_EQ(g.count(37, 80, 100, true, 0.0), 3);
    EXPECT_EQ(g.pages.m_nColumns, 6);
    EXPECT_EQ(g.pages.m_nRows, 6);
}

// A cell of 0 px (a 1-pixel paraxial, a tiny spacing) or wider than the area, and absurd spacings:
// at least one cell a row and a column, at least one page, no overflow (run under UBSan).
TEST(ParaxialGrid, DegenerateCellsStillGiveAGrid)
{
    GridSetup g;
    EXPECT_EQ(g.count(5, 1, 1, true), 2);  // 1-pixel pictures halve to 0
    EXPECT_EQ(g.pages.m_nCellWidth, 1);
    EXPECT_EQ(g.pages.m_nCellHeight, 1);
    EXPECT_GE(g.pages.m_nColumns, 1000);
    EXPECT_EQ(g.count(5, 80, 100, true, 1e-9), 2);
    EXPECT_EQ(g.count(5, 2000, 100, true), 3);  // 1000 mm wide: one column of 4 rows
    EXPECT_EQ(g.pages.m_nColumns, 1);
    EXPECT_EQ(g.count(5, 80, 100, true, 1e300), 6);
    EXPECT_EQ(g.pages.m_nColumns, 1);
    EXPECT_EQ(g.pages.m_nRows, 1);
    // A printable area smaller than the gaps.
    GridSetup small;
    small.m.horzRes = 100;
    small.m.vertRes = 100;
    small.pages.GetPaperGeometry(small.m);
    EXPECT_EQ(small.count(4, 80, 100, false), 4);
    EXPECT_EQ(small.pages.m_nColumns, 1);
    EXPECT_EQ(small.pages.m_nRows, 1);
}

// A direct print's view has no window: the layout's scale is 0, and its fonts are a pixel high,
// not a font of the default size.
TEST(PageGeometry, WindowWithoutSizeMakesNoZeroSizedFont)
{
    fwtest::app();
    MCPrintPages pages;
    pages.GetPaperGeometry(printer300(35, 71));
    DeviceMetrics printer = printer300(0, 0);
    ASSERT_EQ(pages.MapPage(printer).s, 0.0);
    MeasureContext measure(printer);
    const fw::Rect hr = pages.GetHeaderRect(measure.dc(), printer);
    EXPECT_GT(hr.height(), 0);
    EXPECT_LT(hr.height(), 6 * 8);
}

TEST(PageGeometry, RecalcLaysOutOnTheApplicationsPrinter)
{
    fwtest::app();
    printtest::FakePrinterSpec spec(QStringLiteral("P"), 600);
    printtest::FakePrinterBackend backend({spec}, QStringLiteral("P"));
    printtest::ScopedPrinterBackend scope(&backend);
    MCPrintPages pages;
    pages.m_AxialPicture = {QImage(4, 4, QImage::Format_RGB32), false};
    pages.m_nPageCount = 3;
    pages.m_nCurrentPage = 2;
    int built = 0;
    auto build = [&](fw::DC&, const DeviceMetrics& m) {
        ++built;
        EXPECT_FALSE(m.printing);
        EXPECT_EQ(m.dpiY, 600);
        pages.FreeImages();
        return true;
    };
    // The application has no printer yet: nothing is laid out, the old pictures stay.
    EXPECT_FALSE(pages.RecalcLayout(build));
    EXPECT_EQ(built, 0);
    EXPECT_EQ(pages.m_nPageCount, 0);
    EXPECT_EQ(pages.m_nCurrentPage, 0);
    EXPECT_FALSE(pages.m_AxialPicture.isNull());

    ASSERT_EQ(GetDefaultPrinterName(), QStringLiteral("P"));
    pages.m_nCurrentPage = 2;
    EXPECT_TRUE(pages.RecalcLayout(build));
    EXPECT_EQ(built, 1);
    EXPECT_EQ(pages.m_nPageCount, 1);
    EXPECT_EQ(pages.m_nCurrentPage, 0);
    EXPECT_EQ(pages.m_rcPaperMM.right, 204);  // A4 less 3 mm margins, from the printer
    EXPECT_EQ(pages.m_rcPrintableMM.x, 5);
}

TEST(ParaxialGrid, IndicesOfEachPage)
{
    MCPrintPages pages;
    pages.m_bPrintParaxials = 1;
    pages.m_nColumns = 2;
    pages.m_nRows = 3;
    pages.m_ParaxialPictures.resize(9);
    using V = std::vector<int>;
    // No orthogonal row: page 1 holds paraxials 1 and 2, page 2 paraxials 3 to 8, page 3 the 9th.
    pages.m_bPrintSagittalCoronal = 0;
    EXPECT_EQ(pages.paraxialIndicesForPage(0), (V{0, 1}));
    EXPECT_EQ(pages.paraxialIndicesForPage(1), (V{2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(pages.paraxialIndicesForPage(2), (V{8}));
    EXPECT_EQ(pages.paraxialIndicesForPage(3), V{});
    // With the orthogonal row: page 2 holds 1 to 6, page 3 holds 7 to 9; page 1 none.
    pages.m_bPrintSagittalCoronal = 1;
    EXPECT_EQ(pages.paraxialIndicesForPage(0), V{});
    EXPECT_EQ(pages.paraxialIndicesForPage(1), (V{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(pages.paraxialIndicesForPage(2), (V{6, 7, 8}));
    // The band of page 1 is there only when paraxials are printed.
    pages.m_bPrintSagittalCoronal = 0;
    pages.m_bPrintParaxials = 0;
    EXPECT_EQ(pages.paraxialIndicesForPage(0), V{});
}

TEST(PageText, DicomDates)
{
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"20240131", "31/01/2024"},
        {"2024.01.31", "31/01/2024"},
        {"2024-01-31", "31/01/2024"},
        {"31/01/2024", "24//2/31/0"},  // ten characters are always rearranged
        {" 20240131 ", "31/01/2024"},
        {"202401311", "202401311"},
        {"", ""},
        {"2024", "2024"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatDicomDate(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}

}  // namespace
