#pragma once
// A combo box that takes a file dropped on it: the file's path becomes its text, and its owner (the
// nearest ancestor that is a fw::CmdTarget) is told with command 31001, as it is when the user
// edits the text or picks an item.

#include <QComboBox>

class MCDropFilesCombo : public QComboBox {
public:
    enum { ID_LOAD_FILE = 31001 };
    explicit MCDropFilesCombo(QWidget* parent = nullptr);

protected:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void notifyParent();
};
