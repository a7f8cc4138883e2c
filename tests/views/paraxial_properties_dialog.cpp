// The paraxial properties dialog: the template, the millimetre labels, the two spinners with their
// floors, steps and maxima (from the arrows and from the arrow keys of the edits), and what OK
// stores in the user options.

#include "views/paraxial_properties_dialog.h"

#include "framework/hooks.h"
#include "framework/message_box.h"
#include "imaging/image_buffer.h"
#include "volume/options_scope.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

namespace {

// Fixture for the dialog tests: every test starts from reset hooks with a message box hook that
// records texts, and reaches the user options through the options member, which the dialog reads
// on open and writes on OK.
class ParaxialProperties : public ::testing::Test {
protected:
    void SetUp() override
    {
        fw::resetHooks();
        // The hook appends each message text to messages and answers OK, so a test can check
        // exactly which messages came up without a modal box stopping it.
        fw::hooks().messageBox = [this](const QString& t, fw::Icon, int) {
            messages << t;
            return int(fw::IdOk);
        };
    }
    // Hooks are reset again on teardown because the message box lambda captures this, which must
    // not be called after the fixture is gone.
    void TearDown() override { fw::resetHooks(); }

    // The maxima and spacing are set before initialize() so the first labels already use them: 4
    // pixels at 0.25 are shown as (1.00 mm).
    std::unique_ptr<MCDlgParaxialProperties> open(uint32_t maximum = 512, double spacing = 1.0)
    {
        auto dlg = std::make_unique<MCDlgParaxialProperties>();
        dlg->m_nMaxDistance = dlg->m_nMaxLength = maximum;
        dlg->m_dSpacing = spacing;
        dlg->initialize();
        return dlg;
    }
    static QString text(const MCDlgParaxialProperties& d, int id) { return d.GetDlgItemText(id); }
    static void type(MCDlgParaxialProperties& d, int id, const QString& t) { d.SetDlgItemText(id, t); }
    // Returns null when the control with that id is not an MCArrowPair, which the template test
    // asserts against.
    static MCArrowPair* arrows(const MCDlgParaxialProperties& d, int id)
    {
        return dynamic_cast<MCArrowPair*>(d.GetDlgItem(id));
    }

    OptionsScope options;
    QStringList messages;
};

TEST_F(ParaxialProperties, TemplateAndLabels)
{
    // The edits are filled from the options when the dialog opens, so these values appear as the
    // texts "4" and "100".
    options->m_nParaxialDistance = 4;
    options->m_nParaxialLength = 100;
    auto dlg = open(512, 0.25);
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Paraxial line properties"));
    // Controls in template order: distance edit, spinner and label, length edit, spinner and
    // label, then OK (1) and Cancel (2).
    EXPECT_EQ(dlg->controlIds(), (std::vector<int>{1059, 1060, 1086, 1061, 1062, 1087, 1, 2}));
    ASSERT_TRUE(arrows(*dlg, MCDlgParaxialProperties::IDC_DISTANCE_SPIN));
    ASSERT_TRUE(arrows(*dlg, MCDlgParaxialProperties::IDC_LENGTH_SPIN));
    EXPECT_EQ(text(*dlg, 1059), QStringLiteral("4"));
    EXPECT_EQ(text(*dlg, 1061), QStringLiteral("100"));
    EXPECT_EQ(text(*dlg, 1086), QStringLiteral("(1.00 mm)"));
    // The length label is 100 pixels times 0.25 mm, that is 25.00 mm.
    EXPECT_EQ(text(*dlg, 1087), QStringLiteral("(25.00 mm)"));

    struct Row {
        double spacing;
        uint32_t pixels;
        const char* label;
    };
    const Row rows[] = {
        {0.25, 4, "(1.00 mm)"},
        {0.125, 100, "(13.00 mm)"},  // 12.5 hundredths round to 13
        {1.0, 4, "(4.00 mm)"},
        {0.3, 65535, "(19660.50 mm)"},
        {1000.0, 4000000000u, "(4000000000000.00 mm)"},  // no 32-bit wrap of the product
    };
    for (const Row& r : rows)
        EXPECT_EQ(ParaxialMillimetreLabel(r.spacing, r.pixels), QString::fromLatin1(r.label)) << r.spacing;
}

TEST_F(ParaxialProperties, SpinnersFloorsStepsAndMaxima)
{
    struct Row {
        const char* name;
        int id;             // edit
        const char* typed;  // value in the edit before the step
        int delta;          // -1 up, +1 down
        uint32_t maximum;
        const char* result;
    };
    // Distance steps by 1 with a floor of 1, length by 2 with a floor of 2; a step never passes
    // the maximum, so 399 up gives 400, and a value already above it is pulled back to it, as 1000
    // down gives 400.
    const Row rows[] = {
        {"distance up", 1059, "4", -1, 512, "5"},
        {"distance down", 1059, "4", +1, 512, "3"},
        {"distance floor 1", 1059, "1", +1, 512, "1"},
        {"distance from 0", 1059, "0", +1, 512, "1"},
        {"distance at the maximum", 1059, "400", -1, 400, "400"},
        {"distance above the maximum", 1059, "1000", +1, 400, "400"},
        {"length up by 2", 1061, "100", -1, 512, "102"},
        {"length floor 2", 1061, "2", +1, 512, "2"},
        {"length 3 down", 1061, "3", +1, 512, "2"},
        {"length at the maximum", 1061, "399", -1, 400, "400"},
        {"length stays at the maximum", 1061, "400", -1, 400, "400"},
    };
    for (const Row& r : rows) {
        auto dlg = open(r.maximum, 0.5);
        type(*dlg, r.id, QString::fromLatin1(r.typed));
        // Each spinner's id follows its edit's: 1059 goes with 1060, 1061 with 1062.
        const int spin = r.id == 1059 ? 1060 : 1062;
        arrows(*dlg, spin)->press(r.delta);
        EXPECT_EQ(text(*dlg, r.id), QString::fromLatin1(r.result)) << r.name;
        const uint32_t value = text(*dlg, r.id).toUInt();
        // After every step the millimetre label beside the edit is recomputed from the new value
        // at spacing 0.5.
        EXPECT_EQ(text(*dlg, r.id == 1059 ? 1086 : 1087), ParaxialMillimetreLabel(0.5, value)) << r.name;
    }
}

TEST_F(ParaxialProperties, ArrowButtonsAndKeys)
{
    options->m_nParaxialDistance = 4;
    options->m_nParaxialLength = 100;
    auto dlg = open();
    dlg->show();
    auto* up = qobject_cast<QAbstractButton*>(arrows(*dlg, 1060)->upButton());
    auto* down = qobject_cast<QAbstractButton*>(arrows(*dlg, 1062)->downButton());
    ASSERT_TRUE(up && down);
    // Distance 4 goes up to 5 and length 100 down to 98 because length steps by 2; the Up and Down
    // keys in the edits then step exactly as the arrows do.
    up->click();
    EXPECT_EQ(text(*dlg, 1059), QStringLiteral("5"));
    down->click();
    EXPECT_EQ(text(*dlg, 1061), QStringLiteral("98"));
    QTest::keyClick(dlg->GetDlgItem(1059), Qt::Key_Up);
    EXPECT_EQ(text(*dlg, 1059), QStringLiteral("6"));
    QTest::keyClick(dlg->GetDlgItem(1061), Qt::Key_Down);
    EXPECT_EQ(text(*dlg, 1061), QStringLiteral("96"));
    QTest::keyClick(dlg->GetDlgItem(1061), Qt::Key_Up);
    EXPECT_EQ(text(*dlg, 1061), QStringLiteral("98"));
}

TEST_F(ParaxialProperties, LabelsFollowWhatIsTyped)
{
    options->m_nParaxialDistance = 4;
    options->m_nParaxialLength = 100;
    auto dlg = open(512, 0.25);
    dlg->show();
    struct Row {
        int edit, label;
        const char* keys;  // typed over the whole edit
        const char* shown;
    };
    // All rows run on one dialog in order, so the "40x" row keeps the 10.00 mm label left by the
    // row before it.
    const Row rows[] = {
        {1061, 1087, "120", "(30.00 mm)"},
        {1059, 1086, "40", "(10.00 mm)"},
        {1059, 1086, "40x", "(10.00 mm)"},  // not a number: the label stays, OK will say so
        {1061, 1087, "7", "(1.75 mm)"},
    };
    for (const Row& r : rows) {
        QWidget* edit = dlg->GetDlgItem(r.edit);
        // Ctrl+A selects the whole edit, so the typed keys replace its text instead of being
        // appended.
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, QString::fromLatin1(r.keys));
        EXPECT_EQ(text(*dlg, r.edit), QString::fromLatin1(r.keys));
        EXPECT_EQ(text(*dlg, r.label), QString::fromLatin1(r.shown)) << r.keys;
    }
}

TEST_F(ParaxialProperties, OkStoresWhatWasTyped)
{
    struct Row {
        const char* distance;
        const char* length;
        int storedDistance, storedLength;
    };
    // On OK, distance is raised to at least 1 and length to at least 10, not to the spinner's
    // floor of 2, and both are capped at 65535.
    const Row rows[] = {
        {"0", "0", 1, 10},
        {"7", "1000", 7, 1000},                 // the maxima (512) do not apply on OK
        {"70000", "4294967295", 65535, 65535},  // held at the cap
    };
    // Each row opens a fresh dialog and presses OK, id 1; the dialog must end with the OK result.
    for (const Row& r : rows) {
        auto dlg = open(512);
        type(*dlg, 1059, QString::fromLatin1(r.distance));
        type(*dlg, 1061, QString::fromLatin1(r.length));
        dlg->clickButton(1);
        EXPECT_TRUE(dlg->ended()) << r.distance;
        EXPECT_EQ(dlg->result(), int(fw::IdOk));
        EXPECT_EQ(options->m_nParaxialDistance, r.storedDistance) << r.distance;
        EXPECT_EQ(options->m_nParaxialLength, r.storedLength) << r.length;
    }
}

TEST_F(ParaxialProperties, NotANumberIsReportedAndNothingStored)
{
    options->m_nParaxialDistance = 4;
    options->m_nParaxialLength = 100;
    // Letters, a negative, one past the largest 32-bit value and an empty edit are each refused on
    // OK with the same single message and the dialog stays open; only Cancel, id 2, ends it, and
    // the options keep 4 and 100.
    for (const char* bad : {"abc", "-3", "4294967296", ""}) {
        messages.clear();
        auto dlg = open();
        type(*dlg, 1061, QString::fromLatin1(bad));
        dlg->clickButton(1);
        EXPECT_FALSE(dlg->ended()) << bad;
        EXPECT_EQ(messages, QStringList{QStringLiteral("Please enter a positive integer.")}) << bad;
        arrows(*dlg, 1062)->press(-1);  // the spinner reports it too and leaves the value
        EXPECT_EQ(text(*dlg, 1061), QString::fromLatin1(bad));
        dlg->clickButton(2);
        EXPECT_TRUE(dlg->ended());
        EXPECT_EQ(dlg->result(), int(fw::IdCancel));
    }
    EXPECT_EQ(options->m_nParaxialDistance, 4);
    EXPECT_EQ(options->m_nParaxialLength, 100);
}

TEST_F(ParaxialProperties, CallerValues)
{
    // A 400 by 512 frame gives a maximum of 400, no frame gives 512, and a spacing of zero or NaN
    // falls back to 1.0.
    std::vector<uint16_t> px(400 * 512, 0);
    MCImage frame(px.data(), 400, 512, 16, false, 0, 0);
    EXPECT_EQ(MCDlgParaxialProperties::MaximumFor(&frame), 400u);
    EXPECT_EQ(MCDlgParaxialProperties::MaximumFor(nullptr), 512u);
    EXPECT_EQ(MCDlgParaxialProperties::SpacingOrOne(0.0), 1.0);
    EXPECT_EQ(MCDlgParaxialProperties::SpacingOrOne(0.3), 0.3);
    EXPECT_EQ(MCDlgParaxialProperties::SpacingOrOne(std::numeric_limits<double>::quiet_NaN()), 1.0);
}

}  // namespace
