// Shared by the header dialog tests: data sets built from elements, and hooks that answer the nested
// dialogs, message boxes, file choosers and help, recording what was asked.
#pragma once

#include "dicom/dicom_file.h"
#include "dicom/dicom_tag.h"
#include "dicom/support/data_sets.h"
#include "framework/dialog.h"
#include "framework/hooks.h"
#include "framework/message_box.h"
#include "framework/support/qt_app.h"

#include <QString>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <vector>

namespace ht {

// A data set of the given elements, in the order given.
inline std::unique_ptr<CDicomFile> DataSet(std::vector<std::unique_ptr<CDicomTag>> tags,
                                           bool explicitVR = true)
{
    auto file = std::make_unique<CDicomFile>();
    for (auto& t : tags)
        file->AppendTag(std::move(t));
    file->m_bExplicitVR = explicitVR;
    return file;
}

template <typename... T>
std::vector<std::unique_ptr<CDicomTag>> Tags(T&&... tags)
{
    std::vector<std::unique_ptr<CDicomTag>> v;
    (v.push_back(std::forward<T>(tags)), ...);
    return v;
}

struct Message {
    QString text;
    fw::Icon icon;
};

// Installs answering hooks for the life of the object.
struct Answers {
    std::vector<int> dialogs;  // template ids of the dialogs shown, in order
    std::vector<Message> messages;
    std::vector<unsigned> help;
    std::vector<fw::FileChoice> files;
    QStringList chosenFile;  // what the file chooser answers
    std::function<int(fw::Dialog&)> onDialog;

    Answers()
    {
        fwtest::app();
        fw::resetHooks();
        fw::hooks().dialog = [this](fw::Dialog& d) {
            dialogs.push_back(d.templateId());
            return onDialog ? onDialog(d) : int(fw::IdCancel);
        };
        fw::hooks().messageBox = [this](const QString& text, fw::Icon icon, int) {
            messages.push_back({text, icon});
            return int(fw::IdOk);
        };
        fw::hooks().help = [this](unsigned context) { help.push_back(context); };
        fw::hooks().file = [this](fw::FileChoice& choice) {
            files.push_back(choice);
            return chosenFile;
        };
    }
    ~Answers() { fw::resetHooks(); }
};

// The row of a report list that names the element, or null.
inline QTreeWidgetItem* RowOf(QTreeWidget* list, uint16_t group, uint16_t element)
{
    const QString g = QString::asprintf("%04X", group), e = QString::asprintf("%04X", element);
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = list->topLevelItem(i);
        if (row->text(0) == g && row->text(1) == e)
            return row;
    }
    return nullptr;
}

inline void Select(QTreeWidget* list, QTreeWidgetItem* row)
{
    list->clearSelection();
    if (row) {
        list->setCurrentItem(row);
        row->setSelected(true);
    }
}

inline QStringList Keys(QTreeWidget* list)
{
    QStringList keys;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        keys << list->topLevelItem(i)->text(0) + "," + list->topLevelItem(i)->text(1);
    return keys;
}

}  // namespace ht
