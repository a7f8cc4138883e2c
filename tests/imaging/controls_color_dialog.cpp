/*
 * Exercises MCColorDialog's custom colour table against a throwaway INI profile, with the real
 * colour dialog replaced by a hook that records what it was shown and edits the custom colours.
 * The table has a stored half and a dialog half: loading fills both, and saving writes only
 * entries whose dialog value differs from the stored one. White (0xFFFFFF) is written by removing
 * the key. Each test starts by pointing the profile at a new file, resetting the hooks and marking
 * the colours as not loaded, so the next Choose or LoadCustomColors reads that file.
 */
#include "imaging/controls/color_dialog.h"

#include "framework/hooks.h"
#include "framework/message_box.h"
#include "framework/profile.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kSec = QStringLiteral("Custom Colors");

class ColorDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("kelvane.ini"));
        fw::Profile::useIniFile(path);
        fw::resetHooks();
        // Without this, Choose would reuse a table loaded by an earlier test instead of reading
        // the empty file made above.
        CustomColorsNotLoaded = true;
    }
    void TearDown() override { fw::resetHooks(); }
    QStringList keys()
    {
        // Pending profile writes must reach the file before a separate QSettings object reads it.
        fw::Profile::flush();
        QSettings s(path, QSettings::IniFormat);
        s.beginGroup(kSec);
        return s.childKeys();
    }
    QTemporaryDir dir;
    QString path;
};

TEST_F(ColorDialog, OnlyChangedCustomColoursReachTheSettings)
{
    std::array<uint32_t, 16> seen{};
    QColor initial;
    fw::hooks().color = [&](fw::ColorChoice& choice) -> std::optional<QColor> {
        seen = choice.custom;
        initial = choice.initial;
        // Only entry 3 differs from its loaded white, so only key "3" should be written;
        // fw::rgb(255, 0, 0) is read back as the integer 255.
        choice.custom[3] = fw::rgb(255, 0, 0);
        return QColor(1, 2, 3);
    };
    const auto c = MCColorDialog::Choose(nullptr, fw::rgb(10, 20, 30));
    ASSERT_TRUE(c);
    EXPECT_EQ(*c, fw::rgb(1, 2, 3));
    EXPECT_EQ(initial, QColor(10, 20, 30));
    for (uint32_t v : seen)
        EXPECT_EQ(v, 0xFFFFFFu);  // an empty section shows 16 white colours
    // Choose loads the table on first use and clears the flag.
    EXPECT_FALSE(CustomColorsNotLoaded);
    EXPECT_EQ(keys(), QStringList{QStringLiteral("3")});
    EXPECT_EQ(fw::Profile::getInt(kSec, QStringLiteral("3"), 0), 255);

    // Back to white: the value goes.
    fw::hooks().color = [&](fw::ColorChoice& choice) -> std::optional<QColor> {
        seen = choice.custom;
        choice.custom[3] = 0xFFFFFF;
        return std::nullopt;  // even a cancelled dialog keeps its custom colours
    };
    EXPECT_FALSE(MCColorDialog::Choose(nullptr, 0));
    // The red from the first call is still in the dialog half, so it is shown again without
    // reloading.
    EXPECT_EQ(seen[3], 255u);
    // Even with a cancelled dialog, entry 3 is back to white, so its key is removed rather than
    // rewritten.
    EXPECT_TRUE(keys().isEmpty());
}

TEST_F(ColorDialog, StoredColoursLoadIntoBothHalves)
{
    fw::Profile::writeInt(kSec, QStringLiteral("0"), 0x123456);
    // Black is stored as 0 and loads as 0, unlike an absent key, which loads as white.
    fw::Profile::writeInt(kSec, QStringLiteral("15"), 0);
    MCColorDialog::LoadCustomColors();
    EXPECT_EQ(CustomColorTable.stored[0], 0x123456u);
    EXPECT_EQ(CustomColorTable.dialog[0], 0x123456u);
    EXPECT_EQ(CustomColorTable.dialog[15], 0u);
    EXPECT_EQ(CustomColorTable.dialog[7], 0xFFFFFFu);
    // Nothing changed: nothing written.
    fw::Profile::remove(kSec, QStringLiteral("0"));
    // Dialog and stored halves are equal after loading, so nothing is written: key 0, removed
    // behind the table's back, is not restored, and key 15 stays.
    MCColorDialog::SaveCustomColors();
    EXPECT_EQ(keys(), QStringList{QStringLiteral("15")});
}

TEST_F(ColorDialog, InitialColourNeedsRgbInit)
{
    QColor initial;
    fw::hooks().color = [&](fw::ColorChoice& choice) -> std::optional<QColor> {
        initial = choice.initial;
        return std::nullopt;
    };
    MCColorDialog plain(fw::rgb(9, 9, 9));
    // Without CC_RGBINIT the dialog is shown black; after a cancel, GetColor still returns the
    // colour given to the constructor.
    EXPECT_EQ(plain.DoModal(), fw::IdCancel);
    EXPECT_EQ(initial, QColor(Qt::black));
    EXPECT_EQ(plain.GetColor(), fw::rgb(9, 9, 9));
    MCColorDialog withInit(fw::rgb(9, 9, 9), CC_RGBINIT);
    withInit.DoModal();
    EXPECT_EQ(initial, QColor(9, 9, 9));
}

}  // namespace
