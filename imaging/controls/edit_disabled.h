#pragma once
// An edit that looks read-only: it takes no keyboard focus (no caret), shows its own cursor and
// paints its background in its own colour (the button face by default).

#include "framework/format.h"

#include <QCursor>
#include <QLineEdit>
#include <QPlainTextEdit>

class MCEditDisabled : public QLineEdit {
public:
    explicit MCEditDisabled(QWidget* parent = nullptr);

    // Set by the owner before the control is shown; ApplyLook() applies changes made later.
    fw::ColorRef m_crBackground;
    QCursor m_Cursor{Qt::ArrowCursor};
    void ApplyLook();

protected:
    void focusInEvent(QFocusEvent* e) override;
    void showEvent(QShowEvent* e) override;
};

// The multi-line form, for a longer text to read: the same look, and the text scrolls vertically.
// It may hold the focus so the keys can scroll it, but it shows no caret, selects nothing and takes
// no typing.
class MCEditDisabledMulti : public QPlainTextEdit {
public:
    explicit MCEditDisabledMulti(QWidget* parent = nullptr);

    fw::ColorRef m_crBackground;
    QCursor m_Cursor{Qt::ArrowCursor};
    void ApplyLook();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;
};
