// Input dispatch of the main view: mouse, wheel, keys and cursor, and the overlay surfaces the
// rubber band and the moved item are drawn on.
#include "views/kelvane_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

void CKelvaneView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        OnLButtonDown(event->position().toPoint());
    else if (event->button() == Qt::RightButton)
        OnRButtonDown(event->position().toPoint());
    else
        QWidget::mousePressEvent(event);
}

void CKelvaneView::mouseMoveEvent(QMouseEvent* event) { OnMouseMove(event->position().toPoint()); }

void CKelvaneView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        OnLButtonUp(event->position().toPoint());
    else
        QWidget::mouseReleaseEvent(event);
}

void CKelvaneView::wheelEvent(QWheelEvent* event) { OnMouseWheel(event->angleDelta().y()); }

void CKelvaneView::keyPressEvent(QKeyEvent* event) { OnKeyDown(event->key()); }

void CKelvaneView::keyReleaseEvent(QKeyEvent* event) { OnKeyUp(event->key()); }

void CKelvaneView::enterEvent(QEnterEvent* event)
{
    OnSetCursor();
    QWidget::enterEvent(event);
}

// Until the tools are built the view takes no input beyond what QWidget does.
void CKelvaneView::OnLButtonDown(QPoint) {}
void CKelvaneView::OnMouseMove(QPoint) {}
void CKelvaneView::OnLButtonUp(QPoint) {}
void CKelvaneView::OnRButtonDown(QPoint) {}
void CKelvaneView::OnMouseWheel(int) {}
void CKelvaneView::OnKeyDown(int) {}
void CKelvaneView::OnKeyUp(int) {}
bool CKelvaneView::OnSetCursor() { return false; }
bool CKelvaneView::UpdateToolCursor() { return false; }
void CKelvaneView::BeginOverlayDCs() {}
void CKelvaneView::BeginMoveOverlay() {}
void CKelvaneView::onTimer(int) {}
