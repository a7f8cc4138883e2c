/*
 * Tests the hex view and the dialog around it by sending synthetic key, mouse and wheel events and
 * checking cursor, scroll, hit-test, painted pixels and readout texts. The Window fixture keeps
 * the bytes alive and counts cursorChanged signals, so each test can check how many moves were
 * reported. The Dialog fixture installs the answering hooks before the dialog exists, so message
 * boxes, file choices and help requests are recorded rather than shown. Geometry is taken from the
 * view's own getters, such as line height, header strip and cell edges, so the tests do not depend
 * on font metrics.
 */
#include "app/header_tools/hex_editor_dialog.h"
#include "app/header_tools/hex_editor_window.h"
#include "header_test_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <vector>

namespace {

// A window of `lines` visible lines showing the bytes.
struct AppFirst {
    // Being the first member, it starts the application before the view member is built, since
    // widgets need one.
    AppFirst() { fwtest::app(); }
};

// The window keeps only a pointer: the bytes live here.
struct Window {
    AppFirst first;
    // Declared before view and handed over only as a pointer in SetData, so it must outlive the
    // view.
    std::vector<uint8_t> bytes;
    MCWndHexEditor view;
    int notified = 0;
    explicit Window(std::vector<uint8_t> value, int lines = 20) : bytes(std::move(value))
    {
        fwtest::app();
        // Sizes the window so that exactly `lines` lines fit below the header strip, which makes
        // GetVisibleLines equal `lines`.
        view.resize(700, view.GetHeaderStripHeight() + lines * view.GetLineHeight());
        view.show();
        QObject::connect(&view, &MCWndHexEditor::cursorChanged, [this] { ++notified; });
        view.SetData(bytes.data(), bytes.size());
    }
    void key(int k)
    {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(&view, &e);
    }
};

// The centre of the hex cell of byte `column` on visible line `row`.
QPoint HexPoint(const MCWndHexEditor& v, int column, int row = 0)
{
    const auto cell = v.GetHexCell(column);
    // Halfway between the cell's left and right edges, and 3 pixels into the line, so a hit test
    // cannot land on a border.
    return {(cell.first + cell.second) / 2, row * v.GetLineHeight() + 3};
}

void Click(MCWndHexEditor& v, QPoint p)
{
    // Sent to the viewport because that is where the view takes its mouse input.
    QMouseEvent e(QEvent::MouseButtonPress, p, v.viewport()->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton,
                  Qt::NoModifier);
    QApplication::sendEvent(v.viewport(), &e);
}

TEST(HexWindow, LinesAndScrollScale)
{
    std::vector<uint8_t> bytes(17);
    // Sixteen bytes fill one line exactly; a seventeenth byte starts a second line, and two lines
    // fit in 20, so the bar has nothing to scroll.
    Window w16(std::vector<uint8_t>(16));
    EXPECT_EQ(w16.view.GetLineCount(), 1u);
    Window w17(bytes);
    EXPECT_EQ(w17.view.GetLineCount(), 2u);
    EXPECT_EQ(w17.view.GetScrollMaximum(), 0u);

    // 600000 lines are too many for one scroll position per line, so each position stands for 19
    // lines, and the bar's maximum is counted in positions, not lines.
    std::vector<uint8_t> big(600000 * 16);
    Window w(big, 20);
    ASSERT_EQ(w.view.GetVisibleLines(), 20u);
    EXPECT_EQ(w.view.GetScrollScale(), 19u);
    EXPECT_EQ(w.view.GetScrollMaximum(), 31579u);
    EXPECT_EQ(w.view.verticalScrollBar()->maximum(), 31579);
    w.view.verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    // The maximum position still reaches the very last line, 599999, rather than 31579 × 19.
    EXPECT_EQ(w.view.GetFirstLine(), 599999u);
    w.view.verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(w.view.GetFirstLine(), 0u);
    w.view.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(w.view.GetFirstLine(), 190u);
    // The wheel scrolls nothing.
    QWheelEvent wheel(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w.view.viewport(), &wheel);
    EXPECT_EQ(w.view.GetFirstLine(), 190u);
    // An ordinary value scrolls its last line to the bottom.
    Window small(std::vector<uint8_t>(16 * 30), 20);
    // With 30 lines and 20 visible, each position is one line, so the maximum is 30 − 20 = 10.
    EXPECT_EQ(small.view.GetScrollMaximum(), 10u);
    small.view.verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(small.view.GetFirstLine(), 10u);
}

TEST(HexWindow, HitTest)
{
    Window w(std::vector<uint8_t>(64));
    MCWndHexEditor& v = w.view;
    // Where two hex cells meet, the left one is hit.
    EXPECT_EQ(v.HitTest({v.GetHexCell(4).first, 3}), 3u);
    EXPECT_EQ(v.GetActivePane(), 0);
    // The second line starts at byte 16, so char cell 5 on it is byte 21; a hit in the char pane
    // switches the active pane to 1.
    EXPECT_EQ(v.HitTest({v.GetCharCell(5).first + 1, v.GetLineHeight() + 1}), 21u);
    EXPECT_EQ(v.GetActivePane(), 1);
    EXPECT_EQ(v.HitTest({v.GetOffsetWidth(), 3}), std::nullopt);
    EXPECT_EQ(v.HitTest({v.GetHexCell(15).second + 2, 3}), std::nullopt);   // the gap
    EXPECT_EQ(v.HitTest({v.GetCharCell(15).second + 5, 3}), std::nullopt);  // the margin
    // Past the last byte the index is still given; the values read there are empty.
    EXPECT_EQ(v.HitTest(HexPoint(v, 0, 10)), 160u);
}

TEST(HexWindow, KeysMoveAndScroll)
{
    std::vector<uint8_t> bytes(64);
    Window w(bytes, 2);
    MCWndHexEditor& v = w.view;
    // Without a cursor, stepping keys do nothing.
    for (int k : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp})
        w.key(k);
    EXPECT_EQ(w.notified, 0);
    EXPECT_EQ(v.GetCursor(), MCWndHexEditor::kNone);
    w.key(Qt::Key_Home);
    for (int i = 0; i < 15; ++i)
        w.key(Qt::Key_Right);
    // Home sets the cursor to 0, and each of the 15 Right presses moves it one byte along the
    // first line.
    EXPECT_EQ(v.GetCursor(), 15u);
    EXPECT_EQ(v.GetCursorLine(), 0u);
    EXPECT_EQ(v.GetFirstLine(), 0u);
    w.key(Qt::Key_Right);
    EXPECT_EQ(v.GetCursorLine(), 1u);
    EXPECT_EQ(v.GetFirstLine(), 1u);
    EXPECT_EQ(w.notified, 17);
    w.key(Qt::Key_Left);
    EXPECT_EQ(v.GetCursor(), 15u);
    EXPECT_EQ(v.GetCursorLine(), 0u);
    w.key(Qt::Key_End);
    EXPECT_EQ(v.GetCursor(), 63u);
    EXPECT_EQ(v.GetCursorLine(), 3u);
    w.key(Qt::Key_Right);
    w.key(Qt::Key_Down);
    // At the last byte, Right and Down leave the cursor where it is.
    EXPECT_EQ(v.GetCursor(), 63u);
    w.key(Qt::Key_PageUp);
    // Page Up moves back as many lines as are visible: two lines of 16 bytes take 63 to 31.
    EXPECT_EQ(v.GetCursor(), 31u);
    w.key(Qt::Key_Up);
    EXPECT_EQ(v.GetCursor(), 15u);
    w.key(Qt::Key_Up);
    EXPECT_EQ(v.GetCursor(), 15u);
    // Page Down without a cursor lands on the last byte.
    Window fresh(bytes, 2);
    fresh.key(Qt::Key_PageDown);
    EXPECT_EQ(fresh.view.GetCursor(), 63u);
    // Without data keys do nothing.
    Window empty({}, 2);
    empty.key(Qt::Key_Home);
    EXPECT_EQ(empty.notified, 0);
}

// A value of about 11 MB takes 22 lines a scroll position, more than the 20 lines the window shows;
// every key that moves the cursor still shows the cursor's line, banded, and the bar follows.
TEST(HexWindow, TheCursorLineStaysInViewWhenAPositionHoldsMoreLinesThanTheWindow)
{
    // With 700000 lines the scale grows to 22, so one position holds more lines than the 20 that
    // fit on screen.
    std::vector<uint8_t> big(700000 * 16);
    Window w(big, 20);
    MCWndHexEditor& v = w.view;
    ASSERT_EQ(v.GetVisibleLines(), 20u);
    ASSERT_EQ(v.GetScrollScale(), 22u);
    auto bandShown = [&v] {
        const QImage image = v.viewport()->grab().toImage();
        const int row = int(v.GetCursorLine() - v.GetFirstLine());
        return image.pixelColor(v.GetHexCell(1).first + 1, row * v.GetLineHeight() + 1) ==
               QColor(224, 224, 64);
    };
    const struct {
        Qt::Key key;
        int times;
    } steps[] = {{Qt::Key_Home, 1}, {Qt::Key_Down, 45},  {Qt::Key_PageDown, 3},
                 {Qt::Key_Up, 30},  {Qt::Key_Left, 17},  {Qt::Key_Right, 40},
                 {Qt::Key_End, 1},  {Qt::Key_PageUp, 2}, {Qt::Key_Up, 25}};
    for (const auto& step : steps) {
        for (int i = 0; i < step.times; ++i) {
            // keyClick sends both press and release, unlike the Window::key helper.
            QTest::keyClick(&v, step.key);
            const uint64_t first = v.GetFirstLine(), line = v.GetCursorLine();
            ASSERT_LE(first, line) << "key " << step.key << " press " << i + 1;
            ASSERT_LT(line, first + v.GetVisibleLines()) << "key " << step.key << " press " << i + 1;
            // The bar's value must be the first line divided by the scale after every single
            // press, not just at the end.
            ASSERT_EQ(uint64_t(v.verticalScrollBar()->value()), first / v.GetScrollScale());
        }
        EXPECT_TRUE(bandShown()) << "after key " << step.key;
    }
    // The bar still scrolls by its positions.
    v.verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(v.GetFirstLine(), 0u);
    v.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // One single step moves by a whole position of 22 lines.
    EXPECT_EQ(v.GetFirstLine(), 22u);
}

TEST(HexWindow, ValueTexts)
{
    // 0x7A is 'z' and 0x7B is '{'.
    std::vector<uint8_t> bytes = {'a', 'b', 0x7A, 0x7B, 'c'};
    Window w(bytes);
    w.key(Qt::Key_Home);
    EXPECT_EQ(w.view.GetStringText(), "ab");  // stops before z
    w.key(Qt::Key_Right);
    w.key(Qt::Key_Right);
    EXPECT_EQ(w.view.GetCharText(), "z");
    EXPECT_TRUE(w.view.GetStringText().isEmpty());
    w.key(Qt::Key_Right);
    // 0x7B is shown as a dot in the char text.
    EXPECT_EQ(w.view.GetCharText(), ".");
    w.key(Qt::Key_End);
    EXPECT_EQ(w.view.GetStringText(), "c");
    EXPECT_EQ(w.view.GetPositionText(), "4");
    // A signed short needs two bytes, and only one remains from position 4.
    EXPECT_TRUE(w.view.GetSShortText().isEmpty());
    // A run of 255 printable bytes is too long for the string text; 254 are shown.
    std::vector<uint8_t> run(255, 'x');
    Window r(run);
    r.key(Qt::Key_Home);
    // From byte 0 the run is 255 bytes long, too long; from byte 1 it is 254 bytes and is shown.
    EXPECT_TRUE(r.view.GetStringText().isEmpty());
    r.key(Qt::Key_Right);
    EXPECT_EQ(r.view.GetStringText().size(), 254);
}

TEST(HexWindow, PaintsHeaderAndCursorLine)
{
    // 40 bytes make three lines, and all of them fit in six.
    Window w(std::vector<uint8_t>(40), 6);
    MCWndHexEditor& v = w.view;
    w.key(Qt::Key_Home);
    w.key(Qt::Key_Down);
    const QImage image = v.grab().toImage();
    const int header = v.GetHeaderStripHeight(), line = v.GetLineHeight();
    EXPECT_EQ(image.pixelColor(0, 0), QColor(255, 245, 164));
    EXPECT_EQ(image.pixelColor(3, header / 2), QColor(238, 216, 128));
    EXPECT_EQ(image.pixelColor(5, header - 2), QColor(214, 194, 115));
    EXPECT_EQ(image.pixelColor(v.GetOffsetWidth() - 1, header + 1), QColor(224, 224, 224));
    // The cursor line (line 1; three lines fit, so nothing scrolls) is banded, the others white.
    EXPECT_EQ(image.pixelColor(v.GetHexCell(1).first + 1, header + line + 1), QColor(224, 224, 64));
    EXPECT_EQ(image.pixelColor(v.GetHexCell(1).first + 1, header + 1), QColor(255, 255, 255));
    EXPECT_EQ(image.pixelColor(v.GetHexCell(10).first + 1, header + 3 * line - 2), QColor(255, 255, 255));
    // Past the right edge of the last char cell the margin is painted grey.
    EXPECT_EQ(image.pixelColor(v.GetCharCell(15).second + 6, header + 1), QColor(224, 224, 224));
}

struct Dialog {
    // Declared before dlg so that the hooks are in place for everything the dialog does, and
    // removed only after the dialog is destroyed.
    ht::Answers answers;
    MCDlgHexEditor dlg;
    explicit Dialog(const std::vector<uint8_t>& bytes)
    {
        dlg.m_strTagName = QStringLiteral("Private Data");
        dlg.SetValue(bytes);
        dlg.initialize();
        dlg.show();
    }
    // Column 1 of the readout holds the value; column 0 holds the row's name.
    QString value(int row) const { return dlg.Readout()->item(row, 1)->text(); }
};

TEST(HexDialog, EmptyValue)
{
    Dialog d({});
    EXPECT_EQ(d.dlg.windowTitle(), "HEX Editor");
    EXPECT_EQ(d.dlg.GetDlgItemText(MCDlgHexEditor::IDC_SIZE), "Size : 0");
    EXPECT_EQ(d.dlg.GetDlgItemText(MCDlgHexEditor::IDC_TAG_NAME), "Private Data");
    d.dlg.clickButton(MCDlgHexEditor::IDC_EXPORT);
    ASSERT_EQ(d.answers.messages.size(), 1u);
    // An empty value is refused with an error message, before any file chooser is asked.
    EXPECT_EQ(d.answers.messages[0].text, "There are not data for writing!    ");
    EXPECT_EQ(d.answers.messages[0].icon, fw::Icon::Error);
    EXPECT_TRUE(d.answers.files.empty());
    d.dlg.clickButton(MCDlgHexEditor::IDC_HELP);
    // The help hook records the context it was given.
    EXPECT_EQ(d.answers.help, std::vector<unsigned>{0x200BB});
}

TEST(HexDialog, ExportWritesTheValue)
{
    std::vector<uint8_t> bytes(1000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7);
    Dialog d(bytes);
    EXPECT_EQ(d.dlg.GetDlgItemText(MCDlgHexEditor::IDC_SIZE), "Size : 1000");
    QTemporaryDir dir;
    const QString target = dir.path() + "/Tag Data.bin";
    // The file hook answers with this path, so the export writes there without a chooser
    // appearing.
    d.answers.chosenFile = {target};
    d.dlg.clickButton(MCDlgHexEditor::IDC_EXPORT);
    ASSERT_EQ(d.answers.files.size(), 1u);
    EXPECT_EQ(d.answers.files[0].fileName, "Tag Data.bin");
    EXPECT_EQ(d.answers.files[0].filter, "Binary Files (*.bin)|*.bin||");
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file must hold all 1000 bytes exactly as given.
    EXPECT_EQ(f.readAll(), QByteArray(reinterpret_cast<const char*>(bytes.data()), 1000));
    EXPECT_TRUE(d.answers.messages.empty());
}

TEST(HexDialog, ReadoutFollowsClicksAndKeys)
{
    Dialog d({0, 1, 2, 3, 4, 5, 6, 7, 8});
    MCWndHexEditor& v = d.dlg.View();
    EXPECT_EQ(d.dlg.Readout()->item(1, 0)->text(), "Signed Byte");
    EXPECT_EQ(d.dlg.Readout()->item(12, 0)->text(), "Position");
    EXPECT_EQ(d.dlg.Readout()->item(0, 0)->background().color(), QColor(224, 224, 224));
    EXPECT_EQ(d.dlg.Readout()->item(1, 1)->background().color(), QColor(255, 255, 255));
    EXPECT_TRUE(d.value(12).isEmpty());
    Click(v, HexPoint(v, 4));
    EXPECT_EQ(d.value(12), "4");
    EXPECT_EQ(d.value(2), "4");
    // Little-endian from byte 4: 5 × 256 + 4 = 1284.
    EXPECT_EQ(d.value(4), "1284");
    // Bytes 4 to 7 read little-endian: 7 × 16777216 + 6 × 65536 + 5 × 256 + 4 = 117835012.
    EXPECT_EQ(d.value(6), "117835012");
    // The click leaves no cursor and changes nothing shown.
    EXPECT_EQ(v.GetCursor(), MCWndHexEditor::kNone);
    EXPECT_EQ(d.dlg.GetDlgItemText(MCDlgHexEditor::IDC_SIZE), "Size : 9");
    Click(v, HexPoint(v, 8));
    EXPECT_EQ(d.value(12), "8");
    // Only one byte is left from position 8, so every multi-byte row is empty.
    for (int row : {3, 4, 5, 6, 7, 8})
        EXPECT_TRUE(d.value(row).isEmpty()) << row;
    Click(v, HexPoint(v, 9));  // past the last byte
    // Byte 9 does not exist, so no row shows anything, not even the position.
    for (int row = 0; row < 13; ++row)
        EXPECT_TRUE(d.value(row).isEmpty()) << row;

    // A click in the readout clears its selection and hands the keys to the view.
    QTableWidget* readout = d.dlg.Readout();
    readout->selectRow(3);
    const QPoint at = readout->visualItemRect(readout->item(3, 0)).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, readout->viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, readout->viewport()->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(readout->viewport(), &press);
    QApplication::sendEvent(readout->viewport(), &release);
    EXPECT_TRUE(readout->selectedItems().isEmpty());
    QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier);
    QApplication::sendEvent(&v, &home);
    // Home in the view updates the readout even though the click was in the readout.
    EXPECT_EQ(d.value(12), "0");
    EXPECT_EQ(d.value(9).size(), 0);  // byte 0 is no printable character
}

// The thirteen readout rows fit the list: "Double", "String" and "Position" show as "Char" does, and
// a click on a byte shows its position there.
TEST(HexDialog, TheReadoutShowsAllItsRows)
{
    Dialog d({0, 1, 2, 3, 4, 5, 6, 7, 8});
    QTableWidget* readout = d.dlg.Readout();
    MCWndHexEditor& v = d.dlg.View();
    QTest::mouseClick(v.viewport(), Qt::LeftButton, {}, HexPoint(v, 4));
    EXPECT_EQ(d.value(12), "4");
    const QRect shown = readout->viewport()->rect();
    // Every cell of both columns must lie fully inside the visible viewport, which is why no
    // vertical scroll bar may appear.
    for (int row = 0; row < MCDlgHexEditor::kReadoutRows; ++row) {
        for (int column = 0; column < 2; ++column) {
            const QRect cell = readout->visualItemRect(readout->item(row, column));
            EXPECT_FALSE(cell.isEmpty()) << row;
            EXPECT_TRUE(shown.contains(cell)) << "row " << row << " column " << column;
        }
    }
    EXPECT_FALSE(readout->verticalScrollBar()->isVisible());
}

TEST(HexDialog, AllOnesReadAsSignedAndUnsigned)
{
    Dialog d({0xFF, 0xFF, 0xFF, 0xFF});
    QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier);
    QApplication::sendEvent(&d.dlg.View(), &home);
    // The same four 0xFF bytes read as -1 in the signed rows and as the largest value in the
    // unsigned rows.
    EXPECT_EQ(d.value(5), "-1");
    EXPECT_EQ(d.value(6), "4294967295");
    EXPECT_EQ(d.value(1), "-1");
    EXPECT_EQ(d.value(2), "255");
}

TEST(HexDialog, CalculatorFromPath)
{
    QTemporaryDir dir;
    // Both files are executable scripts in the temporary directory, so both are found on PATH.
    for (const char* name : {"galculator", "kcalc"}) {
        QFile f(dir.path() + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QByteArray path = qgetenv("PATH");
    // PATH is set to the temporary directory alone, so only these two programs can be found.
    qputenv("PATH", dir.path().toLocal8Bit());
    QStringList started;
    auto saved = MCDlgHexEditor::Launcher();
    // The replaced launcher records the program rather than starting it.
    MCDlgHexEditor::Launcher() = [&](const QString& program) {
        started << program;
        return true;
    };
    Dialog d({1});
    d.dlg.clickButton(MCDlgHexEditor::IDC_CALCULATOR);
    // PATH and the launcher are put back before the checks, so a failed expectation cannot leave
    // them changed.
    qputenv("PATH", path);
    MCDlgHexEditor::Launcher() = saved;
    // Only kcalc is started, although galculator is found on PATH as well.
    EXPECT_EQ(started, QStringList({dir.path() + "/kcalc"}));
}

}  // namespace
