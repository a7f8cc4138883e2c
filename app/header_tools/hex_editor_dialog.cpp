/*
 * Shows one element value in a hex view with a readout table beside it. SetValue copies the value
 * before DoModal, and OnInitDialog hands that copy to the view. The view points into the copy, so
 * every change of the copy first detaches the view. Each cursor change of the view fills the
 * readout's value column from the view's text getters, and a click on the readout gives the focus
 * back to the view. The buttons start a calculator, export the copy to a file or show help.
 */
#include "app/header_tools/hex_editor_dialog.h"

#include "app/header_tools/dialog_templates.h"
#include "app/header_tools/export_file.h"
#include "framework/app_windows.h"
#include "framework/common_dialogs.h"
#include "framework/message_box.h"

#include <QHeaderView>
#include <QIODevice>
#include <QMouseEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QTableWidget>

#include <algorithm>
#include <new>

namespace {

// Row labels of the readout, in the order OnCursorChanged fills the value column; rows 10 and 11
// stay blank in both columns.
const char* const kTypes[MCDlgHexEditor::kReadoutRows] = {"Char",
                                                          "Signed Byte",
                                                          "Unsigned Byte",
                                                          "Signed Short",
                                                          "Unsigned Short",
                                                          "Signed Long",
                                                          "Unsigned Long",
                                                          "Float",
                                                          "Double",
                                                          "String",
                                                          "",
                                                          "",
                                                          "Position"};

// The readout list reports every click, double click and right click once the list has handled it.
class ReadoutTable : public QTableWidget {
public:
    explicit ReadoutTable(QWidget* parent) : QTableWidget(parent) {}
    std::function<void()> clicked;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        QTableWidget::mouseReleaseEvent(e);
        if (clicked)
            clicked();
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        QTableWidget::mouseDoubleClickEvent(e);
        if (clicked)
            clicked();
    }
};

// Called inside the base-class initializer, so the dialog templates are registered before
// fw::Dialog is built from IDD.
int registerFirst()
{
    header_tools::RegisterDialogTemplates();
    return MCDlgHexEditor::IDD;
}

}  // namespace

// Creates the readout as a ReadoutTable; on any other table the constructor's dynamic_cast finds
// no clicked hook, and a click then leaves the focus where it is.
QWidget* header_tools::MakeReadoutTable(QWidget* parent) { return new ReadoutTable(parent); }

MCDlgHexEditor::MCDlgHexEditor(QWidget* parent) : fw::Dialog(registerFirst(), parent)
{
    mapCommand(IDC_CALCULATOR, [this] { OnCalculator(); });
    mapCommand(IDC_EXPORT, [this] { OnExport(); });
    mapCommand(IDC_HELP, [this] { OnHelp(); });
    if (auto* table = dynamic_cast<ReadoutTable*>(Readout()))
        table->clicked = [this] { OnClickList(); };
    // The readout is read while the view's cursor still stands on the byte meant.
    connect(
        &m_wndHexEditor, &MCWndHexEditor::cursorChanged, this, [this] { OnCursorChanged(); },
        Qt::DirectConnection);
}

// Detaches the view from m_Value before the members go, so the view holds no pointer into a freed
// buffer.
MCDlgHexEditor::~MCDlgHexEditor() { m_wndHexEditor.SetData(nullptr, 0); }

QTableWidget* MCDlgHexEditor::Readout() const { return item<QTableWidget>(IDC_READOUT); }

MCDlgHexEditor::CalculatorLauncher& MCDlgHexEditor::Launcher()
{
    // One launcher for all dialogs, kept for the program's life; replacing it changes every later
    // OnCalculator.
    static CalculatorLauncher launcher = [](const QString& program) {
        return QProcess::startDetached(program, {});
    };
    return launcher;
}

QString MCDlgHexEditor::FindCalculator()
{
    for (const char* name : {"gnome-calculator", "kcalc", "galculator", "qalculate-gtk"}) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!path.isEmpty())
            return path;
    }
    return QString();
}

void MCDlgHexEditor::SetValue(std::span<const uint8_t> bytes)
{
    // The view is detached first because assigning m_Value may move its buffer; shrink_to_fit asks
    // to free the old bytes before the new copy is made.
    m_wndHexEditor.SetData(nullptr, 0);
    m_Value.clear();
    m_Value.shrink_to_fit();
    if (bytes.empty())
        return;
    try {
        m_Value.assign(bytes.begin(), bytes.end());
    } catch (const std::bad_alloc&) {
        m_Value.clear();
    }
}

void MCDlgHexEditor::DoDataExchange(fw::DataExchange& dx)
{
    dx.text(IDC_SIZE, m_strSize);
    dx.text(IDC_TAG_NAME, m_strTagName);
}

bool MCDlgHexEditor::OnInitDialog()
{
    fw::Dialog::OnInitDialog();
    QTableWidget* readout = Readout();
    readout->setColumnCount(2);
    readout->setHorizontalHeaderLabels({QStringLiteral("Type"), QStringLiteral("Value")});
    readout->setColumnWidth(0, 90);
    readout->setColumnWidth(1, 90);
    readout->verticalHeader()->hide();
    readout->horizontalHeader()->setSectionsClickable(false);
    readout->setShowGrid(true);
    readout->setSelectionMode(QAbstractItemView::SingleSelection);
    readout->setSelectionBehavior(QAbstractItemView::SelectRows);
    readout->setEditTriggers(QAbstractItemView::NoEditTriggers);
    readout->setRowCount(kReadoutRows);
    // Rows as tall as a list's rows in the dialog font, and no taller than lets all thirteen show
    // under the header: the values the user reads last (Double, String, Position) must not need a
    // scroll.
    const int header = readout->horizontalHeader()->sizeHint().height();
    // Example: a 240-pixel table with a 1-pixel frame and a 20-pixel header leaves (240 - 2 - 20)
    // / 13 = 16 pixels a row, so with a 13-pixel font the list height 17 is cut to 16.
    const int room = (readout->height() - 2 * readout->frameWidth() - header) / kReadoutRows;
    const int rowHeight = std::max(1, std::min(readout->fontMetrics().height() + 4, room));
    // Rows lower than the header's default minimum must be allowed, or the computed height would
    // be raised again.
    readout->verticalHeader()->setMinimumSectionSize(1);
    readout->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    readout->verticalHeader()->setDefaultSectionSize(rowHeight);
    for (int row = 0; row < kReadoutRows; ++row) {
        const QColor shade = row % 2 == 0 ? QColor(224, 224, 224) : QColor(255, 255, 255);
        for (int column = 0; column < 2; ++column) {
            auto* cell = new QTableWidgetItem(column == 0 ? QString::fromLatin1(kTypes[row]) : QString());
            cell->setBackground(shade);
            cell->setForeground(QColor(0, 0, 0));
            readout->setItem(row, column, cell);
        }
    }

    // When the view cannot be created, the dialog ends with -1 before any data is attached.
    if (!m_wndHexEditor.Create(this)) {
        fw::messageBox(this, QStringLiteral("I can not create editor window    "), fw::Icon::Error);
        EndDialog(-1);
        return true;
    }
    if (QWidget* frame = GetDlgItem(IDC_VIEW_FRAME))
        m_wndHexEditor.setGeometry(frame->geometry());
    // An empty copy leaves the view without data and the size text at its initial "Size : 0".
    if (!m_Value.empty()) {
        m_wndHexEditor.SetData(m_Value.data(), m_Value.size());
        m_strSize = QStringLiteral("Size : %1").arg(m_Value.size());
        m_wndHexEditor.viewport()->update();
    }
    UpdateData(false);
    return true;
}

// Every row is rewritten, so a getter that returns empty text (cursor off the data or too few
// bytes left) clears its row; rows 10 and 11 always get empty text.
void MCDlgHexEditor::OnCursorChanged()
{
    const MCWndHexEditor& v = m_wndHexEditor;
    const QString values[kReadoutRows] = {
        v.GetCharText(), v.GetSByteText(), v.GetUByteText(),   v.GetSShortText(), v.GetUShortText(),
        v.GetLongText(), v.GetULongText(), v.GetFloatText(),   v.GetDoubleText(), v.GetStringText(),
        QString(),       QString(),        v.GetPositionText()};
    QTableWidget* readout = Readout();
    for (int row = 0; row < kReadoutRows; ++row)
        if (QTableWidgetItem* cell = readout->item(row, 1))
            cell->setText(values[row]);
}

// Clears the selection so no readout row looks chosen, and returns the focus to the view so the
// arrow keys keep moving its cursor.
void MCDlgHexEditor::OnClickList()
{
    Readout()->clearSelection();
    m_wndHexEditor.setFocus(Qt::OtherFocusReason);
}

void MCDlgHexEditor::OnCalculator()
{
    // An open calculator cannot be found and raised portably; a new one is started.
    const QString program = FindCalculator();
    // An empty launcher or no calculator on PATH starts nothing; either way the view gets the
    // focus back.
    if (!program.isEmpty() && Launcher())
        Launcher()(program);
    m_wndHexEditor.setFocus(Qt::OtherFocusReason);
}

void MCDlgHexEditor::OnExport()
{
    // An empty copy, which includes a value that could not be copied, exports nothing.
    if (m_Value.empty()) {
        fw::messageBox(this, QStringLiteral("There are not data for writing!    "), fw::Icon::Error);
        return;
    }
    fw::FileChoice choice;
    choice.mode = fw::FileChoice::Mode::Save;
    choice.fileName = QStringLiteral("Tag Data.bin");
    choice.filter = QStringLiteral("Binary Files (*.bin)|*.bin||");
    const QStringList chosen = fw::chooseFiles(fw::mainFrame(), choice);
    if (chosen.isEmpty())
        return;
    // The lambda reports success only when every byte was written; a short write makes
    // WriteFileReplacing keep any old file and return false.
    const bool written = header_tools::WriteFileReplacing(chosen.first(), [this](QIODevice& file) {
        return file.write(reinterpret_cast<const char*>(m_Value.data()), qint64(m_Value.size())) ==
               qint64(m_Value.size());
    });
    if (!written)
        fw::messageBox(this, QStringLiteral("The file could not be created    "), fw::Icon::Error);
}

void MCDlgHexEditor::OnHelp() { fw::showHelp(kHelpContext); }
