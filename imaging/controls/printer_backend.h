#pragma once
// Where the program's printers come from: the system's print queues (CUPS, through QPrinterInfo),
// or a stand-in that a test installs.

#include <QList>
#include <QString>
#include <memory>

class QPrinter;

struct PrinterEntry {
    QString name;
    QString location;
};

class PrinterBackend {
public:
    virtual ~PrinterBackend() = default;
    // Every printer, in the order the system lists them.
    virtual QList<PrinterEntry> printers() const = 0;
    // The system's default printer; empty when there is none.
    virtual QString defaultPrinterName() const = 0;
    // A printer ready to print on the named queue with that queue's own page layout and copies;
    // null when it cannot be opened.
    virtual std::unique_ptr<QPrinter> open(const QString& name) const = 0;
    // The queue a printer prints to, after a print dialog may have changed it; empty when it
    // prints to a file.
    virtual QString nameOf(const QPrinter& printer) const;
};

// The system's print queues.
class SystemPrinterBackend : public PrinterBackend {
public:
    QList<PrinterEntry> printers() const override;
    QString defaultPrinterName() const override;
    std::unique_ptr<QPrinter> open(const QString& name) const override;
};

// The backend every printer question goes to: the system's, unless another one is installed.
PrinterBackend& printerBackend();
// Installs a backend (not owned); null puts the system's back.
void setPrinterBackend(PrinterBackend* backend);
