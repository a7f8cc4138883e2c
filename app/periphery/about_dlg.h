#pragma once
// The about box (template 100): name, version and build width, a read-only text with the warning,
// the notices of the libraries the program is built on and the disclaimer, and the maker's links.

#include "framework/dialog.h"

#include <QString>

class MCEditDisabledMulti;
class MCHyperLink;

namespace periphery {

inline constexpr int kAboutTemplate = 100;
inline constexpr int kAboutBuildWidth = 1068;
inline constexpr int kAboutText = 1067;
inline constexpr int kAboutWebLink = 1066;
inline constexpr int kAboutMailLink = 1065;
// The About command's id.
inline constexpr int kAppAboutCommand = 57664;

// The text of the edit, paragraphs each ending with a blank line ("\r\n\r\n").
QString AboutText();

// Registers templates 100 and 182 once; the dialogs call it before they build themselves.
void RegisterPeripheryTemplates();

}  // namespace periphery

class CAboutDlg : public fw::Dialog {
public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    // Bound by DoDataExchange. The owner sets the edit's colour and cursor before the box shows.
    MCEditDisabledMulti* m_Edit = nullptr;
    MCHyperLink* m_WebLink = nullptr;
    MCHyperLink* m_MailLink = nullptr;

    bool OnInitDialog() override;

protected:
    void DoDataExchange(fw::DataExchange& dx) override;
};

// What the About command does: the box with its text on the button face and the arrow cursor,
// shown modally. Returns the dialog's result.
int ShowAboutBox(QWidget* parent = nullptr);
