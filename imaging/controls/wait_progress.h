#pragma once
// The modeless progress window of long operations on the UI thread (template 191): a message and a
// bar. While it exists, user input to the other windows is dropped, so the operation that pumps
// events between its steps is not re-entered.

#include "framework/dialog.h"
#include "framework/input.h"

#include <QElapsedTimer>

#include <memory>

class QProgressBar;

class MCDlgWaitProgress : public fw::Dialog {
public:
    enum { IDD = 191, IDC_PROGRESS = 1052, IDC_TEXT = 1063 };

    explicit MCDlgWaitProgress(QWidget* parent = nullptr);
    ~MCDlgWaitProgress() override;

    // Shows the window at once, modeless, over the parent (the main frame when null).
    bool Create(QWidget* parent = nullptr);
    void DestroyWindow();
    void SetRange(int lower, int upper);
    void SetPos(int pos);
    // One step as callers make it: the text, pushed to the window, the position, pending events.
    // The window is drawn again only when the show interval has passed since it last was (and at
    // the first step and the one that reaches the end of the range); events are handled at every
    // step.
    void Step(const QString& text, int pos);
    // The least time in milliseconds between two steps the window shows (20 at start).
    void SetShowInterval(int ms) { m_nShowInterval = ms; }

    QString m_strText = QStringLiteral("Please wait...");
    QProgressBar* m_Progress = nullptr;

    // The template (registered on first use; the resource tables may register the same one).
    static void RegisterTemplate();

protected:
    void DoDataExchange(fw::DataExchange& dx) override;

private:
    std::unique_ptr<fw::LongTask> busy_;
    int m_nShowInterval = 20;
    QElapsedTimer m_Shown;  // since the last step shown; invalid before the first
};
