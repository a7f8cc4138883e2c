#pragma once
// "HEX Editor": one element value byte by byte in the hex view, with a readout of the byte under the
// cursor read as numbers of several kinds, and an export of the bytes. The dialog holds its own copy
// of the value; nothing is written back into the data set.

#include "app/header_tools/hex_editor_window.h"
#include "framework/dialog.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

class QTableWidget;

class MCDlgHexEditor : public fw::Dialog {
public:
    enum {
        IDD = 187,
        IDC_TAG_NAME = 1037,
        IDC_VIEW_FRAME = 1028,
        IDC_READOUT = 1030,
        IDC_SIZE = 1035,
        IDC_CALCULATOR = 1034,
        IDC_EXPORT = 1024,
        IDC_HELP = 1014,
    };
    static constexpr unsigned kHelpContext = 0x200BB;
    static constexpr int kReadoutRows = 13;

    explicit MCDlgHexEditor(QWidget* parent = nullptr);
    ~MCDlgHexEditor() override;

    // Copies the bytes (none: no copy). When the copy cannot be made the dialog shows nothing.
    void SetValue(std::span<const uint8_t> bytes);
    uint64_t GetValueSize() const { return m_Value.size(); }

    // Starts a calculator program; replaceable (tests put their own here). True when it started.
    using CalculatorLauncher = std::function<bool(const QString& program)>;
    static CalculatorLauncher& Launcher();
    // The first calculator found on PATH, or empty.
    static QString FindCalculator();

    MCWndHexEditor& View() { return m_wndHexEditor; }
    QTableWidget* Readout() const;

    bool OnInitDialog() override;
    void OnCursorChanged();
    void OnClickList();
    void OnCalculator();
    void OnExport();
    void OnHelp();

    QString m_strTagName;
    QString m_strSize = QStringLiteral("Size : 0");

protected:
    void DoDataExchange(fw::DataExchange& dx) override;

private:
    std::vector<uint8_t> m_Value;
    MCWndHexEditor m_wndHexEditor;
};
