#pragma once
// Modal message boxes with the program's caption. Texts are shown exactly as given.

#include <QString>

class QWidget;

namespace fw {

enum class Icon { None, Error, Information, Warning, Question };

// Button sets and results are fixed numbers: the boxes and the test hooks pass them as plain ints.
enum Buttons : int {
    MbOk = 0,
    MbOkCancel = 1,
    MbAbortRetryIgnore = 2,
    MbYesNoCancel = 3,
    MbYesNo = 4,
    MbRetryCancel = 5
};
enum DialogResult : int {
    IdOk = 1,
    IdCancel = 2,
    IdAbort = 3,
    IdRetry = 4,
    IdIgnore = 5,
    IdYes = 6,
    IdNo = 7
};

inline constexpr const char* kCaption = "Kelvane";

// Shows the box (or asks hooks().messageBox) and returns the button pressed. UI thread only: on a
// worker it shows nothing and reports a misuse; workers record messages in fw::ThreadMessages.
int messageBox(QWidget* owner, const QString& text, Icon icon = Icon::Warning, int buttons = MbOk);
// Same, owned by the main frame when there is one.
int messageBox(const QString& text, Icon icon = Icon::Warning, int buttons = MbOk);
// A box with a caption of its own in place of the program's.
int messageBox(QWidget* owner, const QString& text, Icon icon, int buttons, const QString& caption);

}  // namespace fw
