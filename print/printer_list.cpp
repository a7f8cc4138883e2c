/*
 * Lists the machine's printers once into four parallel lists and feeds the printer box from them.
 * A choice in the box goes through SelectPrinter, which opens the printer, copies its layout and
 * copies into the application's printer record and then writes "PrinterConfig". ShowProperties
 * edits only the record's layout. GetDefaultPrinterName and ApplicationPrinter give the shared
 * record that the box selects from and writes to.
 */
#include "print/printer_list.h"

#include "framework/app_windows.h"
#include "framework/common_dialogs.h"
#include "framework/profile.h"
#include "imaging/controls/app_helpers.h"
#include "imaging/controls/printer_backend.h"

#include <QPrinter>

namespace {
const QString kSection = QStringLiteral("PrinterConfig");
}

MCEnumPrinters::MCEnumPrinters() { Enumerate(); }

MCEnumPrinters::~MCEnumPrinters() = default;

void MCEnumPrinters::Enumerate()
{
    // Each backend printer adds one entry to every list, so an index means the same printer in all
    // four and m_nCount equals their length.
    for (const PrinterEntry& e : printerBackend().printers()) {
        m_PrinterNames.append(e.name);
        m_ShareNames.append(QString());
        m_Locations.append(e.location);
        m_PortNames.append(QString());
        ++m_nCount;
    }
}

QString MCEnumPrinters::GetPrinterName(int index) const
{
    return index >= 0 && index < m_PrinterNames.size() ? m_PrinterNames[index] : QStringLiteral("Error");
}

QString MCEnumPrinters::GetPortName(int index) const
{
    return index >= 0 && index < m_PortNames.size() ? m_PortNames[index] : QStringLiteral("Error");
}

bool MCEnumPrinters::SelectPrinter(AppPrinter& printer, int index) const
{
    // An index outside the list passes the name "Error" to the backend, which then decides whether
    // it can be opened.
    return BuildDeviceHandles(printer, GetPrinterName(index));
}

bool MCEnumPrinters::BuildDeviceHandles(AppPrinter& printer, const QString& deviceName)
{
    std::unique_ptr<QPrinter> opened = printerBackend().open(deviceName);
    if (!opened)
        return false;
    printer.name = deviceName;
    // The record takes the opened printer's own layout and copies, which replaces any layout set
    // earlier through the properties.
    printer.layout = opened->pageLayout();
    printer.copies = opened->copyCount();
    SavePrinterConfig(printer);
    return true;
}

bool MCEnumPrinters::SavePrinterConfig(const AppPrinter& printer)
{
    if (!printer.isSet())
        return false;
    // A valid landscape layout stores 2; an invalid layout or a portrait layout stores 1.
    const int landscape =
        printer.layout.isValid() && printer.layout.orientation() == QPageLayout::Landscape ? 2 : 1;
    fw::Profile::writeString(kSection, QStringLiteral("PrinterName"), printer.name);
    fw::Profile::writeString(kSection, QStringLiteral("Spooler"), QStringLiteral("CUPS"));
    fw::Profile::writeString(kSection, QStringLiteral("Port"), QString());
    fw::Profile::writeInt(kSection, QStringLiteral("Landscape"), landscape);
    return true;
}

void MCEnumPrinters::ShowProperties(const QString& printerName, AppPrinter& printer, QWidget* owner)
{
    std::unique_ptr<QPrinter> opened = printerBackend().open(printerName);
    if (!opened)
        return;
    // The record's layout goes onto the printer first, so the page set-up starts from the current
    // choice and not from the printer's default.
    if (printer.layout.isValid())
        opened->setPageLayout(printer.layout);
    if (fw::pageSetupDialog(owner ? owner : fw::mainFrame(), *opened))
        printer.layout = opened->pageLayout();
}

MCComboPrinters::MCComboPrinters(QWidget* parent) : QComboBox(parent)
{
    FillPrinterList();
    connect(this, &QComboBox::activated, this, &MCComboPrinters::OnActivated);
}

MCComboPrinters::~MCComboPrinters() = default;

void MCComboPrinters::FillPrinterList()
{
    // The items keep the system's order; a drop-down list is not editable.
    setEditable(false);
    clear();
    for (int i = 0; i < m_Printers.m_nCount; ++i)
        addItem(m_Printers.GetPrinterName(i));
    SelectCurrentPrinter();
}

void MCComboPrinters::SelectCurrentPrinter()
{
    const QString name = GetDefaultPrinterName();
    const int n = count();
    for (int i = 0; i < n; ++i) {
        if (itemText(i).compare(name, Qt::CaseInsensitive) == 0) {
            setCurrentIndex(i);
            return;
        }
    }
    // The search starts at item 1 and wraps: with n = 3, k = 1, 2, 3 gives i = 1, 2, 0. With an
    // empty box the loop does not run, so there is no modulo by zero.
    for (int k = 1; k <= n; ++k) {
        const int i = k % n;
        if (itemText(i).startsWith(name, Qt::CaseInsensitive)) {
            setCurrentIndex(i);
            return;
        }
    }
    // When no item matches, the box shows no selection.
    setCurrentIndex(-1);
}

void MCComboPrinters::OnActivated(int index)
{
    if (index >= 0) {
        AppPrinter& app = ApplicationPrinter();
        const QString chosen = m_Printers.GetPrinterName(index);
        // This comparison is exact, while the preselection ignores case.
        if (!app.isSet() || chosen != app.name) {
            // If the printer cannot be opened, the box goes back to the item of the record's
            // printer.
            if (m_Printers.SelectPrinter(app, index))
                emit printerChanged();
            else
                SelectCurrentPrinter();
        }
    }
    // The focus leaves the box for its parent, or for the main frame when the box has no parent.
    if (QWidget* parent = parentWidget())
        parent->setFocus();
    else if (QWidget* frame = fw::mainFrame())
        frame->setFocus();
}

void MCComboPrinters::ShowSelectedProperties()
{
    // With no item selected the name stays empty, and no dialog is opened.
    const QString name = currentIndex() >= 0 ? currentText() : QString();
    if (!name.isEmpty())
        MCEnumPrinters::ShowProperties(name, ApplicationPrinter(), window());
}
