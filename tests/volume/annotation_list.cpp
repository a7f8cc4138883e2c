// The annotation list: one whole-list snapshot per change, selection, moving, deleting, sizes.

#include "volume/annotation_list.h"

#include "options_scope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

class AnnotationList : public ::testing::Test {
protected:
    void SetUp() override { list.SetImageSize(400, 300); }
    std::vector<int> selectedIds() const
    {
        std::vector<int> ids;
        for (const auto& item : list.GetItems()) {
            if (item->m_bSelected)
                ids.push_back(item->m_nId);
        }
        return ids;
    }
    OptionsScope options;
    MCAnnotationList list;
};

TEST_F(AnnotationList, EveryChangeIsANewWholeSnapshot)
{
    EXPECT_EQ(list.GetCurrentSnapshot(), -1);
    MCAnnotation* first = list.AddArrow({10, 10}, {50, 10});
    const int firstId = first->m_nId;
    list.AddArrow({10, 20}, {50, 20});
    list.AddArrow({10, 30}, {50, 30});
    ASSERT_EQ(list.GetSnapshotCount(), 3);
    EXPECT_EQ(list.GetCurrentSnapshot(), 2);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(list.GetSnapshot(i).size(), size_t(i + 1));
    // The first snapshot still holds its own unchanged item; the later ones hold copies with its id.
    EXPECT_EQ(list.GetSnapshot(0)[0].get(), first);
    EXPECT_EQ(first->GetPoint(1), MCPoint(50, 10));
    EXPECT_NE(list.GetItem(0), first);
    EXPECT_EQ(list.GetItem(0)->m_nId, firstId);
    EXPECT_EQ(list.GetCount(), 3);
}

TEST_F(AnnotationList, MoveSelectedSetsTheOffset)
{
    MCAnnotation prepared(MCAnnotation::Arrow);
    prepared.SetPoint(0, {10, 10});
    prepared.SetPoint(1, {50, 50});
    list.AddArrowItem(prepared);
    list.AddArrow({100, 10}, {150, 10});  // not selected
    list.MoveSelected(5, 5);
    list.MoveSelected(5, 5);
    EXPECT_EQ(list.GetItem(0)->m_ptOffset, MCPoint(5, 5));
    EXPECT_EQ(list.GetItem(1)->m_ptOffset, MCPoint(0, 0));
    EXPECT_EQ(list.GetSnapshotCount(), 4);
}

TEST_F(AnnotationList, DeleteById)
{
    MCAnnotation* only = list.AddText(QStringLiteral("x"));
    list.DeleteById(only->m_nId);
    EXPECT_EQ(list.GetSnapshotCount(), 2);
    EXPECT_EQ(list.GetCount(), 0);  // an empty snapshot, not no snapshot
    EXPECT_EQ(list.GetCurrentSnapshot(), 1);
    EXPECT_TRUE(list.GetSnapshot(1).empty());

    const int a = list.AddArrow({1, 1}, {9, 9})->m_nId;
    const int b = list.AddArrow({1, 5}, {9, 5})->m_nId;
    list.DeleteById(-12345);  // no such id: still a snapshot, and the last item is selected
    EXPECT_EQ(list.GetSnapshotCount(), 5);
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(selectedIds(), std::vector<int>{b});
    list.DeleteById(b);
    EXPECT_EQ(selectedIds(), std::vector<int>{a});
}

TEST_F(AnnotationList, SetImageSize)
{
    list.AddArrow({1, 1}, {9, 9});
    list.AddText(QStringLiteral("t"));
    list.SetImageSize(800, 600);  // larger: history kept, sizes follow
    EXPECT_EQ(list.GetSnapshotCount(), 2);
    for (const auto& item : list.GetItems())
        EXPECT_EQ(MCPoint(item->m_nImageWidth, item->m_nImageHeight), MCPoint(800, 600));
    list.SetImageSize(799, 600);  // smaller width: everything dropped
    EXPECT_EQ(list.GetSnapshotCount(), 0);
    EXPECT_EQ(list.GetCurrentSnapshot(), -1);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetImageWidth(), 799u);

    // An item without a label size gets one by the width rule.
    list.m_nDefaultLabelSize = 0;
    MCAnnotation* arrow = list.AddArrow({1, 1}, {9, 9});
    EXPECT_EQ(arrow->m_nLabelSize, 20);  // 799 / 40 = 19.98 lies in (18, 20)
    list.GetItem(0)->m_nLabelSize = 0;
    list.SetImageSize(1000, 700);
    EXPECT_EQ(list.GetItem(0)->m_nLabelSize, 26);  // 25 lies in (24, 26)
}

TEST_F(AnnotationList, NewItemsTakeTheDefaultLabelSizeOrTheWidthRule)
{
    EXPECT_EQ(list.AddText(QStringLiteral("a"))->m_nLabelSize, 14);
    list.m_nDefaultLabelSize = 0;
    EXPECT_EQ(list.AddDistance({0, 0}, {3, 4})->m_nLabelSize, 10);  // 400 / 40 = 10
    options->m_nFontSizeType = 0;
    options->m_AnnoFont.lfHeight = 17;
    EXPECT_EQ(list.AddAngle({5, 5}, {50, 5}, {5, 50})->m_nLabelSize, 17);
}

TEST_F(AnnotationList, AddCopyIsTheOnlySelectedItem)
{
    MCAnnotation prepared(MCAnnotation::Text);
    prepared.SetText(QStringLiteral("selected"));
    list.AddTextItem(prepared);
    ASSERT_EQ(selectedIds(), std::vector<int>{prepared.m_nId});
    MCAnnotation other(MCAnnotation::Arrow);
    MCAnnotation* copy = list.AddCopy(&other);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_nId, other.m_nId);
    EXPECT_EQ(selectedIds(), std::vector<int>{other.m_nId});
    EXPECT_EQ(list.AddCopy(nullptr), nullptr);
    EXPECT_EQ(list.GetSnapshotCount(), 2);
}

TEST_F(AnnotationList, DistanceLabelIsTheRoundedLength)
{
    struct Case {
        MCPoint p0, p1;
        const char* text;
    };
    const Case cases[] = {
        {{0, 0}, {3, 4}, "5.00"},
        {{10, 10}, {110, 10}, "100.00"},
        {{0, 0}, {1, 1}, "1.00"},  // 1.414 in whole pixels
        {{0, 0}, {0, 0}, "0.00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(list.AddDistance(c.p0, c.p1)->m_strText, QString::fromLatin1(c.text));
}

TEST_F(AnnotationList, HitTestsOverTheList)
{
    EXPECT_EQ(list.ItemTypeAt({200, 200}), 0);
    EXPECT_EQ(list.ItemAt({200, 200}), nullptr);
    list.AddArrow({100, 100}, {300, 100});
    list.AddDistance({100, 200}, {300, 200});
    EXPECT_EQ(list.ItemTypeAt({101, 99}), 2);
    EXPECT_EQ(list.ItemTypeAt({200, 105}), 2);  // along the arrow's band
    EXPECT_EQ(list.ItemTypeAt({200, 203}), 3);
    EXPECT_EQ(list.ItemTypeAt({200, 150}), 0);
}

TEST_F(AnnotationList, PreparedItemsKeepTheirIdAndBecomeTheOnlySelection)
{
    MCAnnotation d(MCAnnotation::Distance);
    d.SetPoint(0, {20, 20});
    d.SetPoint(1, {120, 20});
    d.SetText(QStringLiteral("100.00"));
    list.AddArrow({1, 1}, {9, 9});
    list.GetItem(0)->m_bSelected = 1;
    MCAnnotation* item = list.AddDistanceItem(d);
    EXPECT_EQ(item->m_nId, d.m_nId);
    EXPECT_EQ(selectedIds(), std::vector<int>{d.m_nId});
    EXPECT_TRUE(item->HitTest({70, 24}));  // band from the label

    MCAnnotation a(MCAnnotation::Angle);
    a.SetPoint(0, {200, 200});
    a.SetPoint(1, {250, 200});
    a.SetPoint(2, {250, 150});
    MCAnnotation* angle = list.AddAngleItem(a);
    EXPECT_EQ(angle->m_nId, a.m_nId);
    EXPECT_EQ(angle->m_strText, QStringLiteral("45.00\u00B0"));
    const QSize e = angle->GetTextExtent();
    EXPECT_EQ(angle->m_rcText, (MCRect{0, 0, e.width(), e.height()}));
    EXPECT_EQ(selectedIds(), std::vector<int>{a.m_nId});
}

TEST_F(AnnotationList, UpdateSelectedAndColourChangeTheSelectedCopies)
{
    MCAnnotation prepared(MCAnnotation::Distance);
    prepared.SetPoint(0, {10, 50});
    prepared.SetPoint(1, {110, 50});
    list.AddDistanceItem(prepared);
    list.AddArrow({10, 100}, {50, 100});
    MCAnnotation edited(list.GetItem(0));  // the tools edit a copy of the selected item
    edited.m_strText = QStringLiteral("edited");
    list.UpdateSelected(edited, 40, 20);
    const MCAnnotation* d = list.GetItem(0);
    EXPECT_EQ(d->m_strText, QStringLiteral("edited"));
    EXPECT_EQ(d->m_nId, prepared.m_nId);
    EXPECT_EQ(d->m_rcText, (MCRect{0, 0, 40, 20}));
    EXPECT_EQ(d->m_HitBand[0], MCPoint(10, 38));  // 20 x 1.2 = 24 wide
    EXPECT_FALSE(list.GetItem(1)->m_strText.has_value());

    list.SetSelectedColor({1, 2, 3, 0});
    EXPECT_EQ(list.GetItem(0)->m_Color, (MCColorBytes{1, 2, 3, 0}));
    EXPECT_NE(list.GetItem(1)->m_Color, (MCColorBytes{1, 2, 3, 0}));
    EXPECT_EQ(list.GetSnapshotCount(), 4);
}

TEST_F(AnnotationList, FreeAllEmptiesTheList)
{
    list.AddArrow({1, 1}, {9, 9});
    list.FreeItems();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetSnapshotCount(), 1);
    list.FreeAll();
    EXPECT_EQ(list.GetSnapshotCount(), 0);
    EXPECT_EQ(list.GetCurrentSnapshot(), -1);
}

// The stack under the list's reslice reversed: every item of every snapshot follows what it marks.
// A picture of 300 rows over 100 frames shows frame y / 3 at row y, so what row y showed comes to
// row 297 - y; the rows below the last frame's sample come to row 0. Turning twice gives the items
// back as they were.
TEST_F(AnnotationList, MirrorRowsTurnsEveryItemWithThePicture)
{
    auto Plus = [](MCPoint p, MCPoint offset) { return MCPoint(p.x + offset.x, p.y + offset.y); };
    list.AddArrow({100, 40}, {160, 80});
    list.GetItem(0)->Offset(4, 10);
    list.AddDistance({50, 100}, {90, 130});
    list.GetItem(1)->Offset(0, -5);
    MCAnnotation* text = list.AddText(QStringLiteral("17"));
    text->m_rcText = {0, 0, 30, 12};
    text->m_ptOffset = {200, 20};
    list.AddAngle({300, 200}, {350, 200}, {300, 150});
    list.GetItem(3)->m_ptOffset = {310, 170};
    list.GetItem(3)->m_rcText = {0, 0, 40, 14};
    list.AddArrow({20, 299}, {20, 250});
    const int snapshots = list.GetSnapshotCount();
    const double slant = list.GetItem(1)->m_pFont->angle;
    const QString angle = *list.GetItem(3)->m_strText;

    list.MirrorRows(100, false);
    EXPECT_EQ(list.GetSnapshotCount(), snapshots);
    // Arrow and distance: the points with their move offset land on the mirrored rows.
    const MCAnnotation& arrow = *list.GetItem(0);
    EXPECT_EQ(Plus(arrow.GetPoint(0), arrow.m_ptOffset), MCPoint(104, 297 - 50));
    EXPECT_EQ(Plus(arrow.GetPoint(1), arrow.m_ptOffset), MCPoint(164, 297 - 90));
    EXPECT_EQ(list.ItemAt({134, 297 - 70}), &arrow);  // along its band
    const MCAnnotation& distance = *list.GetItem(1);
    EXPECT_EQ(Plus(distance.GetPoint(0), distance.m_ptOffset), MCPoint(50, 297 - 95));
    EXPECT_EQ(Plus(distance.GetPoint(1), distance.m_ptOffset), MCPoint(90, 297 - 125));
    EXPECT_EQ(PointDistance(distance.GetPoint(0), distance.GetPoint(1)), 50.0);
    EXPECT_EQ(distance.m_pFont->angle, -slant);
    EXPECT_EQ(list.ItemAt({91, 297 - 125}), &distance);  // at its end
    // Labels cover the mirrored rows and read upright.
    EXPECT_EQ(list.GetItem(2)->m_ptOffset, MCPoint(200, 297 - 32));
    EXPECT_EQ(list.ItemAt({210, 297 - 21}), list.GetItem(2));
    const MCAnnotation& turnedAngle = *list.GetItem(3);
    EXPECT_EQ(turnedAngle.GetPoint(2), MCPoint(300, 297 - 150));
    EXPECT_EQ(*turnedAngle.m_strText, angle);
    EXPECT_EQ(turnedAngle.m_ptOffset, MCPoint(310, 297 - 184));
    // Down to the last row, below the last frame's sample (row 297): moved whole onto the frames.
    const MCAnnotation& low = *list.GetItem(4);
    EXPECT_EQ(Plus(low.GetPoint(0), low.m_ptOffset), MCPoint(20, 0));
    EXPECT_EQ(Plus(low.GetPoint(1), low.m_ptOffset), MCPoint(20, 49));
    // The history turned too: the first snapshot's arrow lies where the current one does.
    EXPECT_EQ(list.GetSnapshot(0)[0]->GetPoint(0), MCPoint(100, 297 - 40));

    list.MirrorRows(100, false);
    const MCAnnotation& back = *list.GetItem(1);
    EXPECT_EQ(back.GetPoint(0), MCPoint(50, 100));
    EXPECT_EQ(back.m_ptOffset, MCPoint(0, -5));
    EXPECT_EQ(back.m_pFont->angle, slant);
    EXPECT_EQ(list.GetItem(2)->m_ptOffset, MCPoint(200, 20));
    EXPECT_EQ(list.GetItem(3)->m_ptOffset, MCPoint(310, 170));
    EXPECT_EQ(list.ItemAt({130, 60}), list.GetItem(0));

    // An angle at the picture's edge, one arm to the right and one away from the edge, its value
    // beside the vertex reaching past the picture as it was drawn. Its points take their exact
    // mirror where they lay over the frames (rows 0..297, upside down 2..299), else they move by the
    // fewest rows onto them; the value is brought inside the picture on its own, in its columns.
    struct EdgeAngle {
        const char* what;
        bool upsideDown;
        int vertexRow, armRow, boxTop;  // as drawn; the value box is 15 rows high
        int turnedVertexRow, turnedArmRow, turnedBoxTop;
    };
    const EdgeAngle edgeAngles[] = {
        {"6 rows above the last row", false, 293, 253, 296, 4, 44, 0},
        {"on the last row", false, 299, 259, 302, 0, 40, 0},
        {"upside down, 6 rows below the first row", true, 6, 46, -11, 295, 255, 285},
        {"upside down, on the first row", true, 0, 40, -17, 299, 259, 285},
    };
    for (const EdgeAngle& e : edgeAngles) {
        SCOPED_TRACE(e.what);
        MCAnnotationList angles;
        angles.SetImageSize(400, 300);
        angles.AddAngle({100, e.vertexRow}, {140, e.vertexRow}, {100, e.armRow});
        MCAnnotation& drawn = *angles.GetItem(0);
        drawn.m_rcText = {0, 0, 40, 14};
        drawn.m_ptOffset = {57, e.boxTop};
        const QString value = *drawn.m_strText;

        angles.MirrorRows(100, e.upsideDown);
        const MCAnnotation& turned = *angles.GetItem(0);
        EXPECT_EQ(turned.GetPoint(0), MCPoint(100, e.turnedVertexRow));
        EXPECT_EQ(turned.GetPoint(1), MCPoint(140, e.turnedVertexRow));
        EXPECT_EQ(turned.GetPoint(2), MCPoint(100, e.turnedArmRow));
        EXPECT_EQ(*turned.m_strText, value);
        EXPECT_EQ(turned.m_ptOffset, MCPoint(57, e.turnedBoxTop));
        EXPECT_EQ(angles.ItemAt({100, e.turnedVertexRow}), &turned);

        // Now over the frames, the points come back to the mirror of where the turn left them: where
        // they were drawn when they lay over the frames then.
        angles.MirrorRows(100, e.upsideDown);
        const int mirror = e.upsideDown ? 301 : 297;
        const MCAnnotation& back = *angles.GetItem(0);
        EXPECT_EQ(back.GetPoint(0), MCPoint(100, mirror - e.turnedVertexRow));
        EXPECT_EQ(back.GetPoint(2), MCPoint(100, mirror - e.turnedArmRow));
        EXPECT_GE(back.m_ptOffset.y, 0);
        EXPECT_LE(back.m_ptOffset.y + 14, 299);
    }
}

// The rows an item moves whole by: its points where they are drawn, or a text's box (an angle's
// value only sits beside its vertex).
std::pair<int, int> CoveredRows(const MCAnnotation& item)
{
    std::vector<int> rows;
    const bool twoPoint = item.m_nType == MCAnnotation::Arrow || item.m_nType == MCAnnotation::Distance;
    for (int i = 0; i < item.GetPointCount(); ++i)
        rows.push_back(item.GetPoint(i).y + (twoPoint ? item.m_ptOffset.y : 0));
    if (item.m_nType == MCAnnotation::Text) {
        rows.push_back(item.m_rcText.top + item.m_ptOffset.y);
        rows.push_back(item.m_rcText.bottom + item.m_ptOffset.y);
    }
    return {*std::min_element(rows.begin(), rows.end()), *std::max_element(rows.begin(), rows.end())};
}

// Where an item's points are drawn, and its label box (a text's, an angle's) as left, top and
// bottom, to compare whole items.
std::vector<MCPoint> DrawnPlaces(const MCAnnotation& item)
{
    const bool twoPoint = item.m_nType == MCAnnotation::Arrow || item.m_nType == MCAnnotation::Distance;
    std::vector<MCPoint> places;
    for (int i = 0; i < item.GetPointCount(); ++i) {
        const MCPoint p = item.GetPoint(i);
        places.push_back(twoPoint ? MCPoint(p.x + item.m_ptOffset.x, p.y + item.m_ptOffset.y) : p);
    }
    return places;
}
std::vector<int> LabelBox(const MCAnnotation& item)
{
    if (item.m_nType != MCAnnotation::Text && item.m_nType != MCAnnotation::Angle)
        return {};
    return {item.m_rcText.left + item.m_ptOffset.x, item.m_rcText.top + item.m_ptOffset.y,
            item.m_rcText.bottom + item.m_ptOffset.y};
}

// Reversing the stack under a picture whose slices lie farther apart than its pixels (20 frames
// stretched to 60 rows: the last frame's sample is row 57, rows 58 and 59 have no mirror), drawn
// upside down or not. Every mark keeps its shape and lies inside the picture, label boxes included;
// one over the frames' rows lands on their mirror and comes back exactly with a second turn; one
// that reached into the rows without a mirror is moved whole by the fewest rows, never squeezed.
TEST(AnnotationMirror, EveryMarkKeepsItsShapeInsideThePicture)
{
    OptionsScope options;
    constexpr int kFrames = 20, kHeight = 60, kLast = 57;
    struct Mark {
        const char* what;
        int type;
        std::vector<MCPoint> points;
        MCPoint offset;  // the move offset (an angle's label box lies at it)
        MCRect box;      // a text's or an angle's label box
    };
    const std::vector<Mark> marks = {
        {"distance", MCAnnotation::Distance, {{10, 10}, {30, 29}}, {0, 0}, {}},
        {"distance moved after it was drawn", MCAnnotation::Distance, {{10, 40}, {30, 59}}, {0, -30}, {}},
        {"distance to the last row", MCAnnotation::Distance, {{5, 2}, {40, 59}}, {0, 0}, {}},
        {"slanted distance in the last rows", MCAnnotation::Distance, {{5, 58}, {40, 59}}, {0, 0}, {}},
        {"distance on the first row", MCAnnotation::Distance, {{5, 0}, {40, 20}}, {0, 0}, {}},
        {"arrow", MCAnnotation::Arrow, {{50, 30}, {70, 44}}, {3, 2}, {}},
        {"text at the bottom", MCAnnotation::Text, {}, {20, 46}, {0, 0, 30, 12}},
        {"text at the top", MCAnnotation::Text, {}, {20, 0}, {0, 0, 30, 12}},
        {"angle over the last rows",
         MCAnnotation::Angle,
         {{30, 50}, {60, 50}, {30, 20}},
         {36, 47},
         {0, 0, 40, 12}},
        {"angle with its value over the frames",
         MCAnnotation::Angle,
         {{30, 40}, {60, 40}, {30, 10}},
         {36, 43},
         {0, 0, 40, 12}},
    };
    for (const bool upsideDown : {false, true}) {
        // Upside down, reslice row y is drawn at 59 - y: the frames' rows are 2..59.
        const int lo = upsideDown ? kHeight - 1 - kLast : 0, hi = upsideDown ? kHeight - 1 : kLast;
        for (const Mark& m : marks) {
            SCOPED_TRACE(std::string(m.what) + (upsideDown ? ", upside down" : ""));
            MCAnnotationList list;
            list.SetImageSize(80, kHeight);
            MCAnnotation* item = nullptr;
            switch (m.type) {
            case MCAnnotation::Distance: item = list.AddDistance(m.points[0], m.points[1]); break;
            case MCAnnotation::Arrow: item = list.AddArrow(m.points[0], m.points[1]); break;
            case MCAnnotation::Angle: item = list.AddAngle(m.points[0], m.points[1], m.points[2]); break;
            default: item = list.AddText(QStringLiteral("17")); break;
            }
            ASSERT_NE(item, nullptr);
            item->m_ptOffset = m.offset;
            if (m.type == MCAnnotation::Text || m.type == MCAnnotation::Angle)
                item->m_rcText = m.box;
            const std::vector<MCPoint> drawn = DrawnPlaces(*item);
            const std::vector<int> box = LabelBox(*item);
            const auto [top, bottom] = CoveredRows(*item);
            const QString text = item->m_strText.value_or(QString());
            const double slant = item->m_pFont ? item->m_pFont->angle : 0.0;

            list.MirrorRows(kFrames, upsideDown);
            const MCAnnotation& turned = *list.GetItem(0);
            const std::vector<MCPoint> now = DrawnPlaces(turned);
            ASSERT_EQ(now.size(), drawn.size());
            const std::vector<int> newBox = LabelBox(turned);
            // A reflection moved whole: the same columns, every row difference turned over, the
            // label box over the mirrored rows.
            const int shift =
                drawn.empty() ? newBox[1] - (lo + hi - box[2]) : now[0].y - (lo + hi - drawn[0].y);
            for (size_t i = 0; i < drawn.size(); ++i)
                EXPECT_EQ(now[i], MCPoint(drawn[i].x, lo + hi - drawn[i].y + shift)) << i;
            if (!box.empty()) {
                std::vector<int> expected{box[0], lo + hi - box[2] + shift, lo + hi - box[1] + shift};
                if (m.type == MCAnnotation::Angle) {
                    // Then an angle's value alone is brought inside the picture by the fewest rows.
                    const int into = std::max(-expected[1], std::min(0, kHeight - 1 - expected[2]));
                    expected[1] += into;
                    expected[2] += into;
                }
                EXPECT_EQ(newBox, expected);
                EXPECT_GE(newBox[1], 0);
                EXPECT_LE(newBox[2], kHeight - 1);
            }
            EXPECT_EQ(turned.m_strText.value_or(QString()), text);
            if (turned.m_pFont && m.type == MCAnnotation::Distance) {
                EXPECT_EQ(turned.m_pFont->angle, -slant);
            }
            const auto [newTop, newBottom] = CoveredRows(turned);
            EXPECT_GE(newTop, 0);
            EXPECT_LE(newBottom, kHeight - 1);
            EXPECT_EQ(newBottom - newTop, bottom - top);
            const bool overFrames = top >= lo && bottom <= hi;
            if (overFrames) {
                EXPECT_EQ(shift, 0);
            } else {
                // Onto the frames' rows by the fewest rows.
                EXPECT_EQ(upsideDown ? newBottom : newTop, upsideDown ? hi : lo);
            }
            EXPECT_EQ(list.ItemAt(now.empty() ? MCPoint(newBox[0], newBox[1]) : now[0]), &turned);

            list.MirrorRows(kFrames, upsideDown);
            const bool boxOverFrames = box.empty() || (box[1] >= lo && box[2] <= hi);
            if (overFrames) {
                EXPECT_EQ(DrawnPlaces(*list.GetItem(0)), drawn);
                if (boxOverFrames) {
                    EXPECT_EQ(LabelBox(*list.GetItem(0)), box);
                    EXPECT_EQ(list.GetItem(0)->m_ptOffset, m.offset);
                }
            } else {
                // Over the frames now, it stays whole there.
                const auto [againTop, againBottom] = CoveredRows(*list.GetItem(0));
                EXPECT_EQ(againBottom - againTop, bottom - top);
                EXPECT_GE(againTop, lo);
                EXPECT_LE(againBottom, hi);
            }
        }
    }
    // The moved distance of the report: its ends land on the mirrors of where it was drawn.
    MCAnnotationList list;
    list.SetImageSize(80, kHeight);
    MCAnnotation* moved = list.AddDistance({10, 40}, {30, 59});
    moved->m_ptOffset = {0, -30};
    list.MirrorRows(kFrames, false);
    const std::vector<MCPoint> ends = DrawnPlaces(*list.GetItem(0));
    EXPECT_EQ(ends, (std::vector<MCPoint>{{10, 47}, {30, 28}}));
}

}  // namespace
