// Every dialog built from a template takes the mouse on each of its controls: a press at the centre
// of a control, sent through the dialog's window as the window system would, reaches that control
// (group boxes, frames and labels never lie over the controls they surround), and a drop-down list
// opens its list.
#include "app/header_tools/element_list_dialog.h"
#include "app/header_tools/hex_editor_dialog.h"
#include "app/header_tools/numeric_value_dialog.h"
#include "app/header_tools/sequence_list_dialog.h"
#include "app/open/open_dialogs.h"
#include "app/periphery/about_dlg.h"
#include "app/periphery/study_preview.h"
#include "dicom/dicom_file.h"
#include "framework/dialog.h"
#include "framework/hooks.h"
#include "framework/message_box.h"
#include "framework/support/qt_app.h"
#include "imaging/controls/wait_progress.h"
#include "print/print_preview.h"
#include "views/add_annotation_dialog.h"
#include "views/dialog_3d.h"
#include "views/paraxial_properties_dialog.h"
#include "views/view_paraxial_dialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>

namespace {

// The first widget a mouse press is delivered to: the one the window system's point lies on.
class PressWatcher : public QObject {
public:
    QPointer<QWidget> receiver;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::MouseButtonPress && o->isWidgetType() && !receiver)
            receiver = static_cast<QWidget*>(o);
        return false;
    }
};

bool TakesInput(fw::Ctl kind)
{
    switch (kind) {
    case fw::Ctl::Static:
    case fw::Ctl::GroupBox:
    case fw::Ctl::Frame:
    case fw::Ctl::Progress: return false;
    default: return true;
    }
}

}  // namespace

TEST(DialogControls, APressOnEveryControlOfEveryTemplateReachesIt)
{
    fwtest::app();
    fw::resetHooks();
    // Nothing a press may start leaves the test.
    fw::hooks().openUrl = [](const QString&) { return true; };
    fw::hooks().messageBox = [](const QString&, fw::Icon, int) { return fw::IdCancel; };
    fw::hooks().dialog = [](fw::Dialog&) { return fw::IdCancel; };
    fw::hooks().file = [](fw::FileChoice&) { return QStringList(); };

    CDicomFile header;
    // The program's dialogs as they are made (which registers their templates), not initialised.
    const std::vector<std::function<std::unique_ptr<fw::Dialog>()>> makers = {
        [] { return std::make_unique<CAboutDlg>(); },
        [] { return std::make_unique<MCDlgStudyPreview>(nullptr); },
        [] { return std::make_unique<MCDlgOpenSeries>(nullptr, opening::OpenSeriesFn{}); },
        [] { return std::make_unique<MCDlgOpenCDRom>(); },
        [] { return std::make_unique<MCDlgCreateDICOMDIR>(QString()); },
        [] { return std::make_unique<MCDlgListTags>(nullptr, QString()); },
        [&header] { return std::make_unique<MCDlgSQListTag>(header, QString()); },
        [] { return std::make_unique<MCDlgTagNumberSmall>(nullptr); },
        [] { return std::make_unique<MCDlgHexEditor>(); },
        [] { return std::make_unique<MCDlgWaitProgress>(); },
        [] { return std::make_unique<MCDlgPrintPreview>(nullptr); },
        [] { return std::make_unique<MCDlgAddAnnotation>(nullptr, nullptr); },
        [] { return std::make_unique<MCDialog3D>(nullptr, MCWindow3DFactory{}); },
        [] { return std::make_unique<MCDlgParaxialProperties>(); },
        [] { return std::make_unique<MCDlgViewParaxial>(MCParaxialImagesInput{}); },
    };
    std::vector<std::unique_ptr<fw::Dialog>> dialogs;
    std::set<int> made;
    for (const auto& make : makers) {
        dialogs.push_back(make());
        made.insert(dialogs.back()->templateId());
    }
    // A template no dialog above is made from is tried as the framework builds it.
    for (int id : fw::dialogTemplateIds())
        if (!made.contains(id))
            dialogs.push_back(std::make_unique<fw::Dialog>(id));
    EXPECT_GE(dialogs.size(), 15u);

    PressWatcher watcher;
    qApp->installEventFilter(&watcher);
    for (const auto& dialog : dialogs) {
        const fw::DialogTemplate* t = fw::findDialogTemplate(dialog->templateId());
        ASSERT_NE(t, nullptr);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get())) << t->caption.toStdString();
        QWindow* window = dialog->windowHandle();
        for (const fw::ControlDef& c : t->controls) {
            QWidget* control = c.id == -1 ? nullptr : dialog->GetDlgItem(c.id);
            if (!control || !TakesInput(c.kind) || !control->isVisibleTo(dialog.get()))
                continue;
            const std::string where = t->caption.toStdString() + ", control " + std::to_string(c.id);
            // A control the dialog disables for now is still one the user reaches later.
            control->setEnabled(true);
            // An empty list would not open.
            if (auto* combo = qobject_cast<QComboBox*>(control); combo && combo->count() == 0)
                combo->addItem(QStringLiteral("item"));
            const QPoint centre = control->mapTo(dialog.get(), control->rect().center());
            watcher.receiver = nullptr;
            QTest::mousePress(window, Qt::LeftButton, {}, centre);
            ASSERT_NE(watcher.receiver, nullptr) << where;
            // Pages of a dialog may share a place (one shown at a time, once initialised); then the
            // press reaches one of them.
            QWidget* taker = nullptr;
            for (const fw::ControlDef& other : t->controls) {
                QWidget* w = other.id == -1 ? nullptr : dialog->GetDlgItem(other.id);
                if (w && TakesInput(other.kind) &&
                    (w == watcher.receiver || w->isAncestorOf(watcher.receiver)))
                    taker = w;
            }
            EXPECT_TRUE(taker == control || (taker && taker->geometry() == control->geometry()))
                << where << " was covered by " << watcher.receiver->metaObject()->className() << " "
                << watcher.receiver->property("controlId").toInt();
            if (auto* combo = qobject_cast<QComboBox*>(control)) {
                EXPECT_TRUE(combo->view()->isVisible()) << where << ": the list did not open";
                combo->hidePopup();
            }
            // Let go away from every control, so no button is clicked.
            QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(1, 1));
            ASSERT_TRUE(dialog->isVisible()) << where;
        }
        dialog->hide();
    }
    qApp->removeEventFilter(&watcher);
    fw::resetHooks();
}
