/*
 * The print preview dialog and the widget that draws its page. The dialog registers its control
 * template once, loads the saved header lines and layout options into its edits and check boxes,
 * and places a PrintPreviewWidget over the preview frame. That widget owns the MCPrintView that
 * lays out and draws the pages. Each edit or check box writes its value to that view and to the
 * profile, then Rebuild lays the pages out again and refreshes the page label and the toolbar. The
 * navigation buttons route through the dialog's command map, whose update handlers enable them
 * from the view's page count. PrintDirect prints with a view of its own and shows no dialog.
 */
#include "print/print_preview.h"

#include "framework/dc.h"
#include "framework/message_box.h"
#include "framework/profile.h"
#include "imaging/controls/app_helpers.h"
#include "print/printer_list.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>
#include <QPrinter>
#include <QResizeEvent>
#include <QToolBar>

namespace {

using D = MCDlgPrintPreview;

// Profile sections: the header lines are stored as strings under kInfo and the layout options as
// integers under kLayout.
const QString kInfo = QStringLiteral("Info");
const QString kLayout = QStringLiteral("Print Layout");

// The captions of the company fields, right-aligned and top-aligned against their edits.
QWidget* rightLabel(QWidget* parent, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignRight | Qt::AlignTop);
    return l;
}

void registerTemplate()
{
    // The static local runs the registration only on the first call. Later dialogs reuse the
    // registered template.
    static const bool once = [] {
        using fw::Ctl;
        fw::DialogTemplate t;
        t.id = D::IDD;
        t.caption = QStringLiteral("Print Preview");
        t.cx = 474;
        t.cy = 348;
        auto label = [](const char* text) {
            return [s = QString::fromLatin1(text)](QWidget* p) { return rightLabel(p, s); };
        };
        // Positions are in template units. Id -1 marks items the code never looks up. The printer
        // list's custom factory creates an MCComboPrinters.
        t.controls = {
            {1, Ctl::DefButton, QStringLiteral("Close"), 417, 327, 50, 14},
            {D::IDC_PREVIEW_FRAME, Ctl::Frame, QString(), 7, 23, 267, 318},
            {-1, Ctl::GroupBox, QStringLiteral("Printer"), 279, 19, 188, 50},
            {D::IDC_PRINTERS, Ctl::Custom, QString(), 285, 32, 176, 139, 0,
             [](QWidget* p) -> QWidget* { return new MCComboPrinters(p); }},
            {D::IDC_PROPERTIES, Ctl::Button, QStringLiteral("Properties..."), 285, 49, 54, 14},
            {D::IDC_PRINT, Ctl::Button, QStringLiteral("Print"), 342, 49, 54, 14},
            {-1, Ctl::GroupBox, QStringLiteral("Company"), 279, 70, 188, 98},
            {-1, Ctl::Custom, QString(), 284, 83, 32, 10, 0, label("Name:")},
            {-1, Ctl::Custom, QString(), 284, 99, 32, 10, 0, label("Address:")},
            {-1, Ctl::Custom, QString(), 284, 114, 32, 10, 0, label("Phone:")},
            {-1, Ctl::Custom, QString(), 284, 131, 32, 10, 0, label("Web:")},
            {-1, Ctl::Custom, QString(), 284, 147, 32, 10, 0, label("e-mail:")},
            {D::IDC_COMPANY, Ctl::Edit, QString(), 323, 81, 139, 14},
            {D::IDC_ADDRESS, Ctl::Edit, QString(), 323, 97, 139, 14},
            {D::IDC_PHONE, Ctl::Edit, QString(), 323, 113, 139, 14},
            {D::IDC_WEB_PAGE, Ctl::Edit, QString(), 323, 129, 139, 14},
            {D::IDC_EMAIL, Ctl::Edit, QString(), 323, 145, 139, 14},
            {-1, Ctl::GroupBox, QStringLiteral("Print Layout"), 279, 176, 188, 64},
            {D::IDC_PRINT_3D, Ctl::CheckBox, QStringLiteral("Print 3D Image"), 291, 191, 167, 10},
            {D::IDC_PRINT_SAGITTAL_CORONAL, Ctl::CheckBox,
             QStringLiteral("Print Sagittal and Coronal Images"), 291, 207, 167, 10},
            {D::IDC_PRINT_PARAXIALS, Ctl::CheckBox, QStringLiteral("Print Paraxial Images"), 291, 222, 167,
             10},
        };
        fw::registerDialogTemplate(t);
        return true;
    }();
    (void)once;
}

// Returns id unchanged. It runs in the constructor's base initializer, so the template is
// registered before fw::Dialog reads IDD.
int registered(int id)
{
    registerTemplate();
    return id;
}

// Ties each header edit to its profile key and to the dialog member holding its text.
// DoDataExchange, OnInitDialog and OnHeaderChanged each loop over this table.
struct HeaderLine {
    int id;
    const char* key;
    QString D::*member;
};
const HeaderLine kHeaderLines[] = {
    {D::IDC_COMPANY, "Company", &D::m_strCompany}, {D::IDC_ADDRESS, "Address", &D::m_strAddress},
    {D::IDC_PHONE, "Phone", &D::m_strPhone},       {D::IDC_WEB_PAGE, "Web Page", &D::m_strWebPage},
    {D::IDC_EMAIL, "e-mail", &D::m_strEmail},
};

// The same tie for the three layout check boxes, whose int members take part in the check
// exchange.
struct Option {
    int id;
    const char* key;
    int D::*member;
};
const Option kOptions[] = {
    {D::IDC_PRINT_3D, "Print 3D Image", &D::m_bPrint3D},
    {D::IDC_PRINT_SAGITTAL_CORONAL, "Print Sagittal Coronal", &D::m_bPrintSagittalCoronal},
    {D::IDC_PRINT_PARAXIALS, "Print Paraxial Images", &D::m_bPrintParaxials},
};

// The navigation buttons' pictures: a triangle pointing left or right, with a bar at the tip for
// the first and last page.
QIcon navigationIcon(bool right, bool bar)
{
    // A 16 x 16 transparent pixmap. The triangle spans x 5 to 11 and y 3 to 13, and the one-pixel
    // bar sits at x 12 or x 3, just past the tip.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 128));
    QPolygon tri;
    if (right)
        tri << QPoint(5, 3) << QPoint(11, 8) << QPoint(5, 13);
    else
        tri << QPoint(11, 3) << QPoint(5, 8) << QPoint(11, 13);
    p.drawPolygon(tri);
    if (bar)
        p.drawRect(right ? 12 : 3, 3, 1, 10);
    return QIcon(pm);
}

}  // namespace

// ---- preview widget ----

PrintPreviewWidget::PrintPreviewWidget(CKelvaneDoc* doc, QWidget* parent) : QWidget(parent), m_View(doc)
{
    // The dark background fills the area around the centred page.
    setBackgroundRole(QPalette::Dark);
    setAutoFillBackground(true);
    // The view asks for a repaint through this hook, and the widget schedules one.
    m_View.m_Invalidate = [this] { update(); };
    // Metrics are set at once, so a Recalc before the first paint already scales to this widget.
    UpdateClient();
}

void PrintPreviewWidget::UpdateClient() { m_View.m_Client = MetricsOfDevice(*this); }

void PrintPreviewWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    UpdateClient();
}

void PrintPreviewWidget::paintEvent(QPaintEvent*)
{
    // Read again on every paint, so MapPage centres the page for the widget's current size.
    UpdateClient();
    fw::DC dc(static_cast<QPaintDevice*>(this));
    m_View.OnDraw(dc, m_View.m_Client);
}

// ---- dialog ----

MCDlgPrintPreview::MCDlgPrintPreview(CKelvaneDoc* doc, QWidget* parent)
    : fw::Dialog(registered(IDD), parent), m_pDocument(doc)
{
    m_PrinterBox = item<MCComboPrinters>(IDC_PRINTERS);
    // The template's height includes the dropped list, as a drop-down list's does.
    if (m_PrinterBox)
        m_PrinterBox->resize(m_PrinterBox->width(), m_PrinterBox->sizeHint().height());

    // The properties may change the paper or orientation, so the pages are laid out again.
    mapCommand(IDC_PROPERTIES, [this] {
        if (m_PrinterBox)
            m_PrinterBox->ShowSelectedProperties();
        Rebuild();
    });
    mapNotify(IDC_PRINTERS, Notify::SelChange, [this] { Rebuild(); });
    mapCommand(IDC_PRINT, [this] {
        if (m_pPrintView)
            m_pPrintView->OnFilePrintDirect(this);
        // Printing lays the pages out for the printer, so the label and buttons are read back from
        // the view.
        UpdatePageLabel(m_pPrintView ? m_pPrintView->m_nCurrentPage : 0,
                        m_pPrintView ? m_pPrintView->m_nPageCount : 0);
        UpdateToolbarStates();
    });
    for (const HeaderLine& h : kHeaderLines)
        mapNotify(h.id, Notify::Change, [this, id = h.id] { OnHeaderChanged(id); });
    for (const Option& o : kOptions)
        mapCommand(o.id, [this, id = o.id] { OnOptionClicked(id); });

    // These read the view when called, not when mapped. Without a view both give 0, and notLast is
    // then false because 0 < -1 fails.
    auto current = [this] { return m_pPrintView ? m_pPrintView->m_nCurrentPage : 0; };
    auto count = [this] { return m_pPrintView ? m_pPrintView->m_nPageCount : 0; };
    auto notFirst = [current](fw::CmdUI& ui) { ui.Enable(current() > 0); };
    auto notLast = [current, count](fw::CmdUI& ui) { ui.Enable(current() < count() - 1); };
    // GoToPage(-1) leaves the page as it is and only refreshes the label. For example, on page 0
    // of 3, Next goes to 1, Last goes to 2 and First gives -1.
    mapCommand(
        ID_FIRST_PAGE, [this, current] { GoToPage(current() != 0 ? 0 : -1); }, notFirst);
    mapCommand(
        ID_PREVIOUS_PAGE, [this, current] { GoToPage(current() > 0 ? current() - 1 : -1); }, notFirst);
    mapCommand(
        ID_NEXT_PAGE, [this, current, count] { GoToPage(current() < count() - 1 ? current() + 1 : -1); },
        notLast);
    mapCommand(
        ID_LAST_PAGE, [this, current, count] { GoToPage(current() != count() - 1 ? count() - 1 : -1); },
        notLast);
}

MCDlgPrintPreview::~MCDlgPrintPreview() = default;

void MCDlgPrintPreview::DoDataExchange(fw::DataExchange& dx)
{
    // The member pointers let one loop exchange all five edits and all three check boxes.
    for (const HeaderLine& h : kHeaderLines)
        dx.text(h.id, this->*h.member);
    for (const Option& o : kOptions)
        dx.check(o.id, this->*o.member);
}

bool MCDlgPrintPreview::OnInitDialog()
{
    // Set false before UpdateData(false) fills the edits. The change notifications this raises
    // then return early in OnHeaderChanged and OnOptionClicked.
    m_bReady = false;
    fw::Dialog::OnInitDialog();

    // Without a printer the dialog ends with -1 and never builds a preview.
    if (!OpenApplicationPrinter()) {
        fw::messageBox(this, QString::fromLatin1(kInstallPrinterFirst), fw::Icon::Error);
        EndDialog(-1);
        return false;
    }

    const MCPrintSettings s = MCPrintSettings::Load();
    m_strCompany = s.company;
    m_strAddress = s.address;
    m_strPhone = s.phone;
    m_strWebPage = s.webPage;
    m_strEmail = s.email;
    m_bPrint3D = s.print3D;
    m_bPrintSagittalCoronal = s.printSagittalCoronal;
    m_bPrintParaxials = s.printParaxials;
    // Pushes the loaded values into the controls.
    UpdateData(false);
    // Long lines show from their start, as typed.
    for (const HeaderLine& h : kHeaderLines)
        if (auto* e = item<QLineEdit>(h.id))
            e->setCursorPosition(0);

    // The preview is created once. m_pPrintView points into it, and the widget is a child of the
    // dialog.
    if (!m_pPreview) {
        m_pPreview = new PrintPreviewWidget(m_pDocument, this);
        m_pPrintView = &m_pPreview->view();
    }
    if (QWidget* frame = GetDlgItem(IDC_PREVIEW_FRAME))
        m_pPreview->setGeometry(frame->geometry());
    // Refreshed after the geometry changes, so Recalc scales to the frame's size, not the default
    // one.
    m_pPreview->UpdateClient();
    // Settings, document and pictures all go in before Recalc, which builds the pages from them.
    m_pPrintView->ApplySettings(s);
    m_pPrintView->SetDocument(m_pDocument);
    m_pPrintView->m_ViewPictures = m_ViewPictures;
    m_pPrintView->Recalc();
    m_pPreview->show();
    m_pPreview->raise();

    CreateToolBar();
    UpdatePageLabel(m_pPrintView->m_nCurrentPage, m_pPrintView->m_nPageCount);
    UpdateToolbarStates();
    m_bReady = true;
    return true;
}

void MCDlgPrintPreview::CreateToolBar()
{
    // The bar is built once, even if the dialog is initialised again.
    if (m_pToolBar)
        return;
    m_pToolBar = new QToolBar(QStringLiteral("Standard"), this);
    m_pToolBar->setObjectName(QStringLiteral("Standard"));
    m_pToolBar->setIconSize(QSize(16, 16));
    m_pToolBar->setMovable(false);
    // Each action is kept under its command id in m_Actions. Triggering it runs the dialog's
    // handler for that id, then re-enables the buttons.
    auto add = [this](int id, const QIcon& icon) {
        QAction* a = m_pToolBar->addAction(icon, QString());
        a->setProperty("commandId", id);
        connect(a, &QAction::triggered, this, [this, id] {
            onCmdMsg(id, nullptr);
            UpdateToolbarStates();
        });
        m_Actions[id] = a;
    };
    add(ID_FIRST_PAGE, navigationIcon(false, true));
    add(ID_PREVIOUS_PAGE, navigationIcon(false, false));
    m_pPageLabel = new QLabel(m_pToolBar);
    m_pPageLabel->setMinimumWidth(40);
    m_pPageLabel->setAlignment(Qt::AlignCenter);
    // The label carries a command id but stays out of m_Actions, so UpdateToolbarStates never
    // enables or disables it.
    m_pPageLabel->setProperty("commandId", int(ID_PAGE_LABEL));
    m_pToolBar->addWidget(m_pPageLabel);
    add(ID_NEXT_PAGE, navigationIcon(true, false));
    add(ID_LAST_PAGE, navigationIcon(true, true));
    // The template leaves the dialog's top strip free for the bar.
    m_pToolBar->setGeometry(0, 0, width(), m_pToolBar->sizeHint().height());
    m_pToolBar->show();
}

QAction* MCDlgPrintPreview::toolAction(int id) const
{
    auto it = m_Actions.find(id);
    return it == m_Actions.end() ? nullptr : it->second;
}

void MCDlgPrintPreview::UpdatePageLabel(int currentPage, int pageCount)
{
    if (m_pPageLabel)
        m_pPageLabel->setText(QString::asprintf("%d/%d", currentPage + 1, pageCount));
}

void MCDlgPrintPreview::UpdateToolbarStates()
{
    // Each action's update handler fills a CmdUI. The action's enabled state changes only when
    // onCmdMsg reports the id handled.
    for (auto& [id, action] : m_Actions) {
        fw::CmdUI ui;
        ui.id = id;
        if (onCmdMsg(id, &ui))
            action->setEnabled(ui.enabled);
    }
}

void MCDlgPrintPreview::Rebuild()
{
    if (!m_pPrintView)
        return;
    m_pPrintView->Recalc();
    UpdatePageLabel(m_pPrintView->m_nCurrentPage, m_pPrintView->m_nPageCount);
    UpdateToolbarStates();
}

void MCDlgPrintPreview::OnHeaderChanged(int id)
{
    // Putting the stored lines into the edits is no edit of the user's.
    if (!m_bReady)
        return;
    // Reads every edit, but only the one that changed is copied and saved below.
    UpdateData(true);
    for (const HeaderLine& h : kHeaderLines) {
        if (h.id != id)
            continue;
        const QString& value = this->*h.member;
        QString MCPrintPages::*viewMember = nullptr;
        // Only ids from kHeaderLines are mapped to this handler, so the default branch is reached
        // only for IDC_EMAIL.
        switch (id) {
        case IDC_COMPANY: viewMember = &MCPrintPages::m_strCompany; break;
        case IDC_ADDRESS: viewMember = &MCPrintPages::m_strAddress; break;
        case IDC_PHONE: viewMember = &MCPrintPages::m_strPhone; break;
        case IDC_WEB_PAGE: viewMember = &MCPrintPages::m_strWebPage; break;
        default: viewMember = &MCPrintPages::m_strEmail; break;
        }
        if (m_pPrintView)
            m_pPrintView->*viewMember = value;
        // Stored under the line's own key, so the next dialog or direct print loads it.
        fw::Profile::writeString(kInfo, QString::fromLatin1(h.key), value);
    }
    Rebuild();
}

void MCDlgPrintPreview::OnOptionClicked(int id)
{
    if (!m_bReady)
        return;
    UpdateData(true);
    for (const Option& o : kOptions) {
        if (o.id != id)
            continue;
        // The dialog's member already holds the new state from UpdateData(true).
        const int value = this->*o.member;
        if (m_pPrintView) {
            if (id == IDC_PRINT_3D)
                m_pPrintView->m_bPrint3D = value;
            else if (id == IDC_PRINT_SAGITTAL_CORONAL)
                m_pPrintView->m_bPrintSagittalCoronal = value;
            else
                m_pPrintView->m_bPrintParaxials = value;
        }
        Rebuild();
        fw::Profile::writeInt(kLayout, QString::fromLatin1(o.key), value);
    }
}

void MCDlgPrintPreview::GoToPage(int page)
{
    if (!m_pPrintView)
        return;
    // A negative page means no move. The page is not bounded here: the navigation handlers pass
    // only -1 or a page from 0 to count - 1.
    if (page >= 0) {
        m_pPrintView->m_nCurrentPage = page;
        m_pPreview->update();
    }
    UpdatePageLabel(m_pPrintView->m_nCurrentPage, m_pPrintView->m_nPageCount);
}

void MCDlgPrintPreview::PrintDirect(CKelvaneDoc* doc, QWidget* owner, const MCViewPictures& mainView)
{
    // Makes the system's default printer the application's when it has none yet.
    GetDefaultPrinterName();
    // A direct print has no dialog to end, so a missing printer only shows a message.
    if (!OpenApplicationPrinter()) {
        fw::messageBox(owner, QString::fromLatin1(kInstallPrinterFirstDirect), fw::Icon::Error);
        return;
    }
    const MCPrintSettings s = MCPrintSettings::Load();
    if (!doc)
        return;
    // A direct print has no window: the view's client area is empty, at the screen's resolution.
    MCPrintView view(doc);
    view.m_Client = DeviceMetrics{};
    view.ApplySettings(s);
    view.m_ViewPictures = mainView;
    // Recalc lays the pages out before OnFilePrint prints them.
    view.Recalc();
    view.OnFilePrint(owner);
}
