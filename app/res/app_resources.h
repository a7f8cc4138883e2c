#pragma once
// The application's resource tables: the string table, menu 128, the six toolbars and accelerator
// table 128. Registered once at start-up (and by the tests).

#include <array>

namespace appres {

inline constexpr int kMainMenu = 128;
inline constexpr int kAccelTable = 128;
inline constexpr int kMainToolbar = 128;
inline constexpr int kViewToolbar = 135;
inline constexpr int kBrowseToolbar = 136;
inline constexpr int kZoomToolbar = 137;
inline constexpr int kParaxialToolbar = 139;
inline constexpr int kToolsToolbar = 140;

inline constexpr int kIdleMessage = 57345;  // "For Help, press F1"
inline constexpr int kAppTitle = 57344;
inline constexpr int kIndicatorCaps = 59137;
inline constexpr int kIndicatorNum = 59138;
inline constexpr int kIndicatorScroll = 59139;

// Command ids the shell handles itself.
inline constexpr int kCmdAbout = 57664;
inline constexpr int kCmdPrintSetup = 57606;
inline constexpr int kCmdExit = 57665;
inline constexpr int kCmdHelpTopics = 57667;
inline constexpr int kCmdHelpFinder = 57671;
inline constexpr int kCmdHelp = 57670;
inline constexpr int kCmdContextHelp = 57669;
inline constexpr int kCmdToolbar = 59392;
inline constexpr int kCmdStatusBar = 59393;
inline constexpr int kCmdCustomize = 35001;
inline constexpr int kCmdViewMain = 32838;
inline constexpr int kCmdViewSingle = 32839;
inline constexpr int kCmdViewFour = 32840;
inline constexpr int kCmd3DWindow = 32888;
inline constexpr int kCmdFrameCombo = 32893;
inline constexpr int kCmdZoomCombo = 32896;
inline constexpr int kCmdContact = 32937;
inline constexpr int kCmdWebSite = 32939;

// The zoom combo box's entries, index 0 to 13.
inline constexpr std::array<double, 14> kZoomTable = {0.25, 0.5, 0.75, 1.0, 1.5, 2.0, 2.5,
                                                      3.0,  3.5, 4.0,  5.0, 6.0, 7.0, 8.0};

void RegisterAppResources();

}  // namespace appres
