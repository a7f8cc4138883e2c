/*
 * Tests Dialog against a registered template whose controls are given in dialog units. TestDialog
 * fills its combo in OnInitDialog, maps a command for the More button, and exchanges its members
 * with controls in DoDataExchange. The fixture replaces the message box hook with one that records
 * the text and answers OK, so validation messages are collected instead of shown. The DoModal
 * tests install a dialog hook that drives the dialog by clicking its buttons. The tests cover unit
 * conversion, control placement, transfer in both directions, failed checks, character limits,
 * modal results, notifications, Escape, and focus during destruction.
 */
#include "framework/dialog.h"
#include "framework/hooks.h"
#include "framework/message_box.h"
#include "framework/support/qt_app.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace fw;

namespace {

// The combo test registers kTemplate + 1 as a second template.
constexpr int kTemplate = 9100;

void registerTestTemplate()
{
    DialogTemplate t;
    t.id = kTemplate;
    t.caption = QStringLiteral("Test");
    t.cx = 200;
    t.cy = 100;
    // Each entry is id, kind, text, then x, y, width and height in dialog units. GroupStart begins
    // a new radio group, so 1005 to 1007 and 1008 to 1009 switch independently. The "&" in
    // "&Name:" does not appear in the label's text.
    t.controls = {
        {1001, Ctl::Static, QStringLiteral("&Name:"), 7, 7, 40, 8},
        {1002, Ctl::Edit, {}, 50, 7, 100, 12},
        {1003, Ctl::Edit, {}, 50, 22, 100, 12},
        {1004, Ctl::CheckBox, QStringLiteral("Show"), 7, 40, 60, 10},
        {1005, Ctl::Radio, QStringLiteral("A"), 7, 55, 30, 10, GroupStart},
        {1006, Ctl::Radio, QStringLiteral("B"), 40, 55, 30, 10},
        {1007, Ctl::Radio, QStringLiteral("C"), 80, 55, 30, 10},
        {1008, Ctl::Radio, QStringLiteral("X"), 7, 70, 30, 10, GroupStart},
        {1009, Ctl::Radio, QStringLiteral("Y"), 40, 70, 30, 10},
        {1010, Ctl::ComboList, {}, 120, 40, 60, 80},
        {IdOk, Ctl::DefButton, QStringLiteral("OK"), 140, 80, 50, 14},
        {IdCancel, Ctl::Button, QStringLiteral("Cancel"), 80, 80, 50, 14},
        {1011, Ctl::Button, QStringLiteral("More"), 20, 80, 50, 14},
    };
    registerDialogTemplate(t);
}

struct TestDialog : Dialog {
    QString name = QStringLiteral("abc");
    int count = 3;
    int showIt = 1;
    // Radio values are indexes within the group: 1 selects B (1006), and -1 leaves the group
    // unchecked.
    int first = 1;
    int second = -1;
    int more = 0;
    // When set, OnInitDialog ends the dialog with 77 before any hook runs.
    bool endInInit = false;
    TestDialog() : Dialog(kTemplate)
    {
        mapCommand(1011, [this] { ++more; });
    }
    bool OnInitDialog() override
    {
        // Two entries are added so that emitting activated(1) in the notification test has an item
        // to select.
        item<QComboBox>(1010)->addItems({QStringLiteral("one"), QStringLiteral("two")});
        Dialog::OnInitDialog();
        if (endInInit)
            EndDialog(77);
        return true;
    }
    void DoDataExchange(DataExchange& dx) override
    {
        // The order matters: the exchange stops at the first failing check, so later controls such
        // as 1004 are not read back.
        dx.text(1002, name);
        dx.maxChars(1002, name, 5);
        // The int overload parses the edit's text: " 9 " is read as 9 and "3x" is rejected.
        dx.text(1003, count);
        dx.minMax(1003, count, 1, 10);
        dx.check(1004, showIt);
        dx.radio(1005, first);
        dx.radio(1008, second);
    }
};

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fwtest::app();
        resetHooks();
        registerTestTemplate();
        // Records each message and answers IdOk, so a failed check does not block the test.
        hooks().messageBox = [this](const QString& text, Icon, int) {
            messages << text;
            return int(IdOk);
        };
    }
    // Hooks are reset again so a test's hooks do not carry over into later tests.
    void TearDown() override { resetHooks(); }
    QStringList messages;
};

TEST(DialogUnitsTest, MapsLikeTheDialogManager)
{
    // x scales by 6/4 and y by 13/8, rounding half away from zero. Both edges are converted and
    // the size is their difference: left 7 becomes 10.5, so 11; right 162 becomes 243; width 243 -
    // 11 = 232.
    DialogUnits u{6, 13};
    EXPECT_EQ(u.toPixels(7, 7, 155, 51), QRect(11, 11, 232, 83));
    EXPECT_EQ(u.toPixels(0, 0, 169, 65), QRect(0, 0, 254, 106));  // 253.5 and 105.6 round up
    EXPECT_EQ(u.xToPixels(2), 3);                                 // 3.0
    EXPECT_EQ(u.xToPixels(1), 2);                                 // 1.5 rounds away from zero
    EXPECT_EQ(u.xToPixels(-1), -2);
    DialogUnits big{8, 16};
    // Each unit is two pixels here: right 156 becomes 312, and 312 - 26 = 286.
    EXPECT_EQ(big.toPixels(13, 30, 143, 13), QRect(26, 60, 286, 26));
}

TEST_F(DialogTest, ControlsArePlacedFromTheTable)
{
    TestDialog d;
    const DialogUnits& u = d.units();
    EXPECT_EQ(d.GetDlgItem(1002)->geometry(), u.toPixels(50, 7, 100, 12));
    EXPECT_EQ(d.size(), u.toPixels(0, 0, 200, 100).size());
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Test"));
    EXPECT_EQ(d.item<QLabel>(1001)->text(), QStringLiteral("Name:"));
    EXPECT_TRUE(d.item<QPushButton>(IdOk)->isDefault());
    EXPECT_EQ(d.GetDlgItem(4242), nullptr);
    // All thirteen template entries become controls.
    EXPECT_EQ(d.controlIds().size(), 13u);
}

TEST_F(DialogTest, DataMovesBothWays)
{
    TestDialog d;
    // initialize moves the member values into the controls.
    d.initialize();
    EXPECT_EQ(d.GetDlgItemText(1002), QStringLiteral("abc"));
    EXPECT_EQ(d.GetDlgItemText(1003), QStringLiteral("3"));
    EXPECT_EQ(d.IsDlgButtonChecked(1004), 1);
    EXPECT_TRUE(d.item<QRadioButton>(1006)->isChecked());
    EXPECT_FALSE(d.item<QRadioButton>(1008)->isChecked());
    EXPECT_FALSE(d.item<QRadioButton>(1009)->isChecked());

    d.SetDlgItemText(1002, QStringLiteral("xy"));
    d.SetDlgItemText(1003, QStringLiteral(" 9 "));
    d.CheckDlgButton(1004, 0);
    d.item<QRadioButton>(1007)->setChecked(true);
    d.item<QRadioButton>(1009)->setChecked(true);
    // The two radio groups are independent.
    EXPECT_TRUE(d.item<QRadioButton>(1007)->isChecked());
    ASSERT_TRUE(d.UpdateData(true));
    EXPECT_EQ(d.name, QStringLiteral("xy"));
    EXPECT_EQ(d.count, 9);
    EXPECT_EQ(d.showIt, 0);
    // C is the third button of its group, so index 2.
    EXPECT_EQ(d.first, 2);
    EXPECT_EQ(d.second, 1);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(DialogTest, FailedChecksShowTheMessageAndKeepTheDialogOpen)
{
    struct Case {
        QString name, count, message;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("abcdef"), QStringLiteral("3"),
         QStringLiteral("Please enter no more than 5 characters.")},
        {QStringLiteral("ab"), QStringLiteral("3x"), QStringLiteral("Please enter an integer.")},
        {QStringLiteral("ab"), QStringLiteral("11"),
         QStringLiteral("Please enter an integer between 1 and 10.")},
    };
    for (const Case& c : cases) {
        messages.clear();
        TestDialog d;
        d.initialize();
        d.item<QLineEdit>(1002)->setMaxLength(100);  // as if pasted past the limit
        d.SetDlgItemText(1002, c.name);
        d.SetDlgItemText(1003, c.count);
        d.CheckDlgButton(1004, 0);
        // OK runs the exchange from the controls; on a failed check the message goes through the
        // hook and the dialog stays open.
        d.clickButton(IdOk);
        EXPECT_FALSE(d.ended()) << c.message.toStdString();
        EXPECT_EQ(messages, QStringList{c.message});
        EXPECT_EQ(d.showIt, 1);  // the exchange stopped at the failing control
    }
}

TEST_F(DialogTest, MaxCharsLimitsTypingButNotTheProgramsText)
{
    // A value longer than the limit reaches the edit whole and is caught at OK.
    TestDialog d;
    // The value is set before initialize, so it reaches the edit during the transfer.
    d.name = QStringLiteral("abcdefgh");
    d.initialize();
    d.show();
    auto* edit = d.item<QLineEdit>(1002);
    EXPECT_EQ(edit->text(), QStringLiteral("abcdefgh"));
    d.clickButton(IdOk);
    EXPECT_FALSE(d.ended());
    EXPECT_EQ(messages, QStringList{QStringLiteral("Please enter no more than 5 characters.")});
    // There typing adds nothing, deleting works.
    edit->end(false);
    // At or beyond the limit, typed characters are dropped.
    QTest::keyClicks(edit, QStringLiteral("i"));
    EXPECT_EQ(edit->text(), QStringLiteral("abcdefgh"));
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), QStringLiteral("abcdefg"));

    // Typing stops at the limit; typing over a selection or pasting inserts only what fits.
    d.SetDlgItemText(1002, QStringLiteral("abc"));
    edit->end(false);
    QTest::keyClicks(edit, QStringLiteral("defgh"));
    EXPECT_EQ(edit->text(), QStringLiteral("abcde"));
    edit->setSelection(1, 2);
    QTest::keyClicks(edit, QStringLiteral("XYZ"));
    // The selection "bc" is replaced, but only two of the three typed characters fit, and the
    // cursor stays after them.
    EXPECT_EQ(edit->text(), QStringLiteral("aXYde"));
    EXPECT_EQ(edit->cursorPosition(), 3);
    QApplication::clipboard()->setText(QStringLiteral("123456789"));
    edit->setSelection(1, 2);
    // Only "12" fits in place of the one-character selection.
    edit->paste();
    EXPECT_EQ(edit->text(), QStringLiteral("a12de"));
    EXPECT_TRUE(d.UpdateData(true));
    EXPECT_EQ(d.name, QStringLiteral("a12de"));
}

TEST_F(DialogTest, MaxCharsLimitsTypingInAnEditableComboBox)
{
    DialogTemplate t;
    t.id = kTemplate + 1;
    t.cx = 100;
    t.cy = 40;
    // One editable combo; its limit is checked through cbString followed by maxChars.
    t.controls = {{2001, Ctl::ComboEdit, {}, 7, 7, 80, 60}};
    registerDialogTemplate(t);
    struct ComboDialog : Dialog {
        QString text = QStringLiteral("longer than four");
        ComboDialog() : Dialog(kTemplate + 1) {}
        void DoDataExchange(DataExchange& dx) override
        {
            dx.cbString(2001, text);
            dx.maxChars(2001, text, 4);
        }
    } d;
    d.initialize();
    auto* combo = d.item<QComboBox>(2001);
    EXPECT_EQ(combo->currentText(), QStringLiteral("longer than four"));
    // The full initial text is longer than 4 characters, so reading it back fails.
    EXPECT_FALSE(d.UpdateData(true));
    combo->setEditText(QStringLiteral("ab"));
    QTest::keyClicks(combo->lineEdit(), QStringLiteral("cdef"));
    // "ab" plus typed "cdef" stops at four characters.
    EXPECT_EQ(combo->currentText(), QStringLiteral("abcd"));
}

TEST_F(DialogTest, DoModalIsAnsweredByTheHook)
{
    // The hook stands in for the modal loop. Its own return of 0 is not what DoModal returns; the
    // result comes from the button it clicks.
    hooks().dialog = [](Dialog& dlg) {
        EXPECT_EQ(dlg.templateId(), kTemplate);
        dlg.SetDlgItemText(1002, QStringLiteral("hook"));
        dlg.clickButton(1011);
        dlg.clickButton(IdOk);
        return 0;
    };
    TestDialog d;
    EXPECT_EQ(d.DoModal(), IdOk);
    EXPECT_EQ(d.name, QStringLiteral("hook"));
    // The hook's click on More reached the command mapped in the constructor.
    EXPECT_EQ(d.more, 1);

    hooks().dialog = [](Dialog& dlg) {
        dlg.clickButton(IdCancel);
        return 0;
    };
    TestDialog c;
    EXPECT_EQ(c.DoModal(), IdCancel);
    // Cancel ends the dialog without reading the controls back, so the member keeps its value.
    EXPECT_EQ(c.name, QStringLiteral("abc"));
}

TEST_F(DialogTest, EndDialogInsideInitReturnsAtOnce)
{
    bool hookRan = false;
    hooks().dialog = [&](Dialog&) {
        hookRan = true;
        return 0;
    };
    TestDialog d;
    d.endInInit = true;
    EXPECT_EQ(d.DoModal(), 77);
    // Ending inside OnInitDialog returns 77 before the dialog hook is reached.
    EXPECT_FALSE(hookRan);
}

TEST_F(DialogTest, NotificationsReachTheirHandlers)
{
    TestDialog d;
    d.initialize();
    int changes = 0, selections = 0;
    d.mapNotify(1002, Dialog::Notify::Change, [&] { ++changes; });
    d.mapNotify(1010, Dialog::Notify::SelChange, [&] { ++selections; });
    // setText alone raises Change; no focus or typing is needed.
    d.item<QLineEdit>(1002)->setText(QStringLiteral("q"));
    // The signal is emitted by hand with index 1, one of the two entries added in OnInitDialog.
    emit d.item<QComboBox>(1010)->activated(1);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(selections, 1);
}

TEST_F(DialogTest, EscapeIsCancel)
{
    TestDialog d;
    d.initialize();
    d.show();
    // reject is what Escape triggers; it ends the dialog with IdCancel and hides it.
    d.reject();
    EXPECT_TRUE(d.ended());
    EXPECT_EQ(d.result(), IdCancel);
    EXPECT_FALSE(d.isVisible());
}

TEST_F(DialogTest, FocusLeavingAControlAsTheDialogGoesCallsNothing)
{
    int killed = 0;
    {
        auto d = std::make_unique<TestDialog>();
        d->initialize();
        d->show();
        d->activateWindow();
        d->mapNotify(1002, Dialog::Notify::KillFocus, [&] { ++killed; });
        d->item<QLineEdit>(1002)->setFocus();
        // Lets the focus change take effect before the dialog is destroyed.
        QApplication::processEvents();
        d.reset();
    }
    // Destroying the dialog while its edit has focus must not reach the KillFocus handler.
    EXPECT_EQ(killed, 0);
}

}  // namespace
