// The paraxial images dialog: crossing order and numbering on the strip, the grid's images and
// rulers, the layout with and without the strip, paging, painting and the remembered check box.
// Pixels are probed at points computed from the drawing rules; text sizes come from font metrics.

#include "views/view_paraxial_dialog.h"

#include "framework/profile.h"
#include "framework/support/qt_app.h"
#include "imaging/bitmap.h"
#include "imaging/image_buffer.h"
#include "volume/annotation.h"
#include "volume/annotation_list.h"
#include "volume/curve_geometry.h"
#include "volume/dicom_series.h"
#include "volume/series_frame.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// A 24-bit gray picture; widths are multiples of 4 so rows carry no padding.
std::unique_ptr<MCImage> Gray(uint32_t w, uint32_t h, unsigned char level = 100)
{
    std::unique_ptr<MCImage> img(MCImage::Create(w, h, 24));
    if (img)
        std::memset(img->GetBits(), level, size_t(w) * h * 3);
    return img;
}

bool Lit(const QImage& img, int x, int y)
{
    if (x < 0 || y < 0 || x >= img.width() || y >= img.height())
        return false;
    return (img.pixel(x, y) & 0x00FFFFFFu) != 0;
}

bool Yellow(const QImage& img, int x, int y) { return (img.pixel(x, y) & 0x00FFFFFFu) == 0xFFFF00u; }

struct Spec {
    int crossing;
    uint32_t w, h;
};

MCParaxialImagesInput Input(std::vector<Spec> paraxials, bool panoramic = true, uint32_t pw = 160,
                            uint32_t ph = 40)
{
    MCParaxialImagesInput in;
    in.hasCurve = true;
    in.paraxialCount = int(paraxials.size());
    if (panoramic)
        in.panoramic = Gray(pw, ph);
    for (const Spec& s : paraxials) {
        MCParaxialImagesInput::Paraxial p;
        p.crossing = s.crossing;
        if (s.crossing >= 0 && s.w > 0)
            p.image = Gray(s.w, s.h);
        in.paraxials.push_back(std::move(p));
    }
    return in;
}

class ViewParaxial : public ::testing::Test {
protected:
    void SetUp() override
    {
        fwtest::app();
        ASSERT_TRUE(dir.isValid());
        fw::Profile::useIniFile(dir.filePath(QStringLiteral("profile.ini")));
    }
    std::unique_ptr<MCDlgViewParaxial> Open(MCParaxialImagesInput in)
    {
        auto dlg = std::make_unique<MCDlgViewParaxial>(std::move(in));
        dlg->initialize();
        return dlg;
    }
    static bool Enabled(const MCDlgViewParaxial& d, int id) { return d.GetDlgItem(id)->isEnabled(); }
    QTemporaryDir dir;
};

int StripMargin() { return int(MCDlgViewParaxial::DigitSize12().height() * 2.5); }

TEST_F(ViewParaxial, StripNumbersCrossingsInColumnOrder)
{
    MCDlgViewParaxial dlg(Input({{120, 20, 20}, {40, 20, 30}, {-1, 20, 50}, {80, 20, 40}}));
    EXPECT_EQ(dlg.CrossingOrder(), (std::vector<size_t>{1, 3, 0}));
    auto strip = dlg.RenderPanoramic();
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->GetBitCount(), 24);
    const int m = StripMargin(), h = 40;
    const QImage img = ParaxialBitmapImage(*strip);
    ASSERT_EQ(img.size(), QSize(160, h + 2 * m));
    for (int c : {40, 80, 120}) {
        SCOPED_TRACE(c);
        // Labelled ticks run from m - 10 into the image and stop above row h + m.
        EXPECT_TRUE(Yellow(img, c, m - 10));
        EXPECT_TRUE(Yellow(img, c, m + h / 2));
        EXPECT_FALSE(Lit(img, c, m - 11 - MCDlgViewParaxial::TextSize10(QStringLiteral("1")).height() - 2));
        // A label sits above every tick.
        int label = 0;
        for (int y = 0; y < m - 10; ++y)
            for (int x = c - 8; x <= c + 8; ++x)
                label += Lit(img, x, y);
        EXPECT_GT(label, 0);
    }
    // The image between the ticks, black margins above and below, no tick where no paraxial crosses.
    EXPECT_TRUE(Lit(img, 60, m + 5));
    EXPECT_FALSE(Lit(img, 60, m - 1));
    EXPECT_FALSE(Lit(img, 60, m + h + 8));
    // Without a known spacing the strip has no ruler under the image.
    int ruler = 0;
    for (int y = m + h; y < m + h + 16; ++y)
        ruler += Lit(img, 10, y);
    EXPECT_EQ(ruler, 0);

    std::vector<std::unique_ptr<MCBitmap>> grid;
    dlg.RenderParaxials(grid);
    ASSERT_EQ(grid.size(), 3u);
    // In crossing order: the images 30, 40 and 20 rows high, all on one canvas size.
    const QSize digit = MCDlgViewParaxial::DigitSize12();
    const int Lm = std::max(digit.height() + 19, 5 * digit.width() + 4);
    const int x = Lm + 17;
    const int heights[] = {30, 40, 20};
    for (size_t t = 0; t < grid.size(); ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(grid[t]->GetBitCount(), 32);
        const QImage cell = ParaxialBitmapImage(*grid[t]);
        EXPECT_EQ(cell.width(), 20 + Lm);
        EXPECT_TRUE(Lit(cell, x, heights[t] - 1));
        EXPECT_FALSE(Lit(cell, x, heights[t]));
    }
}

TEST_F(ViewParaxial, StripRulerWithKnownSpacing)
{
    auto in = Input({{40, 20, 20}});
    in.hasSpacing = true;  // 1 mm a pixel: "cm", a tick every 10 pixels
    MCDlgViewParaxial dlg(std::move(in));
    const QImage img = ParaxialBitmapImage(*dlg.RenderPanoramic());
    const int m = StripMargin(), h = 40;
    int ruler = 0;
    for (int y = m + h; y < m + h + 16; ++y)
        ruler += Lit(img, 10, y);
    EXPECT_GT(ruler, 0);
}

TEST_F(ViewParaxial, CloseCrossingGetsShortUnnumberedTick)
{
    MCDlgViewParaxial dlg(Input({{40, 20, 20}, {41, 20, 20}}));
    ASSERT_GE(MCDlgViewParaxial::TextSize10(QStringLiteral("2")).width(), 1);
    const QImage img = ParaxialBitmapImage(*dlg.RenderPanoramic());
    const int m = StripMargin();
    EXPECT_TRUE(Yellow(img, 40, m - 10));
    EXPECT_FALSE(Yellow(img, 41, m - 6));
    EXPECT_TRUE(Yellow(img, 41, m - 5));
}

TEST_F(ViewParaxial, NoCurveOrNoImages)
{
    MCParaxialImagesInput none;
    MCDlgViewParaxial dlg(std::move(none));
    EXPECT_EQ(dlg.GetParaxialCount(), 0);
    EXPECT_FALSE(dlg.RenderPanoramic());
    std::vector<std::unique_ptr<MCBitmap>> grid;
    dlg.RenderParaxials(grid);
    EXPECT_TRUE(grid.empty());

    // A failed reslice leaves its paraxial out of the grid, but the strip keeps its number.
    auto dlg2 = Open(Input({{40, 0, 0}, {80, 20, 20}}, false));
    EXPECT_EQ(dlg2->GetParaxialCount(), 2);
    EXPECT_FALSE(dlg2->GetPanoramicStrip());
    EXPECT_EQ(dlg2->GetParaxialBitmaps().size(), 1u);
    EXPECT_FALSE(Enabled(*dlg2, MCDlgViewParaxial::IDC_NEXT));
    EXPECT_FALSE(Enabled(*dlg2, MCDlgViewParaxial::IDC_PREVIOUS));
}

TEST_F(ViewParaxial, RulersUseRowSpacingDownAndColumnSpacingAcross)
{
    auto in = Input({{150, 40, 100}});
    in.spacing = MCPixelSpacing::FromRowColumn(0.25, 0.2);  // rows 0.25 mm, columns 0.2 mm
    EXPECT_EQ(MCDlgViewParaxial::PositionLabel(150, in.spacing), QStringLiteral("30.0"));
    MCDlgViewParaxial dlg(std::move(in));
    std::vector<std::unique_ptr<MCBitmap>> grid;
    dlg.RenderParaxials(grid);
    ASSERT_EQ(grid.size(), 1u);
    const QImage cell = ParaxialBitmapImage(*grid[0]);
    const QSize digit = MCDlgViewParaxial::DigitSize12();
    const int Lm = std::max(digit.height() + 19, 5 * digit.width() + 4);
    // The vertical ruler at 0.25 mm a pixel: a tick every 4 rows ending at column Lm - 1.
    EXPECT_TRUE(Lit(cell, Lm - 2, 12));
    EXPECT_FALSE(Lit(cell, Lm - 2, 14));
    EXPECT_TRUE(Lit(cell, Lm - 2, 16));
}

// Without a spacing (none, or one of its two values only) a paraxial gets no rulers and its position
// in pixels: nothing beside the image and its number and position could be read as millimetres.
// Without the distance between the slices its rows are slices: no vertical ruler, lengths in pixels,
// while the ruler and the position across stay in millimetres.
TEST_F(ViewParaxial, RulersOnlyWithAKnownSpacingElsePositionsInPixels)
{
    struct Row {
        const char* name;
        MCPixelSpacing spacing;
        bool heightsKnown;
        bool rulers;    // across
        bool vertical;  // down
        const char* position;
    };
    const Row rows[] = {
        {"0.25\\0.2", MCPixelSpacing::FromRowColumn(0.25, 0.2), true, true, true, "30.0"},
        {"none", MCPixelSpacing::FromHeader(nullptr), true, false, false, "150px"},
        {"0.25\\0", MCPixelSpacing::FromRowColumn(0.25, 0.0), true, false, false, "150px"},
        {"0.25\\0.2, slices at no known distance", MCPixelSpacing::FromRowColumn(0.25, 0.2), false, true,
         false, "30.0"},
    };
    const QSize digit = MCDlgViewParaxial::DigitSize12();
    const int th = digit.height();
    const int Lm = std::max(th + 19, 5 * digit.width() + 4);
    const int B = std::max(2 * th + 4, th + 19);
    const int CW = Lm + 40, CH = 100 + B;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(MCDlgViewParaxial::PositionLabel(150, row.spacing), QString::fromLatin1(row.position));
        auto in = Input({{150, 40, 100}});
        in.spacing = row.spacing;
        in.heightsKnown = row.heightsKnown;
        MCDlgViewParaxial dlg(std::move(in));
        EXPECT_EQ(dlg.LengthSpacing().known, row.vertical);
        std::vector<std::unique_ptr<MCBitmap>> grid;
        dlg.RenderParaxials(grid);
        ASSERT_EQ(grid.size(), 1u);
        const QImage cell = ParaxialBitmapImage(*grid[0]);
        ASSERT_EQ(cell.size(), QSize(CW, CH));
        const auto litIn = [&](const QRect& r) {
            int n = 0;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    n += Lit(cell, x, y);
            return n;
        };
        const QRect image(Lm, 0, 40, 100), band(0, CH - 2 * th, CW, 2 * th);
        // Vertical ruler beside the image, horizontal ruler under it (above the number and position).
        EXPECT_EQ(litIn(QRect(0, 0, Lm, 100)) > 0, row.vertical);
        EXPECT_EQ(litIn(QRect(0, 100, CW, CH - 2 * th - 100)) > 0, row.rulers);
        EXPECT_GT(litIn(band), 0);
        if (!row.rulers) {
            EXPECT_EQ(litIn(cell.rect()), litIn(image) + litIn(band));
        }
    }
}

TEST_F(ViewParaxial, HidingTheStripDoublesRowsAndIsRemembered)
{
    auto dlg = Open(Input({{40, 20, 20}, {80, 20, 20}, {120, 20, 20}}));
    EXPECT_EQ(dlg->m_nShowPanoramic, 1);
    EXPECT_EQ(dlg->m_nRows, 1u);
    EXPECT_GE(dlg->m_nColumns, 1u);
    const QRect shown = dlg->GetDlgItem(MCDlgViewParaxial::IDC_PARAXIAL_PANEL)->geometry();
    {
        // The first cell shows the first bitmap scaled to the cell's height, centred in the cell.
        QImage panel(shown.size(), QImage::Format_RGB32);
        QPainter g(&panel);
        dlg->OnDrawItem(MCDlgViewParaxial::IDC_PARAXIAL_PANEL, g, panel.rect());
        g.end();
        const MCBitmap& first = *dlg->GetParaxialBitmaps()[0];
        const int cw = panel.width() / int(dlg->m_nColumns), ch = panel.height();
        const int bw = int(first.GetWidth()), bh = int(first.GetHeight());
        const double scale = std::min({double(ch - 2) / bh, double(cw - 2) / bw, 1.0});
        const int dw = int(bw * scale), dh = int(bh * scale);
        const int dx = (cw - dw) / 2, dy = (ch - dh) / 2;
        const QSize digit = MCDlgViewParaxial::DigitSize12();
        const int Lm = std::max(digit.height() + 19, 5 * digit.width() + 4);
        EXPECT_TRUE(Lit(panel, dx + int((Lm + 10) * scale), dy + int(10 * scale)));
        EXPECT_FALSE(Lit(panel, dx + int((Lm + 10) * scale), dy + int(30 * scale)));
        EXPECT_FALSE(Lit(panel, dx - 1, dy + int(10 * scale)));
    }
    dlg->m_nFirstShown = 1;
    dlg->CheckDlgButton(MCDlgViewParaxial::IDC_SHOW_PANORAMIC, 0);
    dlg->OnShowPanoramic();
    EXPECT_EQ(dlg->m_nRows, 2u);
    EXPECT_EQ(dlg->m_nFirstShown, 0u);
    EXPECT_FALSE(Enabled(*dlg, MCDlgViewParaxial::IDC_PREVIOUS));
    EXPECT_TRUE(dlg->GetDlgItem(MCDlgViewParaxial::IDC_PANORAMIC_PANEL)->isHidden());
    const QRect grown = dlg->GetDlgItem(MCDlgViewParaxial::IDC_PARAXIAL_PANEL)->geometry();
    EXPECT_EQ(grown.top(), dlg->m_rcPanoramicPanel.top());
    EXPECT_EQ(grown.bottom(), shown.bottom());
    EXPECT_EQ(fw::Profile::getInt(QStringLiteral("Settings"), QStringLiteral("Show Panoramic Image"), 1), 0);

    auto again = Open(Input({{40, 20, 20}}));
    EXPECT_EQ(again->m_nShowPanoramic, 0);
    EXPECT_EQ(again->IsDlgButtonChecked(MCDlgViewParaxial::IDC_SHOW_PANORAMIC), 0);
    EXPECT_EQ(again->m_nRows, 2u);
}

TEST_F(ViewParaxial, NextPagesByOneBitmap)
{
    // Bitmaps sized so that four fit side by side in one row of the panel.
    const QSize digit = MCDlgViewParaxial::DigitSize12();
    const int B = std::max(2 * digit.height() + 4, digit.height() + 19);
    const int Lm = std::max(digit.height() + 19, 5 * digit.width() + 4);
    QSize panel;
    {
        auto probe = Open(Input({{40, 20, 20}}));
        panel = probe->GetDlgItem(MCDlgViewParaxial::IDC_PARAXIAL_PANEL)->size();
    }
    const int CH = 100 + B;
    const int CW = int(panel.width() * double(CH) / (4.5 * panel.height()));
    const uint32_t w = uint32_t((CW - Lm) / 4 * 4);
    std::vector<Spec> specs;
    for (int i = 0; i < 10; ++i)
        specs.push_back({10 * (i + 1), w, 100});
    auto dlg = Open(Input(specs));
    ASSERT_EQ(dlg->GetParaxialBitmaps().size(), 10u);
    ASSERT_EQ(dlg->m_nRows, 1u);
    ASSERT_EQ(dlg->m_nColumns, 4u);
    for (uint32_t first = 0; first < 6; ++first) {
        EXPECT_TRUE(Enabled(*dlg, MCDlgViewParaxial::IDC_NEXT)) << first;
        dlg->clickButton(MCDlgViewParaxial::IDC_NEXT);
        EXPECT_EQ(dlg->m_nFirstShown, first + 1);
        EXPECT_TRUE(Enabled(*dlg, MCDlgViewParaxial::IDC_PREVIOUS));
    }
    EXPECT_FALSE(Enabled(*dlg, MCDlgViewParaxial::IDC_NEXT));
    dlg->clickButton(MCDlgViewParaxial::IDC_NEXT);
    EXPECT_EQ(dlg->m_nFirstShown, 6u);
    dlg->clickButton(MCDlgViewParaxial::IDC_PREVIOUS);
    EXPECT_EQ(dlg->m_nFirstShown, 5u);
    EXPECT_TRUE(Enabled(*dlg, MCDlgViewParaxial::IDC_NEXT));
}

TEST_F(ViewParaxial, SmallStripIsDrawnCentredAtItsOwnSize)
{
    auto dlg = Open(Input({{40, 20, 20}}));
    const MCBitmap* strip = dlg->GetPanoramicStrip();
    ASSERT_TRUE(strip);
    const int sw = int(strip->GetWidth()), sh = int(strip->GetHeight());
    QImage panel(400, 300, QImage::Format_RGB32);
    panel.fill(Qt::white);
    {
        QPainter g(&panel);
        dlg->OnDrawItem(MCDlgViewParaxial::IDC_PANORAMIC_PANEL, g, panel.rect());
    }
    const int x0 = (400 - sw) / 2, y0 = (300 - sh) / 2, m = StripMargin();
    EXPECT_TRUE(Lit(panel, x0 + 5, y0 + m + 5));
    EXPECT_TRUE(Lit(panel, x0 + sw - 1, y0 + m + 5));
    EXPECT_FALSE(Lit(panel, x0 - 1, y0 + m + 5));
    EXPECT_FALSE(Lit(panel, x0 + sw, y0 + m + 5));
    EXPECT_FALSE(Lit(panel, 200, y0 + m - 1));

    // The panel widget paints through the same routine.
    QWidget* widget = dlg->GetDlgItem(MCDlgViewParaxial::IDC_PANORAMIC_PANEL);
    const QImage shown = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), widget->size());
    const int wx = (shown.width() - sw) / 2, wy = (shown.height() - sh) / 2;
    EXPECT_TRUE(Lit(shown, wx + 5, wy + m + 5));
    EXPECT_FALSE(Lit(shown, wx - 1, wy + m + 5));
}

TEST_F(ViewParaxial, TooWideOrTooLowGridKeepsOneColumn)
{
    auto dlg = Open(Input({{40, 4000, 8}, {80, 4000, 8}}));
    EXPECT_GE(dlg->m_nColumns, 1u);
    QImage panel(300, 200, QImage::Format_RGB32);
    {
        QPainter g(&panel);
        dlg->OnDrawItem(MCDlgViewParaxial::IDC_PARAXIAL_PANEL, g, panel.rect());
    }
    EXPECT_FALSE(Lit(panel, 150, 2));  // black background

    // A panel lower than its rows: H / rows is 0.
    fw::Profile::writeInt(QStringLiteral("Settings"), QStringLiteral("Show Panoramic Image"), 0);
    auto low = Open(Input({{40, 20, 20}}));
    low->m_rcParaxialPanel.setHeight(0);
    low->CheckDlgButton(MCDlgViewParaxial::IDC_SHOW_PANORAMIC, 1);
    low->OnShowPanoramic();
    EXPECT_EQ(low->m_nRows, 1u);
    EXPECT_EQ(low->m_nColumns, 1u);
    QImage small(10, 1, QImage::Format_RGB32);
    QPainter g(&small);
    low->OnDrawItem(MCDlgViewParaxial::IDC_PARAXIAL_PANEL, g, small.rect());
}

TEST_F(ViewParaxial, CollectsTheCurrentCurveOfASeries)
{
    MCDicomSeries series;
    EXPECT_FALSE(CollectParaxialImages(&series, false, {}, false).hasCurve);
    for (int f = 0; f < 4; ++f) {
        std::unique_ptr<MCImage> img(MCImage::Create(64, 64, 16, 100 + f));
        img->GetData()->setWindowCenter(100);
        img->GetData()->setWindowWidth(200);
        MCImage::RecalcMinMax(img->GetData());
        series.m_Frames.push_back(std::make_unique<MCSeriesFrame>(std::move(img)));
        series.m_FrameOrder.push_back({f, 1});
    }
    series.m_bLoaded = 1;
    MCCurve curve;
    ASSERT_TRUE(curve.Start({2, 30}, {61, 30}));
    curve.GenerateParaxials(curve.GetSegment(0), 64, 64, 20, 5);
    ASSERT_GE(curve.m_Paraxials.GetCount(), 2);
    // One paraxial far from the curve.
    ASSERT_TRUE(curve.m_Paraxials.AddLine({5, 50}, {20, 50}));
    ASSERT_TRUE(series.m_Curves.AddCopy(&curve));

    const MCPixelSpacing spacing = MCPixelSpacing::FromRowColumn(0.5, 0.25);
    MCParaxialImagesInput in = CollectParaxialImages(&series, true, spacing, true);
    EXPECT_TRUE(in.hasCurve);
    EXPECT_TRUE(in.invert);
    EXPECT_EQ(in.spacing, spacing);
    EXPECT_EQ(in.paraxialCount, curve.m_Paraxials.GetCount());
    ASSERT_TRUE(in.panoramic);
    EXPECT_EQ(in.panoramicAnnotations, &series.m_Curves.GetCurrent()->m_Annotations);
    ASSERT_EQ(in.paraxials.size(), size_t(curve.m_Paraxials.GetCount()));
    for (size_t i = 0; i + 1 < in.paraxials.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(in.paraxials[i].crossing, 0);
        ASSERT_TRUE(in.paraxials[i].image);
        EXPECT_EQ(in.paraxials[i].image->GetHeight(), 4u);
    }
    EXPECT_EQ(in.paraxials.back().crossing, -1);
    EXPECT_FALSE(in.paraxials.back().image);

    const size_t crossing = in.paraxials.size() - 1;
    auto dlg = Open(std::move(in));
    EXPECT_TRUE(dlg->GetPanoramicStrip());
    EXPECT_EQ(dlg->GetParaxialBitmaps().size(), crossing);
}

// A yellow vertical distance item from (10, 5) to (10, 25).
void AddDistance(MCAnnotationList& list)
{
    auto item = std::make_unique<MCAnnotation>(nullptr);
    item->m_nType = MCAnnotation::Distance;
    item->m_Points = {{10, 5}, {10, 25}};
    item->m_nLabelSize = 12;
    item->m_nLineWidth = 1;
    item->m_Color = {0, 255, 255, 0};
    item->m_pFont = std::make_unique<MCAnnotationFont>();
    item->m_pFont->faceName = QStringLiteral("Arial");
    item->m_pFont->weight = 400;
    MCAnnotationList::Items items;
    items.push_back(std::move(item));
    list.PushSnapshot(std::move(items));
}

TEST_F(ViewParaxial, AnnotationsFollowTheirImage)
{
    MCAnnotationList onStrip, onParaxial;
    AddDistance(onStrip);
    AddDistance(onParaxial);
    auto in = Input({{40, 40, 40}});
    in.panoramicAnnotations = &onStrip;
    in.paraxials[0].annotations = &onParaxial;
    MCDlgViewParaxial dlg(std::move(in));

    // On the strip, below the black margin of m rows.
    const int m = StripMargin();
    const QImage strip = ParaxialBitmapImage(*dlg.RenderPanoramic());
    EXPECT_TRUE(Yellow(strip, 10, m + 15));
    EXPECT_FALSE(Yellow(strip, 10, 15));

    // On a paraxial, right of the left margin.
    const QSize digit = MCDlgViewParaxial::DigitSize12();
    const int Lm = std::max(digit.height() + 19, 5 * digit.width() + 4);
    std::vector<std::unique_ptr<MCBitmap>> grid;
    dlg.RenderParaxials(grid);
    ASSERT_EQ(grid.size(), 1u);
    const QImage cell = ParaxialBitmapImage(*grid[0]);
    EXPECT_TRUE(Yellow(cell, Lm + 10, 15));
    EXPECT_TRUE(Lit(cell, Lm + 20, 15));  // the image beside it
}

TEST_F(ViewParaxial, RulersAndAnnotationsStartAtANarrowerImagesEdge)
{
    // Images 40 and 20 wide at 0.25 mm a pixel: the narrower one is centred, 10 columns in.
    MCAnnotationList onWide, onNarrow;
    AddDistance(onWide);
    AddDistance(onNarrow);
    auto in = Input({{40, 40, 60}, {80, 20, 60}});
    in.spacing = MCPixelSpacing::FromRowColumn(0.25, 0.25);
    in.paraxials[0].annotations = &onWide;
    in.paraxials[1].annotations = &onNarrow;
    MCDlgViewParaxial dlg(std::move(in));
    std::vector<std::unique_ptr<MCBitmap>> grid;
    dlg.RenderParaxials(grid);
    ASSERT_EQ(grid.size(), 2u);
    const QSize digit = MCDlgViewParaxial::DigitSize12();
    const int Lm = std::max(digit.height() + 19, 5 * digit.width() + 4);
    const int rulerRow = 60;  // the horizontal ruler runs along the row below the images
    const int starts[] = {Lm, Lm + 10};
    for (size_t t = 0; t < grid.size(); ++t) {
        SCOPED_TRACE(t);
        const QImage cell = ParaxialBitmapImage(*grid[t]);
        const int x0 = starts[t];
        EXPECT_TRUE(Lit(cell, x0, 0)) << "the image's first column";
        EXPECT_FALSE(Lit(cell, x0 - 1, 30));
        // The vertical ruler's ticks end at the image's edge: every 4 rows, 5 long between tens.
        EXPECT_TRUE(Lit(cell, x0 - 2, 12));
        EXPECT_FALSE(Lit(cell, x0 - 2, 14));
        EXPECT_FALSE(Lit(cell, x0 - 8, 12));
        // The horizontal ruler's 0 mm tick (15 long) stands under the image's first column, the
        // column before it stays dark.
        EXPECT_TRUE(Lit(cell, x0, rulerRow + 10));
        EXPECT_FALSE(Lit(cell, x0 - 1, rulerRow + 10));
        // The distance lies on the image, 10 columns in.
        EXPECT_TRUE(Yellow(cell, x0 + 10, 15));
    }
}

}  // namespace
