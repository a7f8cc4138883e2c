/*
 * Two read-only text controls, one single-line and one multi-line, share one look. Each
 * constructor takes the application palette's button colour as the background, and ApplyLook
 * pushes m_crBackground and m_Cursor into the widget. showEvent calls ApplyLook again, so values
 * the owner sets after construction take effect when the control appears.
 */
#include "imaging/controls/edit_disabled.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QScrollBar>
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
    // Both roles are set, so the background shows the same colour whichever role the style paints
    // the field with.
    p.setColor(QPalette::Base, c);
    p.setColor(QPalette::Window, c);
    setPalette(p);
    setCursor(m_Cursor);
}

void MCEditDisabled::focusInEvent(QFocusEvent* e)
{
    // Focus is not taken: no caret, no keyboard input.
    e->ignore();
    // Focus can still arrive through setFocus despite the NoFocus policy; clearing it at once
    // leaves the line edit without a caret.
    clearFocus();
}

void MCEditDisabled::showEvent(QShowEvent* e)
{
    ApplyLook();
    QLineEdit::showEvent(e);
}

MCEditDisabledMulti::MCEditDisabledMulti(QWidget* parent) : QPlainTextEdit(parent)
{
    m_crBackground = fw::fromQColor(QApplication::palette().color(QPalette::Button));
    setReadOnly(true);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setCursorWidth(0);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ApplyLook();
}

void MCEditDisabledMulti::ApplyLook()
{
    QPalette p = palette();
    const QColor c = fw::toQColor(m_crBackground);
    p.setColor(QPalette::Base, c);
    p.setColor(QPalette::Window, c);
    setPalette(p);
    // The text area is the viewport: the cursor shows there.
    viewport()->setCursor(m_Cursor);
    setCursor(m_Cursor);
}

void MCEditDisabledMulti::keyPressEvent(QKeyEvent* e)
{
    // Without text interaction the keys would do nothing: let them scroll the text instead.
    QScrollBar* bar = verticalScrollBar();
    switch (e->key()) {
    case Qt::Key_Up: bar->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case Qt::Key_Down: bar->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    case Qt::Key_PageUp: bar->triggerAction(QAbstractSlider::SliderPageStepSub); break;
    case Qt::Key_PageDown: bar->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
    case Qt::Key_Home: bar->triggerAction(QAbstractSlider::SliderToMinimum); break;
    case Qt::Key_End: bar->triggerAction(QAbstractSlider::SliderToMaximum); break;
    // Any other key is ignored, so it passes on to the parent widget instead of being swallowed
    // here.
    default: e->ignore(); return;
    }
    e->accept();
}

void MCEditDisabledMulti::showEvent(QShowEvent* e)
{
    ApplyLook();
    QPlainTextEdit::showEvent(e);
}
