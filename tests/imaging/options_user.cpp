/*
 * These tests check how MCUserOptions loads its settings from the "UserOptions" section of an INI
 * profile and writes them back. Each test points fw::Profile at a new file in its own temporary
 * directory, builds options objects inside scopes, and then reads the file directly through
 * QSettings after a flush. Construction fills missing keys with defaults and forces some values
 * into range. Nothing reaches the file while the object lives; all 84 keys are written when it is
 * destroyed. The font blocks and the net folder can also be loaded or saved on their own.
 */
#include "imaging/controls/user_options.h"

#include "framework/profile.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The same section name is used for fw::Profile calls and as the QSettings group, so both read the
// same keys.
const QString kSec = QStringLiteral("UserOptions");

class UserOptions : public ::testing::Test {
protected:
    // Giving each test a fresh INI file means values written by one test cannot change another
    // test's defaults.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("kelvane.ini"));
        fw::Profile::useIniFile(path);
    }
    // Clears the global pointer so no later test finds an object left over from this one.
    void TearDown() override { AppUserOptions = nullptr; }
    // What the file holds in the section, read independently of the program's store.
    QStringList storedKeys()
    {
        // The flush makes pending profile writes visible to the separate QSettings reader below.
        fw::Profile::flush();
        QSettings s(path, QSettings::IniFormat);
        s.beginGroup(kSec);
        return s.childKeys();
    }
    // A missing key reads as 0, because toInt on an invalid QVariant gives 0.
    int stored(const char* key)
    {
        fw::Profile::flush();
        QSettings s(path, QSettings::IniFormat);
        return s.value(kSec + u'/' + QLatin1String(key)).toInt();
    }
    QTemporaryDir dir;
    QString path;
};

TEST_F(UserOptions, EmptySectionGivesTheDefaultsAndWritesEveryKey)
{
    {
        MCUserOptions o;
        EXPECT_EQ(o.m_nAutoClose, 0);
        EXPECT_EQ(o.m_nAnonExports, 1);
        EXPECT_EQ(o.m_crAnnoColor, 0xFFFFu);
        EXPECT_EQ(o.m_crDistColor, 255u);
        EXPECT_EQ(o.m_crAngleColor, 255u);
        EXPECT_EQ(o.m_strStyle, QStringLiteral("blue"));
        EXPECT_EQ(o.m_crDocBgColor2, 0x505050u);
        // Both fonts share the same defaults.
        for (const MCOptionsFont* f : {&o.m_AnnoFont, &o.m_MeasFont}) {
            EXPECT_EQ(f->lfHeight, 12);
            EXPECT_EQ(f->lfWeight, 400);
            // The sum checks the four flag fields in a single comparison.
            EXPECT_EQ(f->lfItalic + f->lfUnderline + f->lfStrikeOut + f->lfCharSet, 0);
            EXPECT_EQ(f->lfFaceName, QStringLiteral("Verdana"));
        }
        EXPECT_EQ(o.m_nLineWidth, 1);
        EXPECT_EQ(o.m_nFontSizeType, 1);
        EXPECT_EQ(o.m_nFontSizeFactor, 40);
        EXPECT_FALSE(o.m_bUpsideDown);
        EXPECT_EQ(o.m_nMiddleScroll, 2);
        EXPECT_EQ(o.m_nRightTool1, 4);
        EXPECT_EQ(o.m_nMiddleTool1, 1);
        EXPECT_EQ(o.m_nRightTool3, 0);
        EXPECT_TRUE(o.m_bSingleInstance);
        EXPECT_FALSE(o.m_bUseSeriesTemplate);
        EXPECT_TRUE(o.m_strSeriesTemplateFile.isEmpty());
        EXPECT_EQ(o.m_nExtraWin2Type, 1);
        EXPECT_EQ(o.m_nExtraWin3Type, 3);
        EXPECT_EQ(o.m_nExtraWin4Type, 3);
        EXPECT_FALSE(o.m_bApplyAnnotationsToAll);
        EXPECT_TRUE(o.m_bApplyWindowToAll);
        EXPECT_TRUE(o.m_bApplyZoomToAll);
        EXPECT_TRUE(o.m_bApplyPalettesToAll);
        EXPECT_EQ(o.m_nZoomPolicy, 2);
        EXPECT_EQ(o.m_nParaxialDistance, 4);
        EXPECT_EQ(o.m_nParaxialLength, 100);
        EXPECT_EQ(o.m_nMouseSensitivity, 50);
        EXPECT_TRUE(o.m_strNetFolder.isEmpty());
        EXPECT_TRUE(storedKeys().isEmpty());  // nothing is written before the end
    }
    // The scope has closed, so the destructor has now saved the options.
    const QStringList keys = storedKeys();
    EXPECT_EQ(keys.size(), 84);
    // Both lists are sorted, so this compares the set of keys only; the next test checks their
    // order.
    QStringList expected = MCUserOptions::Keys();
    expected.sort();
    QStringList got = keys;
    got.sort();
    EXPECT_EQ(got, expected);
    EXPECT_EQ(stored("DAnnoColor"), 0xFFFF);
    EXPECT_EQ(stored("SingleInstance"), 1);
    EXPECT_EQ(stored("AnnoWeight"), 400);
}

TEST_F(UserOptions, KeysGoInTheirOrder)
{
    const QStringList k = MCUserOptions::Keys();
    ASSERT_EQ(k.size(), 84);
    EXPECT_EQ(k.mid(0, 16),
              (QStringList{"AutoClose", "AnonExports", "DAnnoColor", "DDistColor", "DAngleColor", "Style",
                           "DocBgColor2", "DefAnnotations", "RulersOn", "AnnoHeight", "AnnoWeight",
                           "AnnoItalic", "AnnoUnderline", "AnnoStrikeOut", "AnnoCharSet1", "AnnoCharFont"}));
    EXPECT_EQ(k.mid(23, 5),
              (QStringList{"LineWidth", "UseVfw", "VideoSource", "FontSizeType", "FontSizeFactor"}));
    // The key is found by searching rather than at a fixed index, then its neighbour is checked.
    const int zoom = int(k.indexOf(QStringLiteral("Apply Zoom To All")));
    EXPECT_EQ(k[zoom + 1], QStringLiteral("Apply Palettes To All"));
    EXPECT_EQ(k.mid(80), (QStringList{"Mouse Sensitivity", "Video Driver", "DB Folder", "Net Folder"}));
    QStringList unique = k;
    // removeDuplicates returns how many entries it dropped, so 0 means every key is unique.
    EXPECT_EQ(unique.removeDuplicates(), 0);
}

TEST_F(UserOptions, ForcedRangesAndLowBytes)
{
    struct Case {
        int type, factor, italic;
        int wantType, wantFactor, wantItalic;
    };
    // From the cases: a FontSizeType outside 0..1 becomes 1 (2 and -1 both give 1). A
    // FontSizeFactor outside 12..48 becomes 40 (10, 60, 11 and 49 all give 40), while 12 and 48
    // are kept. AnnoItalic keeps only its low byte: 256 gives 0, 257 gives 1, and -1 gives 255.
    const std::vector<Case> cases = {
        {2, 10, 256, 1, 40, 0}, {-1, 60, 257, 1, 40, 1},  {0, 12, 1, 0, 12, 1},
        {1, 48, 0, 1, 48, 0},   {0, 11, 255, 0, 40, 255}, {1, 49, -1, 1, 40, 255},
    };
    for (const Case& c : cases) {
        // All three keys are rewritten before each construction, so values saved by the previous
        // case do not carry over.
        fw::Profile::writeInt(kSec, QStringLiteral("FontSizeType"), c.type);
        fw::Profile::writeInt(kSec, QStringLiteral("FontSizeFactor"), c.factor);
        fw::Profile::writeInt(kSec, QStringLiteral("AnnoItalic"), c.italic);
        {
            MCUserOptions o;
            EXPECT_EQ(o.m_nFontSizeType, c.wantType) << c.type;
            EXPECT_EQ(o.m_nFontSizeFactor, c.wantFactor) << c.factor;
            EXPECT_EQ(o.m_AnnoFont.lfItalic, c.wantItalic) << c.italic;
        }
        // The forced values, not the raw ones, are what the destructor writes back.
        EXPECT_EQ(stored("FontSizeType"), c.wantType);
        EXPECT_EQ(stored("FontSizeFactor"), c.wantFactor);
        EXPECT_EQ(stored("AnnoItalic"), c.wantItalic);
    }
}

TEST_F(UserOptions, ChangesMadeWhileRunningReachTheStoreAtTheEnd)
{
    // Installing the object as AppUserOptions lets GetSeriesTemplateFile read from it; the
    // trailing spaces show the value is returned untrimmed.
    auto* o = new MCUserOptions;
    AppUserOptions = o;
    o->m_nParaxialDistance = 7;
    o->m_nZoomPolicy = 0;
    o->m_strSeriesTemplateFile = QStringLiteral("/data/template.txt  ");
    o->m_MeasFont.lfFaceName = QStringLiteral("DejaVu Sans");
    EXPECT_EQ(GetSeriesTemplateFile(), QStringLiteral("/data/template.txt  "));
    // Changes made while running stay in memory until the object is destroyed.
    EXPECT_FALSE(fw::Profile::contains(kSec, QStringLiteral("Paraxial Distance")));
    delete o;
    AppUserOptions = nullptr;
    // With no global object installed, GetSeriesTemplateFile gives an empty string.
    EXPECT_TRUE(GetSeriesTemplateFile().isEmpty());
    MCUserOptions again;
    EXPECT_EQ(again.m_nParaxialDistance, 7);
    EXPECT_EQ(again.m_nZoomPolicy, 0);
    EXPECT_EQ(again.m_strSeriesTemplateFile, QStringLiteral("/data/template.txt  "));
    EXPECT_EQ(again.m_MeasFont.lfFaceName, QStringLiteral("DejaVu Sans"));
}

TEST_F(UserOptions, FaceNamesFitTheirField)
{
    // A 31-character name is kept whole, while a 40-character one is cut to its first 31
    // characters, and the cut form is what gets saved.
    const QString n31(31, u'a');
    const QString n40 = QString(31, u'b') + QStringLiteral("123456789");
    fw::Profile::writeString(kSec, QStringLiteral("AnnoCharFont"), n31);
    fw::Profile::writeString(kSec, QStringLiteral("MeasCharFont"), n40);
    {
        MCUserOptions o;
        EXPECT_EQ(o.m_AnnoFont.lfFaceName, n31);
        EXPECT_EQ(o.m_MeasFont.lfFaceName, QString(31, u'b'));
    }
    EXPECT_EQ(fw::Profile::getString(kSec, QStringLiteral("MeasCharFont")), QString(31, u'b'));
}

TEST_F(UserOptions, FontBlocksLoadAndSaveOnTheirOwn)
{
    MCUserOptions o;
    fw::Profile::writeInt(kSec, QStringLiteral("AnnoHeight"), 20);
    fw::Profile::writeInt(kSec, QStringLiteral("AnnoWeight"), 700);
    // LoadAnnoFont reloads only the annotation font, which is why the measurement font keeps its
    // default height of 12.
    o.LoadAnnoFont();
    EXPECT_EQ(o.m_AnnoFont.lfHeight, 20);
    EXPECT_EQ(o.m_AnnoFont.lfWeight, 700);
    EXPECT_EQ(o.m_MeasFont.lfHeight, 12);
    o.m_MeasFont.lfUnderline = 1;
    // SaveMeasFont writes at once, so the value can be read back while o is still alive.
    o.SaveMeasFont();
    EXPECT_EQ(fw::Profile::getInt(kSec, QStringLiteral("MeasUnderline"), 0), 1);
    fw::Profile::writeString(kSec, QStringLiteral("Net Folder"), QStringLiteral("/mnt/pacs"));
    o.LoadNetFolder();
    EXPECT_EQ(o.m_strNetFolder, QStringLiteral("/mnt/pacs"));
}

}  // namespace
