/*
 * Registers the application's fixed resources with the framework: strings keyed by command or
 * resource id, the main menu tree, six toolbars as ordered id lists, and the keyboard
 * accelerators. Three small builders turn literal text into fw::MenuItem values, so the menu can
 * be written as nested initialiser lists. RegisterAppResources is the only exported entry point.
 * It runs four file-local helpers, and each passes one literal table to a single fw registration
 * call, so they share no state here. One numeric id ties a string, a menu entry, a toolbar button
 * and an accelerator to the same command, so a changed id must change in every table.
 */
#include "app/res/app_resources.h"

#include "framework/resources.h"

#include <QKeySequence>

namespace appres {
namespace {
using fw::MenuItem;

// A plain command entry. The empty vector means it has no submenu, and the id links it to the
// string table, toolbars and accelerators below. The label is read as UTF-8, so non-ASCII text can
// stay in the source literal.
MenuItem item(int id, const char* text) { return {id, QString::fromUtf8(text), {}}; }
// Separators come from MenuItem's own factory, so this file never builds one by hand.
MenuItem sep() { return MenuItem::separator(); }
// A submenu entry with id 0: it carries no command of its own, only a label and children. The
// children may themselves be popups, as the View menu's Toolbars, Zoom and Zoom Policy entries
// are.
MenuItem popup(const char* text, std::vector<MenuItem> sub)
{
    return {0, QString::fromUtf8(text), std::move(sub)};
}

// Most entries hold two parts split by a newline: a sentence describing the command, then a short
// name. For example, 57601 gives "Open existing DICOM file(s)" and "Open File(s)". Ids the header
// names use its constants; the others stay as numbers and must match the ids used in the menu,
// toolbars and accelerators below.
void registerStringTable()
{
    // Every id appears once in this list, but some texts repeat under different ids. kCmdHelp and
    // kCmdContextHelp both end in the short name "Help", and 32821 and 32783 share a description
    // but not a short name.
    fw::registerStrings({
        {104, QStringLiteral("Windows sockets initialization failed.")},
        {128, QStringLiteral("Kelvane\n\nKelvane\n\n\nKelvane.Document\nKelvane.Document")},
        {kAppTitle, QStringLiteral("Kelvane")},
        {kIdleMessage, QStringLiteral("For Help, press F1")},
        {kIndicatorCaps, QStringLiteral("CAP")},
        {kIndicatorNum, QStringLiteral("NUM")},
        {kIndicatorScroll, QStringLiteral("SCRL")},
        {9162, QStringLiteral("New Menu")},
        {9169, QStringLiteral("All Commands")},
        {9174, QStringLiteral("Built-in Menus")},
        // File
        {57601, QStringLiteral("Open existing DICOM file(s)\nOpen File(s)")},
        {32771, QStringLiteral("Open an existing DICOMDIR file\nOpen DICOMDIR")},
        {32890, QStringLiteral("Open a series from a DICOM CD-Rom\nOpen DICOM CD-Rom")},
        {32774, QStringLiteral("Create a new DICOMDIR in a selected folder\nCreate DICOMDIR")},
        {57600, QStringLiteral("Create a new document\nNew")},
        {57607, QStringLiteral("Print the active document\nPrint")},
        {57609, QStringLiteral("Display full pages\nPrint Preview")},
        {kCmdPrintSetup, QStringLiteral("Change the printer and printing options\nPrint Setup")},
        {kCmdExit, QStringLiteral("Quit the application\nExit")},
        // View
        {kCmdToolbar, QStringLiteral("Show or hide the toolbar\nToggle ToolBar")},
        {kCmdStatusBar, QStringLiteral("Show or hide the status bar\nToggle StatusBar")},
        {kCmdCustomize,
         QStringLiteral("Customize application appearance, toolbars, and menus\n&Customize...")},
        {kCmdViewMain, QStringLiteral("Enables the edit view mode \nEdit View Mode")},
        {kCmdViewSingle, QStringLiteral("Enables the single frame view mode\nSingle Frame View Mode")},
        {kCmdViewFour, QStringLiteral("Enables the four frames view mode\nFour Frames View Mode")},
        {kCmd3DWindow, QStringLiteral("Show the 3D window\n3D Window")},
        {kCmdFrameCombo, QStringLiteral("Select and display the active frame\nFrame Combo Box")},
        {kCmdZoomCombo, QStringLiteral("Select the zoom factor from this combo box\nZoom Combo Box")},
        {32879, QStringLiteral("Show the DICOM header of the active frame\nDICOM Header")},
        {32776, QStringLiteral("Shows or hides image annotations\nToggle Annotations")},
        {32778, QStringLiteral("Shows or hides texts and arrows\nToggle Text And Arrows")},
        {32779, QStringLiteral("Shows or hides image measurements\nToggle Measurements")},
        {32780, QStringLiteral("Shows or hides image overlays\nToggle Overlays")},
        {32833,
         QStringLiteral("Shows or hides paraxial and panoramic lines\nToggle Paraxials and Panoramics")},
        {32821, QStringLiteral("Displays the image at its actual size\nActual Size")},
        {32823, QStringLiteral("Zooms in every pane\nZoom In")},
        {32825, QStringLiteral("Zooms out every pane\nZoom Out")},
        {32827, QStringLiteral("Fits the image in every pane\nFit On Screen")},
        {32829, QStringLiteral("Fits the image width in every pane\nFit Width")},
        {32831, QStringLiteral("Fits the image height in every pane\nFit Height")},
        {32783, QStringLiteral("Displays the image at its actual size\nNo zoom policy")},
        {32787, QStringLiteral("Enlarges or shrink the image to fit in the window\nFit always")},
        {32789, QStringLiteral("Enlarges the image to fit in the window\nEnlarge to fit")},
        {32791, QStringLiteral("Shrinks the image to fit in the window\nShrink to fit")},
        // Frame
        {32847, QStringLiteral("Display the first frame\nFirst Frame")},
        {32846, QStringLiteral("Display the previous frame\nPrevious Frame")},
        {32848, QStringLiteral("Display the next frame\nNext Frame")},
        {32849, QStringLiteral("Display the last frame\nLast Frame")},
        {32895, QStringLiteral("Invert the order of the frames\nInvert Frame Order")},
        {32851, QStringLiteral("Save the active frame as image file\nSave As Image")},
        // Tools
        {32795, QStringLiteral("Selects the pan hand tool\nPan Hand Tool")},
        {32796, QStringLiteral("Selects the level-window tool\nLevel-Window Tool")},
        {32808, QStringLiteral("Selects the measure distance tool\nMeasure Distance Tool")},
        {32810, QStringLiteral("Selects the measure angle tool\nMeasure Angle Tool")},
        {32812, QStringLiteral("Selects the annotation text tool\nAnnotation Text Tool")},
        {32814, QStringLiteral("Selects the annotation arrow tool\nAnnotation Arrow Tool")},
        {32818, QStringLiteral("Selects the move annotation tool\nMove Annotation Tool")},
        {32816, QStringLiteral("Selects the erase annotation tool\nErase Annotation Tool")},
        {32802, QStringLiteral("Selects the zoom in - zoom out tool\nZoom In/Out Tool")},
        {32804, QStringLiteral("Selects the zoom window tool\nZoom Window Tool")},
        {32806, QStringLiteral("Selects the dynamic zoom tool\nDynamic Zoom Tool")},
        {32800, QStringLiteral("Inserts one or more paraxial lines\nParaxial Line Tool")},
        {32900,
         QStringLiteral("Enable the vertical to panoramic live paraxial line\nVertical Live Paraxial")},
        {32902, QStringLiteral("Enable the angular to panoramic live paraxial line\nAngular Live Paraxial")},
        {32798, QStringLiteral("Inserts one or more panoramic lines\nPanoramic Line Tool")},
        {32898, QStringLiteral("Edits the panoramic and paraxial lines\nEdit Lines")},
        {32917, QStringLiteral("Enables the Orthogonal MPR tool\nOrthoMPR Tool")},
        // Panoramic and paraxial
        {32903, QStringLiteral("Delete the current panoramic\nDelete Current Panoramic")},
        {32904, QStringLiteral("Delete all panoramics\nDelete All Panoramics")},
        {32905, QStringLiteral("View the first panoramic\nFirst Panoramic")},
        {32906, QStringLiteral("View the previous panoramic\nPrevious Panoramic")},
        {32907, QStringLiteral("View the next panoramic\nNext Panoramic")},
        {32908, QStringLiteral("View the last panoramic\nLast Panoramic")},
        {32946, QStringLiteral("Save the current panoramic image in a disk file\nExport As Image")},
        {32909, QStringLiteral("Delete the current paraxial\nDelete Current Paraxial")},
        {32910, QStringLiteral("Delete all the paraxials\nDelete All Paraxials")},
        {32911, QStringLiteral("View the first paraxial\nFirst Paraxial")},
        {32912, QStringLiteral("View the previous paraxial\nPrevious Paraxial")},
        {32913, QStringLiteral("View the next paraxial\nNext Paraxial")},
        {32914, QStringLiteral("View the last paraxial\nLast Paraxial")},
        {32941, QStringLiteral("Display a dialog box with paraxial images\nView Paraxials")},
        {32943, QStringLiteral(
                    "Save the paraxial images of the current panoramic line in disk files\nExport as Image")},
        {32915,
         QStringLiteral(
             "Adjust the length and the distance between the paraxial lines\nParaxial Lines Properties")},
        // Help
        {kCmdHelpTopics, QStringLiteral("List Help topics\nHelp Topics")},
        {kCmdHelp, QStringLiteral("Display help for current task or command\nHelp")},
        {kCmdContextHelp, QStringLiteral("Display help for clicked buttons, menus and windows\nHelp")},
        {kCmdAbout, QStringLiteral("Display program information, version number and copyright\nAbout")},
        {kCmdContact, QStringLiteral("Send a mail to the author\nContact Author")},
        {kCmdWebSite, QStringLiteral("Visit the author's web site\nAuthor's Web Site")},
        {57680, QStringLiteral("Switch to the next window pane\nNext Pane")},
        {57681, QStringLiteral("Switch back to the previous window pane\nPrevious Pane")},
    });
}

// The menu bar is one list of popups, in display order. In each label an & marks the mnemonic
// letter, and the text after a tab is the key shown beside the entry. For 57601, 32771, 32890,
// 32774 and 57607 it names the same Ctrl key that registerAccelTable binds, so a changed shortcut
// must change in both places.
void registerMainMenu()
{
    // Some commands in the string table get no menu entry here, such as kCmd3DWindow and the live
    // paraxial commands 32900 and 32902. kCmdHelp and kCmdContextHelp are bound in this file only
    // through the accelerator table.
    fw::registerMenu(
        kMainMenu,
        {
            popup("&File",
                  {item(57601, "&Open File(s)...\tCtrl+O"), item(32771, "Open &DICOMDIR...\tCtrl+D"),
                   item(32890, "Open DICOM &CD-ROM...\tCtrl+R"), item(32774, "&New DICOMDIR...\tCtrl+N"),
                   sep(), item(57607, "&Print...\tCtrl+P"), item(57609, "Print Pre&view"),
                   item(kCmdPrintSetup, "P&rint Setup..."), sep(), item(kCmdExit, "E&xit")}),
            popup("&View",
                  {popup("&Toolbars",
                         {item(kCmdToolbar, "&Toolbar"), sep(), item(kCmdCustomize, "&Customize...")}),
                   item(kCmdStatusBar, "&Status Bar"), sep(), item(kCmdViewMain, "Main Vie&w Mode"),
                   item(kCmdViewSingle, "Single &Frame View Mode"),
                   item(kCmdViewFour, "Fo&ur Frames View Mode"), sep(), item(32879, "&DICOM Header..."),
                   sep(), item(32776, "&Annotations"), item(32778, "T&exts And Arrows"),
                   item(32779, "&Measurements"), item(32780, "&Overlays"),
                   item(32833, "Para&xials and Panoramics"), sep(),
                   popup("&Zoom", {item(32821, "&Actual Size"), sep(), item(32823, "Zoom &In"),
                                   item(32825, "Zoom &Out"), sep(), item(32827, "&Fit On Screen"),
                                   item(32829, "Fit &Width"), item(32831, "Fit &Height")}),
                   popup("Zoom &Policy", {item(32783, "&No Zoom Policy"), sep(), item(32787, "&Fit Always"),
                                          item(32789, "&Enlarge To Fit"), item(32791, "&Shrink To Fit")})}),
            popup("Fr&ame", {item(32847, "&First Frame"), item(32846, "&Previous Frame"),
                             item(32848, "&Next Frame"), item(32849, "&Last Frame"), sep(),
                             item(32895, "&Invert Frame Order"), sep(), item(32851, "&Save As Image...")}),
            popup("&Tools", {item(32795, "&Pan Hand"),
                             item(32796, "&Level-Window"),
                             sep(),
                             item(32802, "&Zoom In/Out"),
                             item(32804, "Z&oom Window"),
                             item(32806, "&Dynamic Zoom"),
                             sep(),
                             item(32798, "P&anoramic Line"),
                             item(32800, "Pa&raxial Line"),
                             item(32898, "Edit Line&s"),
                             sep(),
                             item(32917, "Ort&hoMPR"),
                             sep(),
                             item(32808, "&Measure Distance"),
                             item(32810, "Meas&ure Angle"),
                             sep(),
                             item(32812, "Annotation &Text"),
                             item(32814, "Annotation Arro&w"),
                             sep(),
                             item(32816, "&Erase Annotation"),
                             item(32818, "Mo&ve Annotation")}),
            popup("&Panoramic",
                  {item(32903, "&Delete"), item(32904, "Delete &All"), sep(), item(32905, "View &First"),
                   item(32906, "View &Previous"), item(32907, "View &Next"), item(32908, "View &Last"), sep(),
                   item(32946, "Export As Image..."),
                   // The line file commands stand in a popup nothing shows: they are offered here.
                   sep(), item(32885, "&Save MPR Lines..."), item(32886, "&Load MPR Lines...")}),
            popup("Para&xial",
                  {item(32909, "&Delete"), item(32910, "Delete &All"), sep(), item(32911, "View &First"),
                   item(32912, "View &Previous"), item(32913, "View &Next"), item(32914, "View &Last"), sep(),
                   item(32941, "&View Paraxials..."), item(32943, "Export as Image...."), sep(),
                   item(32915, "Pr&operties...")}),
            popup("&Help",
                  {item(kCmdHelpTopics, "&Help Topics"), sep(), item(kCmdAbout, "&About Kelvane..."), sep(),
                   item(kCmdContact, "&Contact Author..."), item(kCmdWebSite, "Author's &Web Site...")}),
        });
}

// Each toolbar is an ordered list of command ids, and each 0 sits where a group of buttons ends.
// Every id listed here except 0 and the two combo boxes has a picture in the table of
// toolbar_icons.cpp.
void registerToolbars()
{
    // 32838 to 32840 are kCmdViewMain, kCmdViewSingle and kCmdViewFour, and 57664 and 57665 are
    // kCmdAbout and kCmdExit, written here as raw numbers. The three view modes therefore sit on
    // the main toolbar, not on kViewToolbar.
    fw::registerToolbar(kMainToolbar, {57601, 32771, 32890, 0, 57609, 57607, 0, 32838, 32839, 32840, 0, 32879,
                                       0, 57664, 0, 57665});
    // The frame combo box sits between the previous-frame and next-frame buttons. It has no menu
    // entry and no picture in toolbar_icons.cpp.
    fw::registerToolbar(kBrowseToolbar, {32847, 32846, kCmdFrameCombo, 32848, 32849});
    // The zoom combo leads this toolbar and offers the header's kZoomTable factors, 0.25 to 8.0.
    // The buttons after it follow the View > Zoom submenu in the same order.
    fw::registerToolbar(kZoomToolbar, {kCmdZoomCombo, 32821, 32823, 32825, 32827, 32829, 32831});
    // The five overlay toggles, in the same order as in the View menu.
    fw::registerToolbar(kViewToolbar, {32776, 32778, 32779, 32780, 32833});
    // This toolbar also holds the panoramic commands 32903 to 32908, ahead of the paraxial ones.
    // The two export commands, 32946 and 32943, appear only in the menus.
    fw::registerToolbar(kParaxialToolbar, {32903, 32904, 0, 32905, 32906, 32907, 32908, 0, 32909, 32910, 0,
                                           32911, 32912, 32913, 32914, 0, 32941, 0, 32915});
    // The Tools menu's commands in the same order, but with two breaks where the menu has six
    // separators. The menu also splits pan and level-window from the zoom tools, OrthoMPR from the
    // line tools, and measuring, annotating and erase or move from one another.
    fw::registerToolbar(kToolsToolbar, {32795, 32796, 32802, 32804, 32806, 0, 32798, 32800, 32898, 32917, 0,
                                        32808, 32810, 32812, 32814, 32816, 32818});
}

// F1 on kCmdHelp is the key the kIdleMessage string names. Shift+F1 goes to kCmdContextHelp, and
// Shift+F6 goes to 57681, the previous-pane counterpart of F6's 57680.
void registerAccelTable()
{
    // Qt::CTRL is QKeySequence's portable control modifier; on macOS it maps to the Command key.
    fw::registerAccelerators(kAccelTable, {
                                              {57601, QKeySequence(Qt::CTRL | Qt::Key_O)},
                                              {32771, QKeySequence(Qt::CTRL | Qt::Key_D)},
                                              {32890, QKeySequence(Qt::CTRL | Qt::Key_R)},
                                              {32774, QKeySequence(Qt::CTRL | Qt::Key_N)},
                                              {57607, QKeySequence(Qt::CTRL | Qt::Key_P)},
                                              {kCmdHelp, QKeySequence(Qt::Key_F1)},
                                              {kCmdContextHelp, QKeySequence(Qt::SHIFT | Qt::Key_F1)},
                                              {57680, QKeySequence(Qt::Key_F6)},
                                              {57681, QKeySequence(Qt::SHIFT | Qt::Key_F6)},
                                          });
}
}  // namespace

// Runs the four helpers once each. Strings, menus, toolbars and accelerators are separate
// registrations, tied together only by the command ids they share.
void RegisterAppResources()
{
    registerStringTable();
    registerMainMenu();
    registerToolbars();
    registerAccelTable();
}

}  // namespace appres
