#pragma once
// The printers of the machine, the choice of the application's printer and its properties, and
// the printer box of the print preview.

#include <QComboBox>
#include <QStringList>

struct AppPrinter;

class MCEnumPrinters {
public:
    // Lists the printers at once.
    MCEnumPrinters();
    virtual ~MCEnumPrinters();

    // Fills the lists from the printer backend; CUPS has no share or port names, so those entries
    // are empty.
    void Enumerate();
    // Entry index of the names or the ports; "Error" outside the list.
    QString GetPrinterName(int index) const;
    QString GetPortName(int index) const;
    // Makes printer index the one the record describes; false (record unchanged) when it cannot
    // be opened.
    bool SelectPrinter(AppPrinter& printer, int index) const;
    // The named printer, with its own layout and copies, into the record, and the choice written
    // to "PrinterConfig"; false (record unchanged) when the printer cannot be opened.
    static bool BuildDeviceHandles(AppPrinter& printer, const QString& deviceName);
    // Writes "PrinterConfig": name, spooler, port and orientation (1 portrait, 2 landscape).
    // False, writing nothing, when the record names no printer.
    static bool SavePrinterConfig(const AppPrinter& printer);
    // The page set-up of the named printer on the record's layout; OK keeps the new layout in the
    // record. Nothing happens when the printer cannot be opened.
    static void ShowProperties(const QString& printerName, AppPrinter& printer, QWidget* owner);

    int m_nCount = 0;
    QStringList m_PrinterNames;
    QStringList m_Locations;
    QStringList m_ShareNames;
    QStringList m_PortNames;
};

// The printer box: the printers in the order the system lists them, the application's printer
// preselected. Choosing another printer (mouse or keyboard) makes it the application's printer.
class MCComboPrinters : public QComboBox {
    Q_OBJECT
public:
    // The printers are listed once, here, and the box filled.
    explicit MCComboPrinters(QWidget* parent = nullptr);
    ~MCComboPrinters() override;

    // Fills the box and selects the application's printer: an item of exactly its name (case
    // blind) first, else the first item beginning with it, searching from item 1 round to item 0.
    void FillPrinterList();
    // A choice: applied only when it is not the printer in use already, so a layout set through
    // "Properties..." survives reopening the list; a printer that cannot be opened leaves the
    // application's printer and puts it back in the box. Then the focus goes to the parent.
    void OnActivated(int index);
    // Page set-up of the selected printer on the application's printer record.
    void ShowSelectedProperties();
    const MCEnumPrinters& printers() const { return m_Printers; }

signals:
    // The application's printer changed through the box.
    void printerChanged();

private:
    void SelectCurrentPrinter();

    MCEnumPrinters m_Printers;
};
