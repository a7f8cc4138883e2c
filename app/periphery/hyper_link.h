#pragma once
// A link label: its text in the link colour, the hover colour under the mouse and the visited
// colour once opened; a click (or Space and Enter when it has the focus) opens its address through
// fw::openUrl.

#include "framework/format.h"

#include <QLabel>
#include <QString>

class MCHyperLink : public QLabel {
public:
    explicit MCHyperLink(QWidget* parent = nullptr);

    // The address opened; the shown text stays the label's own.
    void SetURL(const QString& url) { m_strURL = url; }
    const QString& GetURL() const { return m_strURL; }
    void SetColors(fw::ColorRef link, fw::ColorRef visited, fw::ColorRef hover);
    bool IsVisited() const { return m_bVisited; }
    bool IsHovered() const { return m_bHover; }
    // The colour the text is drawn in now.
    QColor CurrentColor() const;
    // What a click does: opens the address and marks the link visited.
    void Open();

protected:
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void ApplyColor();

    QString m_strURL;
    fw::ColorRef m_crLink = fw::rgb(0, 0, 255);
    fw::ColorRef m_crVisited = fw::rgb(128, 0, 128);
    fw::ColorRef m_crHover = fw::rgb(255, 0, 0);
    bool m_bVisited = false;
    bool m_bHover = false;
};
