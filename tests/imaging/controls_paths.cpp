/*
 * Tests path-splitting helpers, the choice of the application's printer name and the event pump.
 * Printer lookups go through a PrinterBackend installed with setPrinterBackend; the test backend
 * holds at most one queue and a default name that need not match it. It is removed again at the
 * end so later code does not use it. The application printer is cleared before each case, so the
 * name comes from the backend or the PDF fallback.
 */
#include "framework/support/qt_app.h"
#include "imaging/controls/app_helpers.h"
#include "imaging/controls/printer_backend.h"
#include "imaging/file_name.h"

#include <QPrinter>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Only '/' separates: the result is the text after the last '/', but when nothing follows it, or
// there is no '/', the whole input comes back.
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

// The folder keeps its trailing '/'; without any '/' it is empty, and a dot in a folder name does
// not split anything.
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

// The machine's own queues never reach this test: a backend with at most one queue stands in.
class OneQueue : public PrinterBackend {
public:
    // An empty queue means the backend lists no queues; defaultQueue may name a queue that is not
    // listed, as "Gone" does.
    QString queue, defaultQueue;

protected:
    QList<PrinterEntry> queues() const override
    {
        // The single entry carries an empty second field.
        return queue.isEmpty() ? QList<PrinterEntry>{} : QList<PrinterEntry>{{queue, QString()}};
    }
    QString defaultQueueName() const override { return defaultQueue; }
    std::unique_ptr<QPrinter> openQueue(const QString& name) const override
    {
        // Only the exact listed name opens; any other name, including an empty one, gives no
        // printer.
        if (name.isEmpty() || name != queue)
            return nullptr;
        auto printer = std::make_unique<QPrinter>();
        // The opened printer writes a PDF rather than to a device.
        printer->setOutputFormat(QPrinter::PdfFormat);
        return printer;
    }
};

TEST(Printer, NameOfTheApplicationsPrinter)
{
    // Called before any printer is opened.
    fwtest::app();
    OneQueue backend;
    setPrinterBackend(&backend);
    // A long queue name (47 characters) is kept whole.
    const QString longName = QStringLiteral("Clinic_Laser_Printer_Room_2_Second_Floor_Duplex");
    const struct {
        QString queue, defaultQueue, expected;
    } cases[] = {
        {longName, longName, longName},
        {longName, QString(), QStringLiteral("Print to File (PDF)")},
        {QString(), QString(), QStringLiteral("Print to File (PDF)")},
        {QString(), QStringLiteral("Gone"), QStringLiteral("Print to File (PDF)")},
    };
    for (const auto& c : cases) {
        backend.queue = c.queue;
        backend.defaultQueue = c.defaultQueue;
        SetApplicationPrinter(QString());
        EXPECT_EQ(GetDefaultPrinterName(), c.expected) << c.defaultQueue.toStdString();
    }
    // A name set explicitly is returned as is, ahead of the backend's default.
    SetApplicationPrinter(longName);
    EXPECT_EQ(GetDefaultPrinterName(), longName);
    // Clears the printer and uninstalls the backend so nothing from this test leaks into later
    // ones.
    SetApplicationPrinter(QString());
    setPrinterBackend(nullptr);
}

TEST(Pump, DispatchesPendingEvents)
{
    fwtest::app();
    bool ran = false;
    // A zero-delay timer is queued, so it runs only if PumpMessages dispatches pending events; the
    // pump returns 0 here.
    QTimer::singleShot(0, [&] { ran = true; });
    EXPECT_EQ(PumpMessages(), 0);
    EXPECT_TRUE(ran);
}

}  // namespace
