/*
 * Tests the static Profile settings store against an INI file: defaults for missing or unparsable
 * keys, exact round trips through a reopen, and removal of a single value. ProfileTest points the
 * store at settings.ini in a fresh temporary directory before each test, so each test starts from
 * an empty file. The last test drives ProfileStore, the owner that opens the store. It checks that
 * what was written before the owner's end is in the file, and that writes and removes after it
 * change nothing and are reported to the misuse hook.
 */
#include "framework/hooks.h"
#include "framework/profile.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace fw;

namespace {

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without a usable temporary directory the path below would point nowhere, so the test
        // stops here.
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("settings.ini"));
        Profile::useIniFile(path);
    }
    QTemporaryDir dir;
    QString path;
};

TEST_F(ProfileTest, MissingKeysGiveTheDefault)
{
    EXPECT_EQ(Profile::getInt(QStringLiteral("UserOptions"), QStringLiteral("Nope"), 42), 42);
    EXPECT_EQ(Profile::getString(QStringLiteral("UserOptions"), QStringLiteral("Nope"), QStringLiteral("d")),
              QStringLiteral("d"));
    QByteArray b("x");
    EXPECT_FALSE(Profile::getBinary(QStringLiteral("UserOptions"), QStringLiteral("Nope"), b));
    // The buffer started as "x": a missing key must also clear it, not only return false.
    EXPECT_TRUE(b.isEmpty());
    EXPECT_FALSE(Profile::contains(QStringLiteral("UserOptions"), QStringLiteral("Nope")));
}

TEST_F(ProfileTest, ValuesSurviveAReopenExactly)
{
    const QString sec = QStringLiteral("Custom Colors");
    // Each text tests something an INI file could alter: leading or trailing spaces, path, escape
    // and list characters, quotes and non-ASCII text. The empty string must read back empty, not
    // as "def".
    const std::vector<QString> texts = {QStringLiteral("Nothing to do.    "), QStringLiteral("  lead"),
                                        QStringLiteral("a/b\\c;d=e,f"),       QStringLiteral("\"quoted\""),
                                        QStringLiteral("ümlaut and 日本"),    QString()};
    for (size_t i = 0; i < texts.size(); ++i)
        Profile::writeString(sec, QString::number(i), texts[i]);
    Profile::writeInt(sec, QStringLiteral("neg"), -7);
    Profile::writeInt(sec, QStringLiteral("white"), 0xFFFFFF);
    // As an int, 0x80000001 is negative with the top bit set, and it must come back as the same
    // value.
    Profile::writeInt(sec, QStringLiteral("high"), int(0x80000001u));
    // The explicit length 9 keeps the embedded NUL: four raw bytes plus " tail".
    const QByteArray bin("\x00\x01\xFF\x7F tail", 9);
    Profile::writeBinary(QStringLiteral("Settings"), QStringLiteral("Blob"), bin);
    // A key holding '/' stays one key.
    Profile::writeString(QStringLiteral("Recent HEX File"), QStringLiteral("a/b"), QStringLiteral("v"));
    // Pending values go to the file before the store is pointed at it again below.
    Profile::flush();

    Profile::useIniFile(path);  // a fresh store reads the file back
    for (size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(Profile::getString(sec, QString::number(i), QStringLiteral("def")), texts[i]) << i;
    EXPECT_EQ(Profile::getInt(sec, QStringLiteral("neg"), 0), -7);
    EXPECT_EQ(Profile::getInt(sec, QStringLiteral("white"), 0), 0xFFFFFF);
    EXPECT_EQ(Profile::getInt(sec, QStringLiteral("high"), 0), int(0x80000001u));
    QByteArray back;
    EXPECT_TRUE(Profile::getBinary(QStringLiteral("Settings"), QStringLiteral("Blob"), back));
    EXPECT_EQ(back, bin);
    EXPECT_EQ(Profile::getString(QStringLiteral("Recent HEX File"), QStringLiteral("a/b")),
              QStringLiteral("v"));
    // Key "a" reads as the default, so the '/' in "a/b" was not taken as a group separator.
    EXPECT_EQ(
        Profile::getString(QStringLiteral("Recent HEX File"), QStringLiteral("a"), QStringLiteral("none")),
        QStringLiteral("none"));
}

TEST_F(ProfileTest, RemoveDeletesOnlyThatValue)
{
    Profile::writeInt(QStringLiteral("Custom Colors"), QStringLiteral("3"), 255);
    Profile::writeInt(QStringLiteral("Custom Colors"), QStringLiteral("4"), 1);
    Profile::remove(QStringLiteral("Custom Colors"), QStringLiteral("3"));
    EXPECT_FALSE(Profile::contains(QStringLiteral("Custom Colors"), QStringLiteral("3")));
    EXPECT_EQ(Profile::getInt(QStringLiteral("Custom Colors"), QStringLiteral("3"), 0xFFFFFF), 0xFFFFFF);
    EXPECT_EQ(Profile::getInt(QStringLiteral("Custom Colors"), QStringLiteral("4"), 0), 1);
}

TEST_F(ProfileTest, TextThatIsNotANumberReadsAsTheDefault)
{
    Profile::writeString(QStringLiteral("Settings"), QStringLiteral("n"), QStringLiteral(" 12 "));
    Profile::writeString(QStringLiteral("Settings"), QStringLiteral("x"), QStringLiteral("abc"));
    // Surrounding spaces are tolerated when reading an integer, while text holding no number gives
    // the default.
    EXPECT_EQ(Profile::getInt(QStringLiteral("Settings"), QStringLiteral("n"), 0), 12);
    EXPECT_EQ(Profile::getInt(QStringLiteral("Settings"), QStringLiteral("x"), 5), 5);
}

// The store's owner: what is written up to its end reaches the file without a flush; after it, a
// write is a misuse that changes nothing and reads give the defaults.
TEST(ProfileStoreOwner, WritesUpToItsEndReachTheFileAndNoneAfter)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("kelvane.ini"));
    {
        // Constructing the owner opens the store on path, and isOpen reports that shared state.
        ProfileStore owner(path);
        EXPECT_TRUE(ProfileStore::isOpen());
        Profile::writeInt(QStringLiteral("Settings"), QStringLiteral("Early"), 1);
        Profile::writeString(QStringLiteral("UserOptions"), QStringLiteral("Header"),
                             QStringLiteral("last words  "));
    }
    // The owner was destroyed at the end of the scope, closing the store. The writes had no flush,
    // so the file check below shows they were saved anyway.
    EXPECT_FALSE(ProfileStore::isOpen());
    {
        // A separate QSettings reads the file directly, bypassing Profile.
        QSettings file(path, QSettings::IniFormat);
        EXPECT_EQ(file.value(QStringLiteral("UserOptions/Header")).toString(),
                  QStringLiteral("last words  "));
        EXPECT_EQ(file.value(QStringLiteral("Settings/Early")).toInt(), 1);
    }

    std::vector<std::pair<Misuse, QString>> misuses;
    hooks().misuse = [&](Misuse what, const QString& detail) { misuses.emplace_back(what, detail); };
    Profile::writeInt(QStringLiteral("UserOptions"), QStringLiteral("Late"), 7);
    Profile::remove(QStringLiteral("Settings"), QStringLiteral("Early"));
    Profile::flush();
    // The hooks are reset before any ASSERT, so an early return cannot leave the hook referring to
    // the destroyed local vector.
    resetHooks();
    // Two reports, not three: the write and the remove are reported with their section/key, but
    // flush on a closed store is not.
    ASSERT_EQ(misuses.size(), 2u);
    EXPECT_EQ(misuses[0], std::make_pair(Misuse::ProfileAfterClose, QStringLiteral("UserOptions/Late")));
    EXPECT_EQ(misuses[1].second, QStringLiteral("Settings/Early"));
    // After close, reads give the default even though the file still holds Header.
    EXPECT_EQ(
        Profile::getString(QStringLiteral("UserOptions"), QStringLiteral("Header"), QStringLiteral("d")),
        QStringLiteral("d"));
    {
        QSettings file(path, QSettings::IniFormat);
        EXPECT_FALSE(file.contains(QStringLiteral("UserOptions/Late")));
        // The remove after close left Early in the file.
        EXPECT_TRUE(file.contains(QStringLiteral("Settings/Early")));
    }

    // A new owner opens the store again.
    ProfileStore again(path);
    // The new owner reads the same file, so the value saved by the first owner is visible again.
    EXPECT_EQ(Profile::getString(QStringLiteral("UserOptions"), QStringLiteral("Header")),
              QStringLiteral("last words  "));
}

}  // namespace
