/*
 * A QLabel that behaves as a link. Its text is underlined, and ApplyColor puts one of three
 * colours into the palette's WindowText after every change of hover state, visited state or
 * colours. Open passes the address to fw::openUrl.
 */
#include "app/periphery/hyper_link.h"

#include "framework/shell.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>

MCHyperLink::MCHyperLink(QWidget* parent) : QLabel(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setTextFormat(Qt::PlainText);
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    ApplyColor();
}

void MCHyperLink::SetColors(fw::ColorRef link, fw::ColorRef visited, fw::ColorRef hover)
{
    m_crLink = link;
    m_crVisited = visited;
    m_crHover = hover;
    ApplyColor();
}

QColor MCHyperLink::CurrentColor() const
{
    // Hover takes precedence over visited, and visited over the plain link colour.
    return fw::toQColor(m_bHover ? m_crHover : m_bVisited ? m_crVisited : m_crLink);
}

void MCHyperLink::ApplyColor()
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, CurrentColor());
    setPalette(p);
}

void MCHyperLink::Open()
{
    if (!m_strURL.isEmpty())
        fw::openUrl(m_strURL);
    // The link is marked visited even when no address is set.
    m_bVisited = true;
    ApplyColor();
}

void MCHyperLink::enterEvent(QEnterEvent* e)
{
    m_bHover = true;
    ApplyColor();
    QLabel::enterEvent(e);
}

void MCHyperLink::leaveEvent(QEvent* e)
{
    m_bHover = false;
    ApplyColor();
    QLabel::leaveEvent(e);
}

void MCHyperLink::mouseReleaseEvent(QMouseEvent* e)
{
    // It opens only on a left-button release inside the label, so pressing and then dragging off
    // it opens nothing.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
        Open();
        e->accept();
        return;
    }
    QLabel::mouseReleaseEvent(e);
}

void MCHyperLink::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        Open();
        e->accept();
        return;
    }
    QLabel::keyPressEvent(e);
}
