/*
 * Tests the modal entry points (message boxes, colour, font, file, print and page-setup choosers,
 * help). Each test installs a lambda in the global hooks() table and checks that the caller's
 * arguments reach the hook and that the hook's answer comes back. The Modal fixture creates the
 * shared test application and resets the hooks before and after each test, so a hook set in one
 * test never answers in another. Two tests without the fixture cover turning '|'-separated filter
 * strings into name filters, and cfmt's formatting whatever the locale.
 */
#include "framework/common_dialogs.h"
#include "framework/format.h"
#include "framework/hooks.h"
#include "framework/message_box.h"
#include "framework/support/qt_app.h"

#include <QPrinter>
#include <clocale>
#include <gtest/gtest.h>

using namespace fw;

namespace {

class Modal : public ::testing::Test {
protected:
    void SetUp() override
    {
        // app() builds the single offscreen QApplication on its first call and returns the same
        // one afterwards.
        fwtest::app();
        resetHooks();
    }
    void TearDown() override { resetHooks(); }
};

TEST_F(Modal, MessageBoxPassesTextUntouchedAndReturnsTheAnswer)
{
    QString seen;
    Icon icon = Icon::None;
    int buttons = -1;
    hooks().messageBox = [&](const QString& t, Icon i, int b) {
        seen = t;
        icon = i;
        buttons = b;
        // Returning IdNo rather than a default answer shows that messageBox hands back whatever
        // the hook returns.
        return int(IdNo);
    };
    // The trailing spaces belong to the expected text: the message must reach the hook untrimmed.
    EXPECT_EQ(messageBox(nullptr, QStringLiteral("Nothing to do.    "), Icon::Error, MbYesNo), IdNo);
    EXPECT_EQ(seen, QStringLiteral("Nothing to do.    "));
    EXPECT_EQ(icon, Icon::Error);
    EXPECT_EQ(buttons, int(MbYesNo));
}

TEST_F(Modal, MessageBoxCarriesItsCaption)
{
    QStringList captions;
    hooks().captionedMessageBox = [&](const QString& c, const QString&, Icon, int) {
        captions << c;
        return int(IdOk);
    };
    messageBox(nullptr, QStringLiteral("log"), Icon::Error, MbOk, QStringLiteral("Compilation error"));
    messageBox(nullptr, QStringLiteral("text"), Icon::Error);
    // The second call gives no caption and is expected to arrive with the default caption shown
    // here.
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Compilation error"), QStringLiteral("Kelvane")}));
}

TEST_F(Modal, EveryChooserAsksItsHook)
{
    hooks().color = [](ColorChoice& choice) -> std::optional<QColor> {
        // The hook edits the custom colour slots in place, and the change must be visible in cc
        // afterwards. rgb(255, 0, 0) is expected to equal 0x0000FF, so red sits in the lowest
        // byte.
        choice.custom[3] = rgb(255, 0, 0);
        return choice.initial.darker();
    };
    ColorChoice cc;
    cc.initial = QColor(200, 200, 200);
    cc.custom.fill(0xFFFFFF);
    auto c = chooseColor(nullptr, cc);
    ASSERT_TRUE(c);
    EXPECT_EQ(*c, QColor(200, 200, 200).darker());
    EXPECT_EQ(cc.custom[3], 0x0000FFu);
    // Returning nullopt stands for a cancelled dialog, and chooseColor must then yield an empty
    // result.
    hooks().color = [](ColorChoice&) -> std::optional<QColor> { return std::nullopt; };
    EXPECT_FALSE(chooseColor(nullptr, cc));

    hooks().font = [](const QFont& f) -> std::optional<QFont> {
        QFont g = f;
        g.setBold(true);
        return g;
    };
    auto f = chooseFont(nullptr, QFont(QStringLiteral("Arial")));
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->bold());

    hooks().file = [](FileChoice& choice) {
        EXPECT_EQ(choice.mode, FileChoice::Mode::Save);
        // As with the colour slots, the chosen filter index is written back into the caller's
        // FileChoice.
        choice.filterIndex = 2;
        return QStringList{QStringLiteral("/tmp/x.png")};
    };
    FileChoice fc;
    fc.mode = FileChoice::Mode::Save;
    EXPECT_EQ(chooseFiles(nullptr, fc), QStringList{QStringLiteral("/tmp/x.png")});
    EXPECT_EQ(fc.filterIndex, 2);

    int printed = 0;
    // The hook answers true only on its first call, and printDialog calls it once.
    hooks().print = [&](QPrinter&) { return ++printed == 1; };
    hooks().pageSetup = [&](QPrinter&) { return false; };
    QPrinter printer;
    EXPECT_TRUE(printDialog(nullptr, printer));
    EXPECT_FALSE(pageSetupDialog(nullptr, printer));

    unsigned helped = 0;
    showHelp(0x20000 + 191);  // no hook: nothing happens
    hooks().help = [&](unsigned ctx) { helped = ctx; };
    showHelp(0x20000 + 191);
    EXPECT_EQ(helped, 0x20000u + 191);
}

TEST(Filters, DisplayTextsKeepTheirPatterns)
{
    // Entries come in pairs of display text and pattern, and '||' ends the list. '*.mpr' adds
    // nothing because the text already shows it, while '*.*' becomes '*' and is appended.
    EXPECT_EQ(
        nameFilters(QStringLiteral("Curved MPR File (*.mpr)|*.mpr|All Files (*.*)|*.*||")),
        (QStringList{QStringLiteral("Curved MPR File (*.mpr)"), QStringLiteral("All Files (*.*) (*)")}));
    // Patterns split by ';' are joined with spaces inside one pair of brackets.
    EXPECT_EQ(nameFilters(QStringLiteral("JPEG|*.jpg;*.jpeg|")),
              QStringList{QStringLiteral("JPEG (*.jpg *.jpeg)")});
    EXPECT_TRUE(nameFilters(QString()).isEmpty());
}

TEST(Cfmt, UsesTheCLocaleWhateverTheUserLocale)
{
    const char* old = setlocale(LC_NUMERIC, nullptr);
    // The saved name lets the test restore the locale at the end; a null answer falls back to "C".
    const std::string saved = old ? old : "C";
    // A locale with a decimal comma, when the system has one.
    const bool comma = setlocale(LC_NUMERIC, "de_DE.UTF-8") || setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    // Under a decimal-comma locale cfmt must still write a point. When neither locale is
    // installed, the check runs in the current locale.
    EXPECT_EQ(cfmt(" %.2fmm ", 12.345), QStringLiteral(" 12.35mm "));  // 12.345 is 12.3449999...
    EXPECT_EQ(cfmt("%d from %d", 3, 40), QStringLiteral("3 from 40"));
    EXPECT_EQ(cfmt("%s", "ümlaut"), QStringLiteral("ümlaut"));
    const std::string longText(1000, 'x');
    // 1000 x's plus '!' is 1001 characters, so long output must come back whole.
    EXPECT_EQ(cfmt("%s!", longText.c_str()).size(), 1001);
    // Restoring the locale keeps the change away from later tests in this process.
    setlocale(LC_NUMERIC, saved.c_str());
    (void)comma;
}

}  // namespace
