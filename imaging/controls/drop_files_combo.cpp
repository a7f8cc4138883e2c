#include "imaging/controls/drop_files_combo.h"

#include "framework/commands.h"
#include "imaging/controls/app_helpers.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

namespace {
QString firstLocalFile(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return {};
    for (const QUrl& u : data->urls())
        if (u.isLocalFile())
            return u.toLocalFile();
    return {};
}
}  // namespace

MCDropFilesCombo::MCDropFilesCombo(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    setAcceptDrops(true);
    // The edit would insert a dropped URL as text; the combo box takes the drop instead.
    lineEdit()->setAcceptDrops(false);
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] {
        PumpMessages();
        notifyParent();
    });
    connect(this, &QComboBox::activated, this, [this] {
        PumpMessages();
        notifyParent();
    });
}

void MCDropFilesCombo::dragEnterEvent(QDragEnterEvent* e)
{
    if (!firstLocalFile(e->mimeData()).isEmpty())
        e->acceptProposedAction();
    else
        e->ignore();
}

void MCDropFilesCombo::dragMoveEvent(QDragMoveEvent* e)
{
    if (!firstLocalFile(e->mimeData()).isEmpty())
        e->acceptProposedAction();
    else
        e->ignore();
}

void MCDropFilesCombo::dropEvent(QDropEvent* e)
{
    const QString path = firstLocalFile(e->mimeData());
    if (path.isEmpty()) {
        e->ignore();
        return;
    }
    // Only the first of several dropped files is taken, and its path is kept whole.
    setEditText(path);
    e->acceptProposedAction();
    notifyParent();
}

void MCDropFilesCombo::notifyParent()
{
    // The owner may hold the box inside a layout widget or a group box: the nearest ancestor that
    // takes commands gets it, looking no further than the box's own window.
    for (QWidget* w = parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (auto* target = dynamic_cast<fw::CmdTarget*>(w)) {
            target->onCmdMsg(ID_LOAD_FILE, nullptr);
            return;
        }
}
