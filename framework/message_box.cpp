/*
 * Shows a modal message box on the UI thread, or hands it to a test hook. It maps the framework's
 * button-set and result numbers to and from QMessageBox standard buttons. The four-argument form
 * uses the program caption, and the form without an owner uses the main frame.
 */
#include "framework/message_box.h"
#include "framework/input.h"

#include "framework/hooks.h"
#include "framework/app_windows.h"
#include "framework/thread_messages.h"

#include <QApplication>
#include <QMessageBox>

namespace fw {

int messageBox(QWidget* owner, const QString& text, Icon icon, int buttons)
{
    return messageBox(owner, text, icon, buttons, QString::fromLatin1(kCaption));
}

int messageBox(QWidget* owner, const QString& text, Icon icon, int buttons, const QString& caption)
{
    // A box needs the UI thread: a worker records its message in a ThreadMessages for the thread
    // that joins it. Asked here anyway, nothing is shown and the answer is the box's first button
    // for a plain notice and cancel otherwise.
    const int unanswered = buttons == MbOk ? IdOk : IdCancel;
    if (!isUiThread()) {
        reportMisuse(Misuse::MessageOffUiThread, text);
        return unanswered;
    }
    WaitCursorLift lift;
    // The captioned hook is asked before the plain one. The wait cursor is lifted before either,
    // so a real box is answered with an arrow pointer.
    if (hooks().captionedMessageBox)
        return hooks().captionedMessageBox(caption, text, icon, buttons);
    if (hooks().messageBox)
        return hooks().messageBox(text, icon, buttons);
    // Without a widget application, as in a core-only test, no box can be shown, so the unanswered
    // result is returned.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return unanswered;

    QMessageBox box(owner);
    box.setWindowTitle(caption);
    box.setText(text);
    box.setTextFormat(Qt::PlainText);
    switch (icon) {
    case Icon::Error: box.setIcon(QMessageBox::Critical); break;
    case Icon::Information: box.setIcon(QMessageBox::Information); break;
    case Icon::Warning: box.setIcon(QMessageBox::Warning); break;
    case Icon::Question: box.setIcon(QMessageBox::Question); break;
    case Icon::None: break;
    }
    struct B {
        QMessageBox::StandardButton b;
        int id;
    };
    std::vector<B> set;
    // Any unknown button value falls back to OK alone.
    switch (buttons) {
    case MbOkCancel: set = {{QMessageBox::Ok, IdOk}, {QMessageBox::Cancel, IdCancel}}; break;
    case MbAbortRetryIgnore:
        set = {{QMessageBox::Abort, IdAbort}, {QMessageBox::Retry, IdRetry}, {QMessageBox::Ignore, IdIgnore}};
        break;
    case MbYesNoCancel:
        set = {{QMessageBox::Yes, IdYes}, {QMessageBox::No, IdNo}, {QMessageBox::Cancel, IdCancel}};
        break;
    case MbYesNo: set = {{QMessageBox::Yes, IdYes}, {QMessageBox::No, IdNo}}; break;
    case MbRetryCancel: set = {{QMessageBox::Retry, IdRetry}, {QMessageBox::Cancel, IdCancel}}; break;
    default: set = {{QMessageBox::Ok, IdOk}}; break;
    }
    QMessageBox::StandardButtons all;
    for (const B& b : set)
        all |= b.b;
    box.setStandardButtons(all);
    // The first button of each set is the default: OK, Abort, Yes or Retry.
    box.setDefaultButton(set.front().b);
    int pressed = box.exec();
    for (const B& b : set)
        if (pressed == b.b)
            return b.id;
    // Closing the box answers as its cancel button would.
    for (const B& b : set)
        if (b.id == IdCancel || b.id == IdNo)
            return b.id;
    // Reached only for sets with neither Cancel nor No, such as Abort/Retry/Ignore or OK alone;
    // there, closing the box answers with the first button.
    return set.front().id;
}

int messageBox(const QString& text, Icon icon, int buttons)
{
    // mainFrame() decides the owner; QMessageBox accepts a null owner.
    return messageBox(mainFrame(), text, icon, buttons);
}

}  // namespace fw
