// The main view's overlays drawn onto plain pictures: the annotation families with their toggles
// and lists, distance labels, arrow heads, selection squares, curves, paraxial lines, the MPR cross
// lines, the inverting live line and the zoom window's rubber band.
#include "views/support/view_harness.h"

#include "framework/format.h"
#include "framework/numeric.h"
#include "volume/annotation_list.h"
#include "volume/curve_geometry.h"
#include "volume/overlay_drawing.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr QRgb kBack = 0xFF405060;  // the background the drawers draw over

QImage Blank(const kt::ViewHarness& h, QRgb colour = kBack)
{
    QImage image(h.view->size(), QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

QImage Drawn(kt::ViewHarness& h, const std::function<void(fw::DC&)>& draw, QRgb colour = kBack)
{
    QImage image = Blank(h, colour);
    fw::DC dc(&image);
    draw(dc);
    return image;
}

int Changed(const QImage& image, QRgb background = kBack)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += (image.pixel(x, y) | 0xFF000000) != background;
    return n;
}

// The bounding rows and columns of the changed pixels.
QRect ChangedBox(const QImage& image, QRgb background = kBack)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) | 0xFF000000) != background)
                box |= QRect(x, y, 1, 1);
    return box;
}

QRgb Px(const QImage& image, QPoint p) { return image.pixel(p) | 0xFF000000; }

constexpr QRgb kItemRgb = 0xFF00FF00;  // the items' colour: green

// Every current item of the list in green at label size 14. Items are set after the last change
// of the list: each change copies the items into a new snapshot.
void Colour(const MCAnnotationList& list)
{
    for (const auto& item : list.GetItems()) {
        item->m_Color = ColorBytesFromColorRef(fw::rgb(0, 255, 0));
        item->m_nLabelSize = 14;
    }
}

class Overlays : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(h.OpenStack(2, 256, 256));
        h.view->SetPaneZoom(ViewModeMain, 0, 1.0, false);
        h.app.m_nCurrentTool = ToolPanHand;
        frame = h.doc->m_Series.GetDisplayFrame(0);
        ASSERT_NE(frame, nullptr);
    }
    QPoint Client(int pane, int x, int y) const { return h.ClientPoint(pane, {x, y}); }
    MCAnnotationList& List() { return frame->m_Annotations; }

    kt::ViewHarness h;
    MCSeriesFrame* frame = nullptr;
};

TEST_F(Overlays, EachToggleHidesExactlyItsTwoFamilies)
{
    CKelvaneView* const v = h.view;
    List().AddText(QStringLiteral("Note"));
    List().AddArrow({20, 60}, {80, 60});
    List().AddDistance({20, 100}, {200, 100});
    List().AddAngle({40, 200}, {120, 200}, {40, 140});
    Colour(List());
    List().GetItem(0)->m_ptOffset = {10, 10};
    List().GetItem(0)->m_rcText = {0, 0, 60, 20};
    struct Family {
        void (CKelvaneView::*loop)(fw::DC&, int, int);
        bool measurement;
    };
    const Family families[] = {{&CKelvaneView::DrawTextAnnotations, false},
                               {&CKelvaneView::DrawArrows, false},
                               {&CKelvaneView::DrawDistances, true},
                               {&CKelvaneView::DrawAngles, true}};
    for (int off = 0; off < 2; ++off) {
        h.app.m_bShowTextsAndArrows = off != 0;
        h.app.m_bShowMeasurements = off == 0;
        for (const Family& f : families) {
            const QImage image = Drawn(h, [&](fw::DC& dc) { (v->*f.loop)(dc, 0, 0); });
            const bool shown = f.measurement ? h.app.m_bShowMeasurements : h.app.m_bShowTextsAndArrows;
            EXPECT_EQ(Changed(image) > 0, shown) << "toggle case " << off << " measurement " << f.measurement;
        }
    }
}

// The columns where two pictures of one size differ.
QRect DiffBox(const QImage& a, const QImage& b)
{
    QRect box;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                box |= QRect(x, y, 1, 1);
    return box;
}

TEST_F(Overlays, TextsDrawEveryCharacterTheyHold)
{
    // "R&D" is three characters wherever it is drawn: on screen, in a rendered frame (export and
    // print) and in the paraxial and panoramic pictures. Read as a mnemonic it would shrink to "RD".
    const QString typed = QStringLiteral("R&D"), shorter = QStringLiteral("RD");
    auto textItem = [&](const QString& text) {
        List().FreeAll();
        List().AddText(text);
        Colour(List());
        MCAnnotation& item = *List().GetItem(0);
        item.m_ptOffset = {10, 10};
        item.m_rcText = {0, 0, 200, 40};
        return &item;
    };
    struct Renderer {
        const char* name;
        std::function<QImage(const QString&)> draw;  // the text's ink against the same picture without it
    };
    const Renderer renderers[] = {
        {"screen",
         [&](const QString& text) {
             List().FreeAll();
             const QImage without = h.Draw();
             textItem(text);
             const QImage with = h.Draw();
             return with.copy(DiffBox(without, with));
         }},
        {"rendered frame",
         [&](const QString& text) {
             List().FreeAll();
             const std::unique_ptr<QImage> without = h.doc->RenderFrame(0);
             textItem(text);
             const std::unique_ptr<QImage> with = h.doc->RenderFrame(0);
             return with && without ? with->copy(DiffBox(*without, *with)) : QImage();
         }},
        {"paraxial and panoramic pictures",
         [&](const QString& text) {
             const MCAnnotation* item = textItem(text);
             QImage black(300, 100, QImage::Format_RGB32), image = black;
             black.fill(Qt::black);
             image.fill(Qt::black);
             fw::DC dc(&image);
             DrawAnnotationText(dc, *item, 10, 10, 210, 50);
             return image.copy(DiffBox(black, image));
         }},
    };
    for (const Renderer& r : renderers) {
        SCOPED_TRACE(r.name);
        const QImage all = r.draw(typed), less = r.draw(shorter);
        ASSERT_FALSE(less.isNull() || less.width() == 0);
        // The ampersand's ink adds several columns.
        EXPECT_GE(all.width(), less.width() + 4);
    }
}

TEST(OverlayPlanes, TheToggleShowsAndHidesThemOnScreenAndInRenderedFrames)
{
    // A frame whose overlay plane sets its first two rows (the corner texts cover some of them).
    kt::ViewHarness h;
    std::vector<kt::DocSlice> slices = kt::ViewHarness::Stack(2, 64, 48);
    for (kt::DocSlice& s : slices) {
        s.overlayBits.assign(64 * 48 / 8, 0);
        std::fill(s.overlayBits.begin(), s.overlayBits.begin() + 2 * 64 / 8, 0xFF);
    }
    ASSERT_TRUE(h.Open(slices));
    auto magenta = [](const QImage& image) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += (image.pixel(x, y) | 0xFF000000) == 0xFFFF00FF;
        return n;
    };
    auto rendered = [&] {
        const std::unique_ptr<QImage> frame = h.doc->RenderFrame(0);
        return frame ? magenta(*frame) : -1;
    };
    // Both pictures made once with the overlays, then the toggle goes off and on.
    EXPECT_GT(magenta(h.Draw()), 0);
    EXPECT_GT(rendered(), 0);
    for (bool on : {false, true}) {
        SCOPED_TRACE(on);
        MCAppState::SetShowOverlays(on);
        EXPECT_EQ(magenta(h.Draw()) > 0, on);
        EXPECT_EQ(rendered() > 0, on);
    }
    MCAppState::SetShowOverlays(true);
}

// A distance measured with the mouse on three slices whose Pixel Spacing texts are given (none where
// empty): the axial pane as painted, and the frame as exported.
struct MeasuredPictures {
    QImage screen;
    QImage exported;
};

MeasuredPictures MeasureOn(const std::vector<std::optional<std::string>>& spacings)
{
    kt::ViewHarness h;
    std::vector<kt::DocSlice> slices = kt::ViewHarness::Stack(int(spacings.size()), 256, 192);
    for (size_t i = 0; i < slices.size(); ++i)
        slices[i].pixelSpacing = spacings[i];
    if (!h.Open(slices))
        return {};
    h.app.m_nCurrentTool = ToolMeasureDistance;
    h.app.m_nMeasFontHeight = 16;  // a label the exported frame draws at a readable size
    MCAppState::ResetActiveViewTool();
    const QPoint a = h.ClientPoint(PaneAxial, {20, 20}), b = h.ClientPoint(PaneAxial, {220, 160});
    h.Click(a);
    h.Move(b);
    h.Click(b);
    if (h.doc->GetActiveFrameRecord()->m_Annotations.GetCount() != 1)
        return {};
    const std::unique_ptr<QImage> exported = h.doc->RenderActiveFrame();
    return {h.Draw().copy(h.view->GetPane(ViewModeMain, PaneAxial)->m_rcPane.toQRect()),
            exported ? *exported : QImage()};
}

// A spacing every file gives as the same numbers is the series' spacing whatever its text; where the
// files disagree or give none (or only one of its two values), a length is in pixels and is not
// labelled in millimetres.
TEST(DistanceUnits, MillimetresOnlyWhereTheSeriesHasOneSpacing)
{
    const MeasuredPictures tidy = MeasureOn({"0.6\\0.6", "0.6\\0.6", "0.6\\0.6"});
    ASSERT_FALSE(tidy.screen.isNull());
    const MeasuredPictures respelt = MeasureOn({"0.6\\0.6", "0.600000\\0.600000", "0.600000\\0.600000"});
    EXPECT_TRUE(respelt.screen == tidy.screen);
    EXPECT_TRUE(respelt.exported == tidy.exported);

    // A spacing of 1 gives the pixel length in millimetres: the same number as where no spacing is
    // known, so the pictures differ in their unit only.
    const MeasuredPictures unit = MeasureOn({"1\\1", "1\\1", "1\\1"});
    ASSERT_FALSE(unit.screen.isNull());
    const MeasuredPictures localizer = MeasureOn({"1\\1", "1\\1", "0.3\\0.3"});
    const MeasuredPictures missing = MeasureOn({std::nullopt, std::nullopt, std::nullopt});
    const MeasuredPictures zero = MeasureOn({"0\\0", "0\\0", "0\\0"});
    // One value without the other is no spacing either: the length is not taken across at one
    // spacing and down at another.
    const MeasuredPictures noColumn = MeasureOn({"0.5\\0", "0.5\\0", "0.5\\0"});
    const MeasuredPictures noRow = MeasureOn({"0\\0.5", "0\\0.5", "0\\0.5"});
    for (const MeasuredPictures* p : {&localizer, &missing, &zero, &noColumn, &noRow}) {
        ASSERT_FALSE(p->screen.isNull());
        EXPECT_TRUE(p->screen == missing.screen);
        EXPECT_TRUE(p->exported == missing.exported);
        EXPECT_GT(kt::ViewHarness::DifferentPixels(p->screen, unit.screen), 0);
        EXPECT_GT(kt::ViewHarness::DifferentPixels(p->exported, unit.exported), 0);
    }
}

// One slice a file, 64 x 48 at 0.5 mm, numbered in this order, at these heights: as Slice Locations,
// or as Image Positions (Patient) on the stack's line where `positions` is set.
std::vector<kt::DocSlice> SlicesAt(const std::vector<double>& z, bool positions = false)
{
    std::vector<kt::DocSlice> slices(z.size());
    for (size_t i = 0; i < z.size(); ++i) {
        slices[i].instanceNumber = std::to_string(i + 1);
        const std::string at = fw::cfmt("%.6f", z[i]).toStdString();
        if (positions)
            slices[i].imagePosition = "0\\0\\" + at;
        else
            slices[i].sliceLocation = at;
    }
    return slices;
}

// Heights k x step for k from 0 below `count`, leaving out those from `gapFrom` below `gapTo`.
std::vector<double> Heights(int count, double step, int gapFrom = 0, int gapTo = 0)
{
    std::vector<double> z;
    for (int k = 0; k < count; ++k)
        if (k < gapFrom || k >= gapTo)
            z.push_back(k * step);
    return z;
}

QString UnevenWarning(const char* most, const char* others, const char* message = kUnevenSlicesMessage)
{
    return QString::fromLatin1(message).arg(QString::fromLatin1(most), QString::fromLatin1(others));
}

// Stacks of the phantom's kind, 3 mm apart, made untidy as series come: the spacing is the step
// between most neighbours, so the panoramic stands at true heights and the 3D volume has the depth
// of its frames; one warning at open names every other step and where it lies, numbered as the
// images are shown (rising locations are shown from the top down, so the numbers run backwards).
// Steps that only differ by the rounding of printed decimals are even. Where the places give no
// spacing a Slice Thickness above 0 stands in; without one a length on the panoramic is in pixels.
TEST(DistanceUnits, HeightsAcrossTheSlicesFollowTheStepsBetweenNeighbours)
{
    struct Row {
        const char* what;
        std::vector<kt::DocSlice> slices;
        double spacing;   // 0: none
        double near;      // how near the spacing must be
        QString warning;  // empty: none
        const char* unit;
        double thickness = 0;  // a Slice Thickness standing in for a spacing (0: none)
    };
    std::vector<double> twice = Heights(40, 3.0);
    twice.insert(twice.begin() + 21, twice[20]);
    std::vector<kt::DocSlice> equal = SlicesAt(std::vector<double>(40, 0.0));
    for (kt::DocSlice& s : equal)
        s.sliceThickness = "0";
    std::vector<kt::DocSlice> thick = equal;
    for (kt::DocSlice& s : thick)
        s.sliceThickness = "2.5";
    std::vector<kt::DocSlice> localizer = SlicesAt(Heights(40, 3.0), true);
    localizer.insert(localizer.begin(), kt::DocSlice{});
    localizer[0].instanceNumber = "0";
    localizer[0].imagePosition = "-100\\0\\50";
    // Two files stacked the wrong way round; steps of 1, 1, 2, 3 and 3 mm, of which no length is
    // most; a data set without an image amid the slices.
    std::vector<double> swapped = Heights(40, 3.0);
    std::swap(swapped[20], swapped[21]);
    std::vector<kt::DocSlice> imageless = SlicesAt(Heights(40, 3.0));
    imageless.insert(imageless.begin() + 3, kt::DocSlice{});
    imageless[3].rows = imageless[3].columns = 0;
    imageless[3].noPixels = true;
    imageless[3].sliceLocation = "100";
    for (size_t i = 0; i < imageless.size(); ++i)
        imageless[i].instanceNumber = std::to_string(i + 1);
    // Every Slice Location 0, the positions 3 mm apart.
    std::vector<kt::DocSlice> oneLocation = SlicesAt(Heights(40, 3.0), true);
    for (kt::DocSlice& s : oneLocation)
        s.sliceLocation = "0";
    // Every Slice Location 0, and every position one but a localizer's 100 mm off: the one step
    // that is not 0 is no spacing of the stack.
    std::vector<kt::DocSlice> oneLocationOnePosition = SlicesAt(std::vector<double>(40, 0.0), true);
    oneLocationOnePosition.insert(oneLocationOnePosition.begin(), kt::DocSlice{});
    oneLocationOnePosition[0].instanceNumber = "0";
    oneLocationOnePosition[0].imagePosition = "-100\\0\\0";
    for (kt::DocSlice& s : oneLocationOnePosition)
        s.sliceLocation = "0";
    std::vector<double> printed, jitter;
    for (int k = 0; k < 40; ++k) {
        printed.push_back(std::round(k * 29.5) / 100);
        jitter.push_back(k * 0.6 + (k % 2 ? 1e-6 : 0.0));
    }
    const Row rows[] = {
        {"even", SlicesAt(Heights(40, 3.0)), 3.0, 1e-9, {}, "mm"},
        {"one file sent twice", SlicesAt(twice), 3.0, 1e-9,
         UnevenWarning("3.00", "0.00 mm between images 20 and 21"), "mm"},
        {"ten files missing", SlicesAt(Heights(40, 3.0, 10, 20)), 3.0, 1e-9,
         UnevenWarning("3.00", "33.00 mm between images 20 and 21"), "mm"},
        {"one file missing", SlicesAt(Heights(40, 3.0, 20, 21)), 3.0, 1e-9,
         UnevenWarning("3.00", "6.00 mm between images 19 and 20"), "mm"},
        {"equal positions, Slice Thickness 0", equal, 0.0, 0.0, {}, "px"},
        {"equal positions, Slice Thickness 2.5", thick, 0.0, 0.0, {}, "mm", 2.5},
        {"a localizer before the axials", localizer, 3.0, 1e-9,
         UnevenWarning("3.00", "111.80 mm between images 1 and 2"), "mm"},
        {"two printed decimals", SlicesAt(printed), 0.295, 0.006, {}, "mm"},
        {"0.6 and 0.600001", SlicesAt(jitter, true), 0.6, 1e-5, {}, "mm"},
        {"two files out of order", SlicesAt(swapped), 3.0, 1e-9,
         UnevenWarning("3.00", "6.00 mm between images 18 and 19 and between 20 and 21; 3.00 mm backwards "
                               "between images 19 and 20"),
         "mm"},
        {"no length kept by most", SlicesAt({0, 1, 2, 4, 7, 10}), 2.0, 1e-9,
         UnevenWarning("2.00",
                       "3.00 mm between images 1 and 2 and between 2 and 3; 1.00 mm between images 4 and 5 "
                       "and between 5 and 6",
                       kUnevenSlicesNoMajorityMessage),
         "mm"},
        {"a data set without an image", imageless, 3.0, 1e-9, {}, "mm"},
        {"one Slice Location, positions apart", oneLocation, 3.0, 1e-9, {}, "mm"},
        {"one Slice Location, one position but a localizer's", oneLocationOnePosition, 0.0, 0.0, {}, "px"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        kt::ViewHarness h;
        ASSERT_TRUE(h.Open(row.slices));
        const int frames = h.doc->GetFrameCount();
        ASSERT_EQ(frames, std::count_if(row.slices.begin(), row.slices.end(),
                                        [](const kt::DocSlice& s) { return s.rows > 0; }));
        double spacing = 0;
        EXPECT_EQ(h.doc->m_Series.GetSliceSpacing(spacing), row.spacing > 0);
        EXPECT_NEAR(spacing, row.spacing, row.near);
        if (row.warning.isEmpty())
            EXPECT_TRUE(h.messages.empty()) << h.messages.front().toStdString();
        else
            EXPECT_EQ(h.messages.size() == 1 ? h.messages[0].toStdString() : std::string("(not one message)"),
                      row.warning.toStdString());

        // The panoramic along a row is the stack at true heights: a frame takes spacing / 0.5 rows.
        MCCurve curve;
        ASSERT_TRUE(curve.Start({2, 24}, {61, 24}));
        ASSERT_TRUE(h.doc->m_Series.m_Curves.AddCopy(&curve));
        h.view->RebuildCurveImages();
        ASSERT_TRUE(h.view->m_pPanoramicImage);
        // The true spacing, or the one found where the files give it only to their printed decimals.
        // A thickness stands in where the places give no spacing.
        const double truth = row.spacing == 0 ? row.thickness : row.near < 1e-3 ? row.spacing : spacing;
        const int height = int(h.view->m_pPanoramicImage->GetHeight());
        EXPECT_EQ(height, truth > 0 ? fw::rnd(frames * (truth / 0.5)) : frames);
        // The 3D volume: 32 mm across, (frames - 1) steps deep.
        if (truth > 0)
            EXPECT_NEAR(h.doc->GetExtentZ() / h.doc->GetExtentX(), (frames - 1) * truth / 32.0, 1e-5);
        else
            EXPECT_EQ(h.doc->GetExtentZ(), 1.0f);

        // A length measured down the panoramic with the mouse.
        h.app.m_nCurrentTool = ToolMeasureDistance;
        MCAppState::ResetActiveViewTool();
        const QPoint a = h.ClientPoint(PanePanoramic, {30, 2}),
                     b = h.ClientPoint(PanePanoramic, {30, height - 3});
        h.Click(a);
        h.Click(a);
        h.Move(b);
        h.Click(b);
        const MCAnnotationList& drawn = h.doc->m_Series.m_Curves.GetCurrent()->m_Annotations;
        ASSERT_EQ(drawn.GetCount(), 1);
        const MCAnnotation& length = *drawn.GetItems().front();
        const int rowsDown = std::abs(length.GetPoint(1).y - length.GetPoint(0).y);
        EXPECT_GT(rowsDown, height / 2);
        const double value = std::string(row.unit) == "mm" ? rowsDown * 0.5 : rowsDown;
        EXPECT_EQ(
            DistanceLabel(h.view->MeasureSpacing(PanePanoramic), length.GetPoint(0), length.GetPoint(1)),
            fw::cfmt(" %.2f", value) + QString::fromLatin1(row.unit) + QStringLiteral(" "));
        // The paraxial pane shows reslices too; the axial pane keeps the frames' millimetres.
        EXPECT_EQ(h.view->MeasureSpacing(PaneParaxial), h.view->MeasureSpacing(PanePanoramic));
        EXPECT_TRUE(h.view->MeasureSpacing(PaneAxial).known);
    }
}

TEST_F(Overlays, PanoramicAndParaxialListsHideWhileALineOrCurveIsDrawn)
{
    CKelvaneView* const v = h.view;
    auto curve = std::make_unique<MCCurve>();
    ASSERT_TRUE(curve->Start({10, 10}, {200, 10}));
    ASSERT_TRUE(curve->m_Paraxials.AddLine({50, 0}, {50, 40}));
    MCCurveArray& curves = h.doc->m_Series.m_Curves;
    ASSERT_TRUE(curves.AddCopy(curve.get()));
    MCCurve* current = curves.GetCurrent();
    current->m_Annotations.AddArrow({5, 5}, {40, 5});
    current->m_Paraxials.GetCurrent()->m_Annotations.AddArrow({5, 5}, {40, 5});
    List().AddArrow({5, 5}, {40, 5});
    auto arrows = [&](int pane) {
        return Changed(Drawn(h, [&](fw::DC& dc) { v->DrawArrows(dc, pane == 0 ? 0 : -1, pane); }));
    };
    for (int pane = 0; pane < 3; ++pane)
        EXPECT_GT(arrows(pane), 0) << pane;
    for (uint8_t* flag : {&h.view->m_bDrawPanoramic, &h.view->m_bDrawParaxial}) {
        *flag = 1;
        EXPECT_GT(arrows(0), 0);
        EXPECT_EQ(arrows(1), 0);
        EXPECT_EQ(arrows(2), 0);
        *flag = 0;
    }
}

TEST_F(Overlays, DistanceLabelSitsInTheGapOrBesideTheLine)
{
    CKelvaneView* const v = h.view;
    auto draw = [&](MCPoint a, MCPoint b) {
        List().FreeAll();
        List().AddDistance(a, b);
        Colour(List());
        return Drawn(h, [&](fw::DC& dc) { v->DrawDistances(dc, 0, 0); });
    };
    const QPoint a = Client(0, 20, 100);
    const int textHeight = 14;  // label size 14 at zoom 1
    // Long: the label lies in the gap, centred across the line, so nothing reaches below half a
    // text height (plus the squares).
    const QImage longOne = draw({20, 100}, {220, 100});
    EXPECT_LE(ChangedBox(longOne).bottom(), a.y() + textHeight / 2 + 3);
    // Short: the whole line, the label half a text height below it.
    const QImage shortOne = draw({20, 100}, {30, 100});
    EXPECT_GT(ChangedBox(shortOne).bottom(), a.y() + textHeight);
    EXPECT_EQ(Px(shortOne, Client(0, 25, 100)), kItemRgb);

    // Right to left reads the same label from its left end, at the same place up to the rounding of
    // half a text height (+0.5 truncated toward zero rounds -7 and 7 apart by one).
    const QImage backwards = draw({220, 100}, {20, 100});
    const QRect f = ChangedBox(longOne), b = ChangedBox(backwards);
    EXPECT_LE(std::abs(f.left() - b.left()), 1);
    EXPECT_LE(std::abs(f.right() - b.right()), 1);
    EXPECT_LE(std::abs(f.top() - b.top()), 1);
    EXPECT_LE(std::abs(f.bottom() - b.bottom()), 1);
    EXPECT_LE(b.bottom(), a.y() + textHeight / 2 + 3);

    // Zero length: no gap, the label centred on the point and below it.
    const QImage zero = draw({120, 100}, {120, 100});
    const QPoint p = Client(0, 120, 100);
    QImage below = zero.copy(0, p.y() + 4, zero.width(), zero.height() - p.y() - 4);
    const QRect label = ChangedBox(below);
    ASSERT_TRUE(label.isValid());
    EXPECT_LE(std::abs((label.left() + label.right()) / 2 - p.x()), 2);
}

TEST_F(Overlays, ArrowHeadScalesWithTheZoom)
{
    CKelvaneView* const v = h.view;
    List().AddArrow({40, 100}, {200, 100});
    Colour(List());
    for (const auto& [zoom, length] : {std::pair{1.0, 15}, std::pair{2.0, 29}}) {
        h.view->SetPaneZoom(ViewModeMain, 0, zoom, false);
        const QImage image = Drawn(h, [&](fw::DC& dc) { v->DrawArrows(dc, 0, 0); });
        const QPoint tip = Client(0, 40, 100);
        // The base corners lie w = L / 2 + 1 to either side, rounded half up: L + 2 apart... spanning
        // (L + 1) / 2 above and (L + 1) / 2 + 1 below the shaft, 17 for L = 15.
        const int up = (length + 1) / 2, down = (length + 1) / 2 + 1;
        const int x = tip.x() + length;
        EXPECT_EQ(Px(image, {x, tip.y() - up}), kItemRgb) << zoom;
        EXPECT_EQ(Px(image, {x, tip.y() + down}), kItemRgb) << zoom;
        EXPECT_EQ(Px(image, {x, tip.y() - up - 1}), kBack) << zoom;
        EXPECT_EQ(Px(image, {x, tip.y() + down + 1}), kBack) << zoom;
        EXPECT_EQ(Px(image, {x + 1, tip.y() - up}), kBack) << zoom;
    }
}

TEST_F(Overlays, SelectionSquaresOnlyUnderTheirTools)
{
    CKelvaneView* const v = h.view;
    List().AddDistance({20, 100}, {220, 100});
    List().AddArrow({20, 150}, {220, 150});
    Colour(List());
    List().GetItem(0)->m_bSelected = List().GetItem(1)->m_bSelected = 1;
    const QPoint dEnd = Client(0, 20, 100) + QPoint(-4, -4);
    const QPoint aEnd = Client(0, 20, 150) + QPoint(-4, -4);
    constexpr QRgb yellow = 0xFFFFFF00;
    const struct {
        int tool;
        bool distance, arrow;
    } cases[] = {{ToolMeasureDistance, true, false},
                 {ToolAnnotationArrow, false, true},
                 {ToolAnnotationText, false, false},
                 {ToolMoveAnnotation, false, false}};
    for (const auto& c : cases) {
        h.app.m_nCurrentTool = c.tool;
        const QImage image = Drawn(h, [&](fw::DC& dc) {
            v->DrawDistances(dc, 0, 0);
            v->DrawArrows(dc, 0, 0);
        });
        EXPECT_EQ(Px(image, dEnd) == yellow, c.distance) << c.tool;
        EXPECT_EQ(Px(image, aEnd) == yellow, c.arrow) << c.tool;
    }
}

TEST_F(Overlays, TextIsClippedToItsZoomedRectangle)
{
    CKelvaneView* const v = h.view;
    List().AddText(QStringLiteral("WWWWWWWWWWWW\nWWWWWWWWWWWW\nWWWWWWWWWW"));
    Colour(List());
    MCAnnotation* t = List().GetItem(0);
    t->m_ptOffset = {30, 30};
    t->m_rcText = {0, 0, 20, 10};
    h.view->SetPaneZoom(ViewModeMain, 0, 2.0, false);
    const QImage image = Drawn(h, [&](fw::DC& dc) { v->DrawTextAnnotations(dc, 0, 0); });
    const QPoint at = Client(0, 30, 30);
    const QRect box = ChangedBox(image);
    ASSERT_TRUE(box.isValid());
    EXPECT_GE(box.left(), at.x());
    EXPECT_GE(box.top(), at.y());
    EXPECT_LT(box.right(), at.x() + 40);
    EXPECT_LT(box.bottom(), at.y() + 20);
}

// ---- curves and lines ----

class CurveOverlays : public Overlays {
protected:
    void SetUp() override
    {
        Overlays::SetUp();
        auto curve = std::make_unique<MCCurve>();
        ASSERT_TRUE(curve->Start({20, 100}, {120, 100}));
        ASSERT_TRUE(curve->AddPoint({200, 100}));
        ASSERT_TRUE(curve->m_Paraxials.AddLine({60, 60}, {60, 140}));
        ASSERT_TRUE(h.doc->m_Series.m_Curves.AddCopy(curve.get()));
        h.app.m_nCurrentTool = ToolParaxialLine;
    }
    MCCurve* Curve() { return h.doc->m_Series.m_Curves.GetCurrent(); }
};

constexpr QRgb kMagentaRgb = 0xFFFF40FF;
constexpr QRgb kOrangeRgb = 0xFFFF8000;

TEST_F(CurveOverlays, CurvesToggleHidesCurvesAndParaxialsNotTheCrossing)
{
    CKelvaneView* const v = h.view;
    auto curves = [&] {
        return Changed(Drawn(h, [&](fw::DC& dc) {
            v->DrawPanoramicCurves(dc);
            v->DrawParaxialLines(dc);
        }));
    };
    const QImage crossing = Drawn(h, [&](fw::DC& dc) { v->DrawCurveCrossing(dc, 0); });
    const QPoint c = Client(0, 60, 100);
    EXPECT_EQ(Px(crossing, c), kMagentaRgb);
    EXPECT_EQ(Px(crossing, c + QPoint(-3, -3)), kOrangeRgb);
    EXPECT_GT(curves(), 0);
    h.app.m_bShowCurves = 0;
    EXPECT_EQ(curves(), 0);
    EXPECT_EQ(Drawn(h, [&](fw::DC& dc) { v->DrawCurveCrossing(dc, 0); }), crossing);
    // A paraxial that misses the curve gives no crossing.
    Curve()->m_Paraxials.GetCurrent()->SetPoints({60, 0}, {60, 40});
    EXPECT_EQ(Changed(Drawn(h, [&](fw::DC& dc) { v->DrawCurveCrossing(dc, 0); })), 0);
}

TEST_F(CurveOverlays, OrthoMprToolShowsOnlyTheCrossLinesInsideTheImage)
{
    CKelvaneView* const v = h.view;
    ASSERT_GE(h.doc->m_Series.m_CrossLines.GetCount(), 2);
    auto draw = [&](int pane) {
        return Drawn(h, [&](fw::DC& dc) {
            if (pane == 0) {
                v->DrawPanoramicCurves(dc);
                v->DrawParaxialLines(dc);
            }
            v->DrawOrthoMprLines(dc, pane);
        });
    };
    EXPECT_EQ(Changed(Drawn(h, [&](fw::DC& dc) { v->DrawOrthoMprLines(dc, 0); })), 0);
    h.app.m_nCurrentTool = ToolOrthoMpr;
    // The cursor near the image's corner: the pieces still stop at the drawn image.
    h.doc->m_Series.m_Cursor[0] = 2;
    h.doc->m_Series.m_Cursor[1] = 2;
    const QImage image = draw(0);
    EXPECT_GT(Changed(image), 0);
    const fw::Rect& d = h.view->GetPane(ViewModeMain, 0)->m_rcDest;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = Px(image, {x, y});
            if (p == kBack)
                continue;
            // Only the two cross-line colours, within the image (the end squares reach 2 outside).
            ASSERT_TRUE(p == 0xFF00D000 || p == 0xFF00D0D0) << std::hex << p;
            ASSERT_TRUE(x >= d.left - 2 && x <= d.right + 2 && y >= d.top - 2 && y <= d.bottom + 2)
                << x << "," << y;
        }
}

TEST_F(CurveOverlays, ResliceCrossLinesDuringADragLeaveThePaneAsItWas)
{
    CKelvaneView* const v = h.view;
    h.app.m_nCurrentTool = ToolOrthoMpr;
    const MCViewPane* pane = h.view->GetPane(ViewModeMain, PaneSagittal);
    ASSERT_NE(pane, nullptr);
    const MCViewPane before = *pane;
    for (uint8_t drag : {0, 1}) {
        h.view->m_bWindowLevel = drag;
        EXPECT_GT(Changed(Drawn(h, [&](fw::DC& dc) { v->DrawOrthoMprLines(dc, PaneSagittal); })), 0) << +drag;
        EXPECT_GT(Changed(Drawn(h, [&](fw::DC& dc) { v->DrawOrthoMprLines(dc, PaneCoronal); })), 0) << +drag;
        EXPECT_EQ(pane->m_rcDest, before.m_rcDest);
        EXPECT_EQ(pane->m_rcSource, before.m_rcSource);
        EXPECT_EQ(pane->m_dZoomX, before.m_dZoomX);
        EXPECT_EQ(pane->m_nImageWidth, before.m_nImageWidth);
    }
    h.view->m_bWindowLevel = 0;
}

TEST_F(CurveOverlays, CurrentCurveColoursAndEndSquares)
{
    CKelvaneView* const v = h.view;
    MCCurve* curve = Curve();
    curve->AppendSegment(MCLine::MakeCircle({200, 160}, 30, 255, 255));
    const QImage image = Drawn(h, [&](fw::DC& dc) { v->DrawPanoramicCurves(dc); });
    // The circle ends the curve: no square at its top point, and it is light yellow.
    const QPoint top = Client(0, 200, 130);
    EXPECT_EQ(Px(image, top + QPoint(-3, -3)), kBack);
    EXPECT_EQ(Px(image, top + QPoint(-4, -4)), kBack);
    EXPECT_EQ(Px(image, Client(0, 170, 160)), 0xFFFFFF40);
    // The first point of the current curve: magenta square of 3, yellow of 4.
    const QPoint start = Client(0, 20, 100);
    EXPECT_EQ(Px(image, start + QPoint(-3, -3)), kMagentaRgb);
    EXPECT_EQ(Px(image, start + QPoint(-4, -4)), 0xFFFFFF00);
    // The edited straight segment is cyan.
    h.view->m_pEditLine = curve->GetSegment(0);
    const QImage edited = Drawn(h, [&](fw::DC& dc) { v->DrawPanoramicCurves(dc); });
    EXPECT_EQ(Px(edited, Client(0, 70, 100)), 0xFF40FFFF);
    EXPECT_EQ(Px(edited, Client(0, 160, 100)), kMagentaRgb);
    h.view->m_pEditLine = nullptr;
}

TEST_F(CurveOverlays, ParaxialLinesAndTheInvertingLiveLine)
{
    CKelvaneView* const v = h.view;
    const QImage image = Drawn(h, [&](fw::DC& dc) { v->DrawParaxialLines(dc); });
    EXPECT_EQ(Px(image, Client(0, 60, 80)), 0xFFFFFF00);  // the current paraxial is yellow
    EXPECT_EQ(Px(image, Client(0, 60, 60) + QPoint(-3, -3)), 0xFFFF0000);
    EXPECT_EQ(Px(image, Client(0, 60, 140) + QPoint(-3, -3)), 0xFF0080FF);

    h.app.m_nCurrentTool = ToolAngularLiveParaxial;
    h.view->m_LiveLine.SetPoints({100, 40}, {100, 180});
    const QImage live = Drawn(h, [&](fw::DC& dc) { v->DrawParaxialLines(dc); });
    EXPECT_EQ(Px(live, Client(0, 100, 120)), (~kBack) | 0xFF000000);  // inverted, not white
    EXPECT_EQ(Px(live, Client(0, 100, 40) + QPoint(-3, -3)), 0xFFFFFFFF);
    // The other paraxials are not drawn under the live tools.
    EXPECT_EQ(Px(live, Client(0, 60, 80)), kBack);
}

// ---- rubber band ----

TEST(RubberBand, DashesPixelByPixel)
{
    kt::ViewHarness h(QSize(300, 200));
    CKelvaneView* const v = h.view;
    h.view->m_rcBand = fw::Rect(10, 20, 40, 50);
    constexpr QRgb white = 0xFFFFFFFF, black = 0xFF000000;
    auto band = [&](int phase) {
        h.view->m_nBandPhase = uint32_t(phase);
        return Drawn(h, [&](fw::DC& dc) { v->DrawRubberBand(dc); });
    };
    const QImage p0 = band(0);
    // Run 1 along the top edge and run 2 down the left edge share the corner and the pattern.
    EXPECT_EQ(Px(p0, {10, 20}), kBack);
    for (int d = 1; d <= 5; ++d) {
        EXPECT_EQ(Px(p0, {10 + d, 20}), white) << d;
        EXPECT_EQ(Px(p0, {10, 20 + d}), white) << d;
    }
    EXPECT_EQ(Px(p0, {16, 20}), kBack);
    for (int d = 7; d <= 11; ++d)
        EXPECT_EQ(Px(p0, {10 + d, 20}), black) << d;
    EXPECT_EQ(Px(p0, {22, 20}), kBack);
    // The right edge goes on from position 30, the bottom edge from 30.
    EXPECT_EQ(Px(p0, {39, 20}), kBack);  // d = 30: r = 5
    EXPECT_EQ(Px(p0, {39, 21}), black);  // d = 31: r = 6
    EXPECT_EQ(Px(p0, {10, 49}), kBack);  // the bottom edge starts at d = 30 too
    EXPECT_EQ(Px(p0, {11, 49}), black);
    EXPECT_EQ(Px(p0, {39, 49}), kBack);  // the bottom-right pixel is never drawn
    // Another phase moves the dashes one pixel per step away from the corner.
    const QImage p3 = band(3);
    EXPECT_EQ(Px(p3, {10 + 3, 20}), kBack);
    EXPECT_EQ(Px(p3, {10 + 4, 20}), white);
    EXPECT_EQ(Px(p3, {10 + 9, 20}), kBack);
    EXPECT_EQ(Px(p3, {10 + 10, 20}), black);
    EXPECT_EQ(Px(p3, {39, 49}), kBack);
}

TEST(RubberBand, TimerTickIsTheBackgroundPlusTheBand)
{
    kt::ViewHarness h(QSize(600, 500));
    CKelvaneView* const v = h.view;
    ASSERT_TRUE(h.OpenStack(1, 256, 256));
    h.view->SetViewMode(ViewModeSingleFrame);
    h.app.m_nCurrentTool = ToolZoom;
    h.app.m_nZoomTool = ZoomWindow;
    const QPoint from = h.ClientPoint(0, {50, 50}), to = h.ClientPoint(0, {150, 120});
    h.Press(from);
    h.Move(to);
    ASSERT_TRUE(h.view->HasOverlayDCs());
    EXPECT_TRUE(fw::timerActive(h.view, 1));
    h.view->onTimer(1);
    EXPECT_EQ(h.view->m_nBandPhase, 1u);
    QImage expected = h.view->GetOverlayBack()->copy();
    {
        fw::DC dc(&expected);
        v->DrawRubberBand(dc);
    }
    EXPECT_EQ(*h.view->GetOverlayWork(), expected);
    EXPECT_NE(*h.view->GetOverlayWork(), *h.view->GetOverlayBack());
    h.Release(to);
    EXPECT_FALSE(h.view->HasOverlayDCs());
    EXPECT_FALSE(fw::timerActive(h.view, 1));
    EXPECT_EQ(h.view->m_nBandPhase, 0u);
    // A tool change in the middle of a band frees its surfaces; the next tick stops the timer.
    h.Press(from);
    ASSERT_TRUE(fw::timerActive(h.view, 1));
    h.view->ResetToolState();
    h.view->onTimer(1);
    EXPECT_FALSE(fw::timerActive(h.view, 1));
    h.Release(from);
}

}  // namespace
