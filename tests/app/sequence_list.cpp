/*
 * Checks the list dialog for one sequence's items, using a fixture file whose (0040,0275) sequence
 * holds four items. Picking an item in the combo box refills the list with that item's elements as
 * rows keyed "gggg,eeee". Each test loads the fixture, points m_pSequenceTag at the sequence and
 * only then calls initialize. The tests then pick items and read rows, colours, pixels and
 * character sets. ht::Answers collects the dialog ids and message texts the dialogs raise, and its
 * onDialog callback lets a test inspect a nested dialog and answer it.
 */
#include "app/header_tools/element_list_dialog.h"
#include "app/header_tools/element_rows.h"
#include "app/header_tools/sequence_list_dialog.h"
#include "header_test_support.h"

#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// scripts/fixtures/50_header_tools: (0040,0275) with four items.
struct Fixture {
    // Owns the loaded fixture; the tag pointer below points into it, so the file must outlive
    // every use of that pointer.
    CDicomFile file;
    // Stays null if the lookup fails; each test that reads it asserts it is non-null first.
    const CDicomTag* sequence = nullptr;
    // Uses EXPECT rather than ASSERT because gtest's fatal assertions need a void function, and a
    // constructor doesn't qualify; the tests assert on sequence afterwards instead.
    Fixture()
    {
        const QString path = QStringLiteral(KELVANE_FIXTURE_DIR "/header_tools/sequence.dcm");
        EXPECT_TRUE(file.Load(path, false)) << path.toStdString();
        sequence = file.FindTag(0x0040, 0x0275);
        EXPECT_NE(sequence, nullptr);
    }
};

// Sets the combo index and then runs the item-change handler itself, so the list is rebuilt for
// that index before the caller reads it.
void ChooseItem(MCDlgSQListTag& dlg, int index)
{
    dlg.Items()->setCurrentIndex(index);
    dlg.OnItemChange();
}

TEST(SequenceList, ItemsAndTheirRows)
{
    ht::Answers answers;
    Fixture f;
    ASSERT_NE(f.sequence, nullptr);
    MCDlgSQListTag dlg(f.file, QString());
    // Set before initialize, which reads the sequence to fill the item combo and the first item's
    // rows.
    dlg.m_pSequenceTag = f.sequence;
    dlg.initialize();
    EXPECT_EQ(dlg.windowTitle(), "SQ Tag List");
    ASSERT_EQ(dlg.Items()->count(), 4);
    // Item labels count from one: combo index 0 shows "1" and index 2 shows "3".
    EXPECT_EQ(dlg.Items()->itemText(0), "1");
    EXPECT_EQ(dlg.Items()->itemText(2), "3");
    // After initialize, item 0 is already shown without any call to ChooseItem.
    EXPECT_EQ(ht::Keys(dlg.List()), QStringList({"0040,0000", "0040,0009"}));
    ChooseItem(dlg, 1);
    EXPECT_EQ(ht::Keys(dlg.List()), QStringList({"0008,0000", "0008,0005", "0009,0000", "0009,0010",
                                                 "0009,1001", "0040,0000", "0040,0007"}));
    // Filters persist across items.
    dlg.CheckDlgButton(MCDlgSQListTag::IDC_HIDE_PRIVATE, 1);
    // Checking the box alone doesn't refilter; clickButton runs its handler. The rows of odd group
    // 0009 (private in DICOM) then go, leaving four of the seven rows.
    dlg.clickButton(MCDlgSQListTag::IDC_HIDE_PRIVATE);
    EXPECT_EQ(ht::Keys(dlg.List()), QStringList({"0008,0000", "0008,0005", "0040,0000", "0040,0007"}));
    // An item without elements: one blank row, which opens nothing.
    ChooseItem(dlg, 3);
    ASSERT_EQ(dlg.List()->topLevelItemCount(), 1);
    // All six columns of the placeholder row are blank.
    for (int c = 0; c < 6; ++c)
        EXPECT_TRUE(dlg.List()->topLevelItem(0)->text(c).isEmpty());
    ht::Select(dlg.List(), dlg.List()->topLevelItem(0));
    // Double-clicking the blank row must raise neither a dialog nor a message.
    dlg.OnDblClkList();
    EXPECT_TRUE(answers.dialogs.empty());
    EXPECT_TRUE(answers.messages.empty());
}

// Both report lists draw their grid: a line at each cell's right edge and under each row.
TEST(SequenceList, ElementAndSequenceListsShowGridLines)
{
    ht::Answers answers;
    Fixture f;
    ASSERT_NE(f.sequence, nullptr);
    MCDlgListTags elements(&f.file, QString());
    MCDlgSQListTag sequence(f.file, QString());
    sequence.m_pSequenceTag = f.sequence;
    // Both dialogs run through the same checks through their common fw::Dialog base.
    for (fw::Dialog* dlg : std::vector<fw::Dialog*>{&elements, &sequence}) {
        dlg->initialize();
        dlg->show();
        // Control id 1007 is the report list in both dialogs.
        auto* list = dlg->item<QTreeWidget>(1007);
        ASSERT_NE(list, nullptr);
        // Two rows are needed so that row 1 has a row above it and its top edge can be told apart
        // from a grid line.
        ASSERT_GE(list->topLevelItemCount(), 2);
        list->clearSelection();
        // Without a selection or current item, no highlight paints over the pixels that are
        // sampled.
        list->setCurrentItem(nullptr);
        const QImage image = list->viewport()->grab().toImage();
        QStyleOptionViewItem option;
        option.initFrom(list);
        const QColor grid =
            QColor::fromRgba(QRgb(list->style()->styleHint(QStyle::SH_Table_GridLineColor, &option, list)));
        const QRect row = list->visualItemRect(list->topLevelItem(1));
        // columnEnd is the last pixel column of section 0, where the vertical grid line must fall.
        const int columnEnd = list->header()->sectionViewportPosition(0) + list->header()->sectionSize(0) - 1;
        // Three pixels inside column 2, clear of any vertical line, so only horizontal lines can
        // show there.
        const int inColumn2 = list->header()->sectionViewportPosition(2) + 3;
        const std::string which = dlg->windowTitle().toStdString();
        EXPECT_EQ(image.pixelColor(columnEnd, row.center().y()), grid) << which;
        EXPECT_EQ(image.pixelColor(inColumn2, row.bottom()), grid) << which;
        // row.top() + 1 lies inside the row itself, so a grid colour there would mean lines are
        // drawn above rows as well.
        EXPECT_NE(image.pixelColor(inColumn2, row.top() + 1), grid) << which;
    }
}

TEST(SequenceList, ItemCharacterSetPersistsAndPassesOn)
{
    ht::Answers answers;
    Fixture f;
    ASSERT_NE(f.sequence, nullptr);
    MCDlgSQListTag dlg(f.file, QString());
    dlg.m_pSequenceTag = f.sequence;
    dlg.initialize();
    // Item 2 is shown first, before item 1 has been visited.
    ChooseItem(dlg, 2);
    // Before ISO_IR 100 is met, byte 0x80 decodes through the default code page.
    EXPECT_EQ(ht::RowOf(dlg.List(), 0x0040, 0x0007)->text(5), QString("B") + QChar(0x20AC));
    // Item 1 carries ISO_IR 100; under Latin-1, byte 0x80 maps to U+0080 rather than the euro
    // sign.
    ChooseItem(dlg, 1);
    EXPECT_EQ(ht::RowOf(dlg.List(), 0x0040, 0x0007)->text(5), QString("A") + QChar(0x80));
    EXPECT_EQ(dlg.GetCharset(), "ISO_IR 100");
    // Returning to item 2 keeps ISO_IR 100, so the same byte that gave a euro sign before now
    // decodes to U+0080.
    ChooseItem(dlg, 2);
    EXPECT_EQ(ht::RowOf(dlg.List(), 0x0040, 0x0007)->text(5), QString("B") + QChar(0x80));

    // A nested sequence opens a second list with that character set.
    QString nestedCharset, nestedText;
    answers.onDialog = [&](fw::Dialog& d) {
        // A reference dynamic_cast throws std::bad_cast if the opened dialog is of another type.
        auto& nested = dynamic_cast<MCDlgSQListTag&>(d);
        nestedCharset = nested.GetCharset();
        if (QTreeWidgetItem* row = ht::RowOf(nested.List(), 0x0040, 0x0007))
            nestedText = row->text(5);
        return int(fw::IdOk);
    };
    // (0040,0100) is a nested sequence in item 2; double-clicking it opens a second sequence list.
    ht::Select(dlg.List(), ht::RowOf(dlg.List(), 0x0040, 0x0100));
    dlg.OnDblClkList();
    // 186 is the same dialog id recorded when the element list opens a sequence list in
    // ElementListOpensTheFirstLevel.
    EXPECT_EQ(answers.dialogs, std::vector<int>{186});
    EXPECT_EQ(nestedCharset, "ISO_IR 100");
    EXPECT_EQ(nestedText, QString("C") + QChar(0x80));
    // Back in the first list, its item and filters are as they were.
    EXPECT_EQ(dlg.Items()->currentIndex(), 2);
}

TEST(SequenceList, ColoursOfGroupLengthAndUnknownRows)
{
    ht::Answers answers;
    Fixture f;
    ASSERT_NE(f.sequence, nullptr);
    MCDlgSQListTag dlg(f.file, QString());
    dlg.m_pSequenceTag = f.sequence;
    dlg.initialize();
    ChooseItem(dlg, 1);
    // (0008,0000) is a group length row: all six columns get dark red text on grey.
    QTreeWidgetItem* length = ht::RowOf(dlg.List(), 0x0008, 0x0000);
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(length->foreground(c).color(), QColor(196, 0, 0));
        EXPECT_EQ(length->background(c).color(), QColor(223, 223, 223));
    }
    // Asserted first so that the colour checks below really test an unknown-element row.
    ASSERT_TRUE(MCDlgSQListTag::IsUnknownTagRow(0x0009, 0x1001));
    QTreeWidgetItem* unknown = ht::RowOf(dlg.List(), 0x0009, 0x1001);
    EXPECT_EQ(unknown->text(3), "LO");
    // On an unknown row only the VR column is red; the tag column keeps black text and the
    // background stays white.
    EXPECT_EQ(unknown->foreground(3).color(), QColor(196, 0, 0));
    EXPECT_EQ(unknown->foreground(2).color(), QColor(Qt::black));
    EXPECT_EQ(unknown->background(3).color(), QColor(Qt::white));
    // Known elements keep the list's own colours.
    EXPECT_EQ(ht::RowOf(dlg.List(), 0x0040, 0x0007)->foreground(3).style(), Qt::NoBrush);
}

TEST(SequenceList, DoubleClickOpensByVR)
{
    ht::Answers answers;
    Fixture f;
    ASSERT_NE(f.sequence, nullptr);
    MCDlgSQListTag dlg(f.file, QString());
    dlg.m_pSequenceTag = f.sequence;
    dlg.initialize();
    ChooseItem(dlg, 2);
    // IS opens nothing here, unlike in the element list.
    ht::Select(dlg.List(), ht::RowOf(dlg.List(), 0x0020, 0x0013));
    dlg.OnDblClkList();
    EXPECT_TRUE(answers.dialogs.empty());
    // An empty nested sequence.
    ht::Select(dlg.List(), ht::RowOf(dlg.List(), 0x0040, 0x0008));
    dlg.OnDblClkList();
    ASSERT_EQ(answers.messages.size(), 1u);
    // The message text includes its trailing spaces and is shown with no icon.
    EXPECT_EQ(answers.messages[0].text, "The sequence is empty    ");
    EXPECT_EQ(answers.messages[0].icon, fw::Icon::None);
    // A group length (UL) opens the numeric list.
    ht::Select(dlg.List(), ht::RowOf(dlg.List(), 0x0020, 0x0000));
    dlg.OnDblClkList();
    EXPECT_EQ(answers.dialogs, std::vector<int>{34420});
}

TEST(SequenceList, ElementListOpensTheFirstLevel)
{
    ht::Answers answers;
    Fixture f;
    // Unlike the other tests, this one doesn't assert on f.sequence; the row lookup below depends
    // on the fixture loading.
    MCDlgListTags list(&f.file, QString());
    list.initialize();
    int items = 0;
    answers.onDialog = [&](fw::Dialog& d) {
        items = dynamic_cast<MCDlgSQListTag&>(d).Items()->count();
        return int(fw::IdOk);
    };
    // Double-clicking the (0040,0275) row of the top-level list opens a sequence list that holds
    // all four items.
    ht::Select(list.List(), ht::RowOf(list.List(), 0x0040, 0x0275));
    list.OnDblClkList();
    EXPECT_EQ(answers.dialogs, std::vector<int>{186});
    EXPECT_EQ(items, 4);
}

}  // namespace
