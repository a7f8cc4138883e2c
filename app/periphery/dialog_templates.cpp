// Control tables of the about box (100) and the series preview (182).
#include "app/periphery/about_dlg.h"
#include "app/periphery/hyper_link.h"
#include "app/periphery/maker.h"
#include "app/periphery/study_preview.h"
#include "framework/dialog.h"
#include "framework/message_box.h"
#include "imaging/controls/edit_disabled.h"

#include <QLabel>
#include <QTabBar>
#include <QTreeWidget>

#include <mutex>

namespace periphery {

namespace {

using fw::Ctl;

// The icon control is a label holding the program's icon at 32 by 32 pixels.
QWidget* MakeIcon(QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setPixmap(AppIcon().pixmap(32, 32));
    return l;
}

QWidget* MakeAboutEdit(QWidget* parent) { return new MCEditDisabledMulti(parent); }
QWidget* MakeLink(QWidget* parent) { return new MCHyperLink(parent); }

// Each control row gives the id (-1 for controls the code never looks up), the kind, the text, the
// position and size, the flags, and for Custom a factory that makes the widget.
fw::DialogTemplate AboutTemplate()
{
    fw::DialogTemplate t;
    t.id = kAboutTemplate;
    t.caption = QStringLiteral("About Kelvane");
    t.cx = 273;
    t.cy = 206;
    t.controls = {
        {-1, Ctl::Custom, {}, 7, 11, 21, 20, 0, MakeIcon},
        {-1, Ctl::Static, QStringLiteral("Kelvane"), 45, 7, 108, 8},
        {-1, Ctl::Static, QStringLiteral("Version 1.2.0"), 45, 18, 50, 8},
        {kAboutBuildWidth, Ctl::Static, {}, 98, 18, 108, 8},
        {kAboutText, Ctl::Custom, {}, 45, 112, 221, 44, 0, MakeAboutEdit},
        {kAboutWebLink, Ctl::Custom, {}, 45, 162, 124, 8, 0, MakeLink},
        {kAboutMailLink, Ctl::Custom, {}, 45, 173, 108, 8, 0, MakeLink},
        {fw::IdOk, Ctl::DefButton, QStringLiteral("OK"), 212, 184, 54, 14},
    };
    return t;
}
QWidget* MakeRightLabel(QWidget* parent)
{
    auto* l = new QLabel(QStringLiteral("File: "), parent);
    // It is right-aligned so "File: " ends next to the slider placed after it.
    l->setAlignment(Qt::AlignRight | Qt::AlignTop);
    return l;
}
QWidget* MakeSpin(QWidget* parent) { return new MCSpinArrows(parent); }
QWidget* MakeTabs(QWidget* parent)
{
    auto* tabs = new QTabBar(parent);
    // The tabs keep their natural widths and draw no base line under them.
    tabs->setExpanding(false);
    tabs->setDrawBase(false);
    return tabs;
}
QWidget* MakeArea(QWidget* parent) { return new MCPreviewArea(parent); }
QWidget* MakeList(QWidget* parent) { return new QTreeWidget(parent); }

fw::DialogTemplate PreviewTemplate()
{
    fw::DialogTemplate t;
    t.id = kPreviewTemplate;
    t.caption = QStringLiteral("Series Preview");
    t.cx = 326;
    t.cy = 328;
    // The image area and the header list share one rectangle, and OnTabChanged shows one while
    // hiding the other.
    t.controls = {
        {-1, Ctl::GroupBox, QStringLiteral("Select File"), 7, 7, 312, 36},
        {-1, Ctl::Custom, {}, 12, 23, 18, 10, 0, MakeRightLabel},
        {kPreviewSlider, Ctl::Slider, {}, 32, 22, 105, 12},
        {kPreviewNumber, Ctl::Edit, {}, 139, 21, 36, 14, fw::ReadOnly},
        {kPreviewSpin, Ctl::Custom, {}, 174, 21, 10, 14, 0, MakeSpin},
        {kPreviewTabs, Ctl::Custom, {}, 7, 47, 312, 18, 0, MakeTabs},
        {kPreviewImage, Ctl::Custom, {}, 7, 65, 312, 237, 0, MakeArea},
        {kPreviewList, Ctl::Custom, {}, 7, 65, 312, 237, 0, MakeList},
        {fw::IdOk, Ctl::DefButton, QStringLiteral("Done"), 269, 307, 50, 14},
    };
    return t;
}

}  // namespace

void RegisterPeripheryTemplates()
{
    static std::once_flag once;
    // std::call_once runs the body once even across threads. The findDialogTemplate check keeps
    // any template already registered under the same id.
    std::call_once(once, [] {
        for (const fw::DialogTemplate& t : {AboutTemplate(), PreviewTemplate()})
            if (!fw::findDialogTemplate(t.id))
                fw::registerDialogTemplate(t);
    });
}

}  // namespace periphery
