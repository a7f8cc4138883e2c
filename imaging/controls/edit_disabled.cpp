#include "imaging/controls/edit_disabled.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPalette>

MCEditDisabled::MCEditDisabled(QWidget* parent) : QLineEdit(parent)
{
    m_crBackground = fw::fromQColor(QApplication::palette().color(QPalette::Button));
    setReadOnly(true);
    setFocusPolicy(Qt::NoFocus);
    ApplyLook();
}

void MCEditDisabled::ApplyLook()
{
    QPalette p = palette();
    const QColor c = fw::toQColor(m_crBackground);
    p.setColor(QPalette::Base, c);
    p.setColor(QPalette::Window, c);
    setPalette(p);
    setCursor(m_Cursor);
}

void MCEditDisabled::focusInEvent(QFocusEvent* e)
{
    // Focus is not taken: no caret, no keyboard input.
    e->ignore();
    clearFocus();
}

void MCEditDisabled::showEvent(QShowEvent* e)
{
    ApplyLook();
    QLineEdit::showEvent(e);
}
