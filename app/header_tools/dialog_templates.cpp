/*
 * Builds the control tables of the four header dialogs as fw::DialogTemplate values and registers
 * them with the framework. Each builder sets the id, caption, size and controls. A custom control
 * carries a factory, which is called with the parent widget to make the tree, tab bar or readout
 * table. RegisterDialogTemplates runs its body under std::call_once and skips any id that
 * findDialogTemplate already knows, so a template registered earlier under the same id is kept.
 */
#include "app/header_tools/dialog_templates.h"

#include "framework/dialog.h"
#include "framework/message_box.h"

#include <QTabBar>
#include <QTreeWidget>

#include <mutex>

namespace header_tools {

namespace {

using fw::Ctl;

// Factory for the report lists (control 1007) of the tag and sequence dialogs.
QWidget* MakeTree(QWidget* parent) { return new QTreeWidget(parent); }
QWidget* MakeTabs(QWidget* parent)
{
    // The tabs keep the width of their text instead of stretching across the bar, and no base line
    // is drawn under them.
    auto* tabs = new QTabBar(parent);
    tabs->setExpanding(false);
    tabs->setDrawBase(false);
    return tabs;
}

// Layout 185, used by MCDlgListTags: its ids match that class's enum (1005 tabs, 1007 list, 1022
// and 1023 hide boxes, 1024 export, 1014 help). The three frames at y 287 form the box around the
// two check boxes, with two 1-unit-wide dividers.
fw::DialogTemplate ElementList()
{
    fw::DialogTemplate t;
    t.id = 185;
    t.caption = QStringLiteral("DICOM Tags");
    t.cx = 512;
    t.cy = 332;
    t.controls = {
        {-1, Ctl::Frame, {}, 5, 287, 500, 20},
        {-1, Ctl::Frame, {}, 106, 287, 1, 20},
        {-1, Ctl::Frame, {}, 206, 287, 1, 20},
        {1005, Ctl::Custom, {}, 5, 5, 500, 19, 0, MakeTabs},
        {1007, Ctl::Custom, {}, 5, 23, 500, 260, 0, MakeTree},
        {1022, Ctl::CheckBox, QStringLiteral("Hide zero length fields"), 10, 293, 85, 10},
        {1023, Ctl::CheckBox, QStringLiteral("Hide private fields"), 124, 293, 82, 10},
        {fw::IdOk, Ctl::DefButton, QStringLiteral("OK"), 262, 311, 54, 14},
        {fw::IdCancel, Ctl::Button, QStringLiteral("Cancel"), 319, 311, 54, 14},
        {1024, Ctl::Button, QStringLiteral("Export to text file..."), 376, 311, 71, 14},
        {1014, Ctl::Button, QStringLiteral("Help..."), 451, 311, 54, 14},
    };
    return t;
}

// Layout 186. Cancel is present but carries fw::Hidden, so Close (which is IdOk) is the only
// visible button.
fw::DialogTemplate SequenceList()
{
    fw::DialogTemplate t;
    t.id = 186;
    t.caption = QStringLiteral("SQ Tag List");
    t.cx = 341;
    t.cy = 281;
    t.controls = {
        {-1, Ctl::Frame, {}, 7, 7, 327, 24},
        {-1, Ctl::Frame, {}, 7, 236, 327, 20},
        {-1, Ctl::Frame, {}, 106, 236, 1, 20},
        {-1, Ctl::Static, QStringLiteral("Block:"), 14, 16, 33, 8},
        {1026, Ctl::ComboList, {}, 51, 13, 37, 102},
        {1007, Ctl::Custom, {}, 7, 40, 326, 194, 0, MakeTree},
        {1022, Ctl::CheckBox, QStringLiteral("Hide zero length fields"), 13, 241, 85, 10},
        {1023, Ctl::CheckBox, QStringLiteral("Hide private fields"), 112, 241, 82, 10},
        {fw::IdCancel, Ctl::Button, QStringLiteral("Cancel"), 228, 260, 50, 14, fw::Hidden},
        {fw::IdOk, Ctl::Button, QStringLiteral("Close"), 280, 260, 54, 14},
    };
    return t;
}

// Layout 34420: a framed static text above a list box, with Close as the default button.
fw::DialogTemplate NumericValues()
{
    fw::DialogTemplate t;
    t.id = 34420;
    t.caption = QStringLiteral("Number");
    t.cx = 161;
    t.cy = 206;
    t.controls = {
        {-1, Ctl::Frame, {}, 7, 7, 147, 18},
        {33091, Ctl::Static, QStringLiteral("Tag"), 13, 11, 136, 8},
        {33030, Ctl::ListBox, {}, 7, 29, 147, 150},
        {fw::IdOk, Ctl::DefButton, QStringLiteral("Close"), 104, 185, 50, 14},
    };
    return t;
}

// Layout 187. Frame 1028 takes the left-hand area, and control 1030 is made by MakeReadoutTable.
// Thin frames at y 215 and 287 divide the box that starts at y 197.
fw::DialogTemplate HexEditor()
{
    fw::DialogTemplate t;
    t.id = 187;
    t.caption = QStringLiteral("HEX Editor");
    t.cx = 510;
    t.cy = 346;
    t.controls = {
        {-1, Ctl::Frame, {}, 7, 7, 496, 22},
        {-1, Ctl::Frame, {}, 361, 197, 142, 122},
        {-1, Ctl::Frame, {}, 361, 215, 142, 1},
        {-1, Ctl::Frame, {}, 361, 287, 142, 1},
        {1037, Ctl::Static, {}, 13, 14, 480, 8},
        {1028, Ctl::Frame, {}, 7, 31, 350, 288},
        {1030, Ctl::Custom, {}, 361, 31, 142, 162, 0, MakeReadoutTable},
        {1035, Ctl::Static, {}, 371, 202, 120, 8},
        {1034, Ctl::Button, QStringLiteral("Calculator..."), 408, 296, 50, 14},
        {fw::IdOk, Ctl::DefButton, QStringLiteral("OK"), 265, 325, 58, 14},
        {fw::IdCancel, Ctl::Button, QStringLiteral("Cancel"), 325, 325, 58, 14},
        {1024, Ctl::Button, QStringLiteral("Export to file..."), 385, 325, 58, 14},
        {1014, Ctl::Button, QStringLiteral("Help..."), 445, 325, 58, 14},
    };
    return t;
}

}  // namespace

void RegisterDialogTemplates()
{
    static std::once_flag once;
    // call_once makes concurrent and repeated callers register the four templates only once.
    std::call_once(once, [] {
        for (const fw::DialogTemplate& t : {ElementList(), SequenceList(), NumericValues(), HexEditor()})
            if (!fw::findDialogTemplate(t.id))
                fw::registerDialogTemplate(t);
    });
}

}  // namespace header_tools
