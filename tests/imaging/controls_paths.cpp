#include "imaging/controls/app_helpers.h"
#include "imaging/file_name.h"

#include <QCoreApplication>
#include <QPrinterInfo>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

TEST(Paths, FileNameFromPath)
{
    struct Case {
        const char* path;
        const char* name;
    };
    const Case cases[] = {
        {"/a/b.dcm", "b.dcm"},
        {"/a/", "/a/"},  // ends in a separator: the whole text
        {"x", "x"},
        {"C:\\a\\b.dcm", "C:\\a\\b.dcm"},  // a backslash is part of the name
        {"/data/C:\\a\\b.dcm", "C:\\a\\b.dcm"},
        {"", ""},
        {"/", "/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetFileNameFromPath(QString::fromUtf8(c.path)), QString::fromUtf8(c.name)) << c.path;
}

TEST(Paths, FileNameSplitsNameAndFolder)
{
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
    };
    const Case cases[] = {
        {"/a/b.dcm", "/a/", "b.dcm"},
        {"b.dcm", "", "b.dcm"},
        {"/a/b", "/a/", "b"},
        {"/a.d/b", "/a.d/", "b"},
        {"rel/dir/IM0001", "rel/dir/", "IM0001"},
        {"/a/", "/a/", ""},
    };
    for (const Case& c : cases) {
        MCFileName f(QString::fromUtf8(c.path));
        EXPECT_EQ(f.GetFolder(), QString::fromUtf8(c.folder)) << c.path;
        EXPECT_EQ(f.GetFileName(), QString::fromUtf8(c.name)) << c.path;
    }
    // Long parts are not cut.
    const QString longName = QString(300, u'n') + QStringLiteral(".dcm");
    const QString longDir = u'/' + QString(300, u'd') + u'/';
    MCFileName f(longDir + longName);
    EXPECT_EQ(f.GetFileName(), longName);
    EXPECT_EQ(f.GetFolder(), longDir);
}

TEST(Printer, NameOfTheApplicationsPrinter)
{
    SetApplicationPrinter(QString());
    const QString system = QPrinterInfo::defaultPrinterName();
    EXPECT_EQ(GetDefaultPrinterName(), system.isEmpty() ? QStringLiteral("Failed") : system);
    const QString longName = QStringLiteral("Clinic_Laser_Printer_Room_2_Second_Floor_Duplex");
    SetApplicationPrinter(longName);
    EXPECT_EQ(GetDefaultPrinterName(), longName);
    SetApplicationPrinter(QString());
}

TEST(Pump, DispatchesPendingEvents)
{
    int argc = 1;
    char name[] = "t";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    EXPECT_EQ(PumpMessages(), 0);
    EXPECT_TRUE(ran);
}

}  // namespace
