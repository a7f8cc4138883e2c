// The annotation list: one whole-list snapshot per change, selection, moving, deleting, sizes.

#include "volume/annotation_list.h"

#include "options_scope.h"

#include <gtest/gtest.h>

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

}  // namespace
