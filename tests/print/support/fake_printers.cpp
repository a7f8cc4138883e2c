/*
 * Implements the test printer backend. queues() lists each spec's name and location, and
 * openQueue() builds a high-resolution printer that writes a PDF file for an openable spec.
 * nameOf() maps that printer back to its queue for as long as its output file is unchanged.
 * ScopedPrinterBackend installs a backend and clears the application's printer record both before
 * and after.
 */
#include "print/support/fake_printers.h"

#include "imaging/controls/app_helpers.h"

#include <QDir>

namespace printtest {

FakePrinterBackend::FakePrinterBackend(std::vector<FakePrinterSpec> printers, QString defaultName_,
                                       QString dir_)
    : specs(std::move(printers)), defaultName(std::move(defaultName_)), dir(std::move(dir_))
{
    // An empty folder falls back to the system temp folder.
    if (dir.isEmpty())
        dir = QDir::tempPath();
}

QList<PrinterEntry> FakePrinterBackend::queues() const
{
    QList<PrinterEntry> out;
    for (const FakePrinterSpec& s : specs)
        out.append({s.name, s.location});
    return out;
}

std::unique_ptr<QPrinter> FakePrinterBackend::openQueue(const QString& name) const
{
    for (const FakePrinterSpec& s : specs) {
        // A spec is skipped if its name differs, the name is empty, or it is unopenable; with no
        // match the result is null.
        if (s.name != name || name.isEmpty() || !s.canOpen)
            continue;
        auto p = std::make_unique<FakeQPrinter>(name);
        p->setOutputFormat(QPrinter::PdfFormat);
        p->setResolution(s.dpi);
        p->setFullPage(false);
        p->setPageLayout(QPageLayout(QPageSize(s.paper), s.orientation, s.marginsMm, QPageLayout::Millimeter,
                                     QMarginsF()));
        // The file count makes each name distinct. For example, queue "A" opened after two files
        // gives dir + "/A-2.pdf".
        const QString file = dir + QStringLiteral("/%1-%2.pdf").arg(name).arg(files.size());
        files.append(file);
        p->setOutputFileName(file);
        p->file_ = file;
        ++opened;
        return p;
    }
    return nullptr;
}

std::unique_ptr<QPrinter> FakePrinterBackend::openPdf() const
{
    return pdf ? PrinterBackend::openPdf() : nullptr;
}

QString FakePrinterBackend::nameOf(const QPrinter& printer) const
{
    const auto* fake = dynamic_cast<const FakeQPrinter*>(&printer);
    // A different output file means the PDF printer was chosen, so the base backend names it.
    return fake && printer.outputFileName() == fake->file_ ? fake->queue_ : PrinterBackend::nameOf(printer);
}

ScopedPrinterBackend::ScopedPrinterBackend(PrinterBackend* backend)
{
    ApplicationPrinter() = AppPrinter{};
    setPrinterBackend(backend);
}

ScopedPrinterBackend::~ScopedPrinterBackend()
{
    setPrinterBackend(nullptr);
    ApplicationPrinter() = AppPrinter{};
}

}  // namespace printtest
