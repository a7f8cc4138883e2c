#pragma once
// Small helpers shared by long operations and printing.

#include <QPageLayout>
#include <QString>
#include <memory>

class QPrinter;

// Dispatches every pending event of the UI thread; returns 0.
int PumpMessages();

// The application's printer: the one record of which printer prints and how (paper, orientation,
// margins, copies). Printer choice, properties and print set-up change it; every print and
// preview opens its printer from it. An empty name means the application has no printer yet.
struct AppPrinter {
    QString name;
    QPageLayout layout;
    int copies = 1;
    bool isSet() const { return !name.isEmpty(); }
};
AppPrinter& ApplicationPrinter();

// The printer the application prints to: the one chosen last, else the system's default queue,
// else the PDF printer (taken as the application's printer from then on, with its own layout);
// "Failed" when not even the PDF printer can be made.
QString GetDefaultPrinterName();
// Makes the named printer the application's, with that printer's own layout when it can be
// opened; an empty name forgets the printer.
void SetApplicationPrinter(const QString& name);
// The application's printer opened with the record's layout and copies; null when the application
// has no printer or it cannot be opened.
std::unique_ptr<QPrinter> OpenApplicationPrinter();
