#pragma once
// Where the program's printers come from: the system's print queues (CUPS, through QPrinterInfo),
// or a stand-in that a test installs, and always Qt's PDF output as one more printer, so a
// workstation without a queue can still make its reports.

#include <QList>
#include <QString>
#include <memory>

class QPrinter;

// The name the PDF printer is listed under: the one Qt's print dialog gives its PDF output. A CUPS
// queue name holds no blank, so it never names a queue.
inline constexpr char kPdfPrinterName[] = "Print to File (PDF)";
bool IsPdfPrinter(const QString& name);

struct PrinterEntry {
    QString name;
    QString location;
};

class PrinterBackend {
public:
    virtual ~PrinterBackend() = default;
    // Every printer: the queues in the order the system lists them, then the PDF printer.
    QList<PrinterEntry> printers() const;
    // The system's default queue; the PDF printer when the system names none.
    QString defaultPrinterName() const;
    // A printer ready to print: on the named queue with that queue's own page layout and copies,
    // or the PDF printer, which has no output file yet. Null when it cannot be opened.
    std::unique_ptr<QPrinter> open(const QString& name) const;
    // The printer a QPrinter prints to, after a print dialog may have changed it: the PDF printer
    // when it writes PDF, else its queue; empty when it prints to a file of another kind.
    virtual QString nameOf(const QPrinter& printer) const;

protected:
    virtual QList<PrinterEntry> queues() const = 0;
    // Empty when the system has no default queue.
    virtual QString defaultQueueName() const = 0;
    virtual std::unique_ptr<QPrinter> openQueue(const QString& name) const = 0;
    // Qt's PDF output laid out as a paper printer: A4 portrait at 600 dpi, the unprintable edge of
    // an office laser printer as its margins. Null when it cannot be made.
    virtual std::unique_ptr<QPrinter> openPdf() const;
};

// The system's print queues.
class SystemPrinterBackend : public PrinterBackend {
protected:
    QList<PrinterEntry> queues() const override;
    QString defaultQueueName() const override;
    std::unique_ptr<QPrinter> openQueue(const QString& name) const override;
};

// The backend every printer question goes to: the system's, unless another one is installed.
PrinterBackend& printerBackend();
// Installs a backend (not owned); null puts the system's back.
void setPrinterBackend(PrinterBackend* backend);
