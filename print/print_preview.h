#pragma once
// The "Print Preview" dialog: the report's pages in a preview, the printer and its properties, the
// clinic header and the layout options (each change stored at once and shown at once), page
// navigation and printing; and the direct print of the view's Print command.

#include "framework/dialog.h"
#include "print/print_view.h"

#include <QWidget>
#include <map>

class CKelvaneDoc;
class MCComboPrinters;
class QAction;
class QLabel;
class QToolBar;

// Shows a print view: its current page scaled into the widget on a dark background.
class PrintPreviewWidget : public QWidget {
public:
    explicit PrintPreviewWidget(CKelvaneDoc* doc, QWidget* parent = nullptr);
    MCPrintView& view() { return m_View; }
    // The widget's client area as the view's window, for the layout's screen units.
    void UpdateClient();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    MCPrintView m_View;
};

inline constexpr char kInstallPrinterFirst[] = "Please install a printer first!      ";
inline constexpr char kInstallPrinterFirstDirect[] = " Please install a printer first!      ";
inline constexpr char kPreviewFailed[] = "Failed to create print preview    ";

class MCDlgPrintPreview : public fw::Dialog {
public:
    enum {
        IDD = 193,
        IDC_PREVIEW_FRAME = 1053,
        IDC_PRINTERS = 1054,
        IDC_PROPERTIES = 1055,
        IDC_PRINT = 1056,
        IDC_PHONE = 1071,
        IDC_ADDRESS = 1072,
        IDC_COMPANY = 1077,
        IDC_WEB_PAGE = 1078,
        IDC_EMAIL = 1079,
        IDC_PRINT_3D = 1092,
        IDC_PRINT_SAGITTAL_CORONAL = 1093,
        IDC_PRINT_PARAXIALS = 1094,
        ID_FIRST_PAGE = 32918,
        ID_PREVIOUS_PAGE = 32919,
        ID_PAGE_LABEL = 32920,
        ID_NEXT_PAGE = 32921,
        ID_LAST_PAGE = 32922,
    };

    // Lists the printers (in the printer box).
    explicit MCDlgPrintPreview(CKelvaneDoc* doc, QWidget* parent = nullptr);
    ~MCDlgPrintPreview() override;

    bool OnInitDialog() override;
    // The stored header and options on the application's printer, with the print dialog and no
    // preview. mainView gives the view's pictures; may be empty.
    static void PrintDirect(CKelvaneDoc* doc, QWidget* owner, const MCViewPictures& mainView = {});
    void UpdatePageLabel(int currentPage, int pageCount);
    // The toolbar buttons enabled as their update handlers say.
    void UpdateToolbarStates();

    // Where the main view's pictures come from (set before the dialog runs).
    MCViewPictures m_ViewPictures;
    // The dialog's "Print" runs this in place of a direct print on the application's printer when
    // set (tests).
    std::function<void()> m_PrintHook;

    CKelvaneDoc* m_pDocument = nullptr;
    PrintPreviewWidget* m_pPreview = nullptr;
    MCPrintView* m_pPrintView = nullptr;
    QToolBar* m_pToolBar = nullptr;
    QLabel* m_pPageLabel = nullptr;
    MCComboPrinters* m_PrinterBox = nullptr;
    QString m_strCompany, m_strAddress, m_strPhone, m_strWebPage, m_strEmail;
    int m_bPrint3D = 0, m_bPrintSagittalCoronal = 0, m_bPrintParaxials = 0;

    QAction* toolAction(int id) const;

protected:
    void DoDataExchange(fw::DataExchange& dx) override;

private:
    void Rebuild();
    void OnHeaderChanged(int id);
    void OnOptionClicked(int id);
    void GoToPage(int page);
    void CreateToolBar();

    std::map<int, QAction*> m_Actions;
    bool m_bReady = false;
};
