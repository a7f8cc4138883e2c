#pragma once
// The modeless progress window of long operations on the UI thread (template 191): a message and a
// bar. While it exists, user input to the other windows is dropped, so the operation that pumps
// events between its steps is not re-entered.

#include "framework/dialog.h"
#include "framework/input.h"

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
    void Step(const QString& text, int pos);

    QString m_strText = QStringLiteral("Please wait...");
    QProgressBar* m_Progress = nullptr;

    // The template (registered on first use; the resource tables may register the same one).
    static void RegisterTemplate();

protected:
    void DoDataExchange(fw::DataExchange& dx) override;

private:
    std::unique_ptr<fw::LongTask> busy_;
};
