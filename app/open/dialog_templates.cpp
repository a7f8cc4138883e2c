// Control tables of the series selection (181), the new DICOMDIR (183) and the drive choice (34425).
#include "app/open/open_dialogs.h"
#include "framework/message_box.h"
#include "imaging/controls/edit_disabled.h"

#include <mutex>

namespace opening {

namespace {

using fw::Ctl;

// Built as a fresh value on each call, and RegisterOpenTemplates stores it. The tree is a Custom
// control whose factory makes an MCTreeDicomDir parented to the dialog. MCDlgOpenSeries later
// fetches it by kOpenSeriesTree and dynamic_casts it back, so any other widget type here would
// leave that dialog with no tree and both buttons disabled.
fw::DialogTemplate OpenSeriesTemplate()
{
    fw::DialogTemplate t;
    t.id = kOpenSeriesTemplate;
    t.caption = QStringLiteral("Select and open a DICOM series");
    t.cx = 340;
    t.cy = 250;
    t.controls = {
        {kOpenSeriesTree,
         Ctl::Custom,
         {},
         7,
         7,
         326,
         216,
         0,
         [](QWidget* p) -> QWidget* { return new MCTreeDicomDir(p); }},
        {fw::IdOk, Ctl::DefButton, QStringLiteral("Open Series"), 111, 229, 70, 14},
        {kOpenSeriesPreview, Ctl::Button, QStringLiteral("Preview Series..."), 185, 229, 70, 14},
        {fw::IdCancel, Ctl::Button, QStringLiteral("Cancel"), 279, 229, 54, 14},
    };
    return t;
}

fw::DialogTemplate CreateTemplate()
{
    fw::DialogTemplate t;
    t.id = kCreateDicomdirTemplate;
    t.caption = QStringLiteral("New DICOMDIR");
    t.cx = 290;
    t.cy = 176;
    // The two radios form one group that starts at kCreateAtFolder (fw::GroupStart).
    // MCDlgCreateDICOMDIR exchanges the group through that first id, so their order here fixes
    // m_nDestination: 0 means the selected folder and 1 means one level up. Group boxes take id
    // -1, and nothing in the dialogs looks them up.
    t.controls = {
        {-1, Ctl::GroupBox, QStringLiteral("Select Folder"), 7, 7, 276, 34},
        {kCreateFolder,
         Ctl::Custom,
         {},
         14,
         20,
         200,
         14,
         0,
         [](QWidget* p) -> QWidget* { return new MCEditDisabled(p); }},
        {kCreateBrowse, Ctl::Button, QStringLiteral("Browse..."), 220, 20, 56, 14},
        {-1, Ctl::GroupBox, QStringLiteral("Destination"), 7, 46, 276, 44},
        {kCreateAtFolder, Ctl::Radio, QStringLiteral("Create the DICOMDIR at the selected folder"), 14, 58,
         260, 10, fw::GroupStart},
        {kCreateOneLevelUp, Ctl::Radio,
         QStringLiteral("Create the DICOMDIR at the parent of the selected folder (one level up)"), 14, 73,
         262, 10},
        {-1, Ctl::GroupBox, QStringLiteral("Options"), 7, 95, 276, 44},
        {kCreateSubFolders, Ctl::CheckBox, QStringLiteral("Include sub-folders"), 14, 107, 200, 10},
        {kCreateOpen, Ctl::CheckBox, QStringLiteral("Open the DICOMDIR"), 14, 122, 200, 10},
        {fw::IdOk, Ctl::DefButton, QStringLiteral("OK"), 111, 155, 54, 14},
        {fw::IdCancel, Ctl::Button, QStringLiteral("Cancel"), 170, 155, 54, 14},
        {kCreateHelp, Ctl::Button, QStringLiteral("Help..."), 229, 155, 54, 14},
    };
    return t;
}

fw::DialogTemplate CdRomTemplate()
{
    fw::DialogTemplate t;
    t.id = kCdRomTemplate;
    t.caption = QStringLiteral("Select CD-Rom Drive");
    t.cx = 186;
    t.cy = 74;
    // The combo is the only data control. MCDlgOpenCDRom fills it with one entry per disc found
    // and reads its selected index back into m_nSelected.
    t.controls = {
        {-1, Ctl::GroupBox, QStringLiteral(" CD-Rom "), 7, 7, 172, 36},
        {kCdRomCombo, Ctl::ComboList, {}, 14, 20, 158, 60},
        {fw::IdOk, Ctl::DefButton, QStringLiteral("OK"), 68, 53, 54, 14},
        {fw::IdCancel, Ctl::Button, QStringLiteral("Cancel"), 125, 53, 54, 14},
    };
    return t;
}

}  // namespace

// Registers all three templates on the first call only, whatever id is asked for, and skips any id
// the registry already holds. std::call_once also makes concurrent first calls wait for that
// single registration. Returning id unchanged lets each dialog constructor call this inside its
// fw::Dialog base initializer, so registration happens before the base is built from that id.
int RegisterOpenTemplates(int id)
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (const fw::DialogTemplate& t : {OpenSeriesTemplate(), CreateTemplate(), CdRomTemplate()})
            if (!fw::findDialogTemplate(t.id))
                fw::registerDialogTemplate(t);
    });
    return id;
}

}  // namespace opening
