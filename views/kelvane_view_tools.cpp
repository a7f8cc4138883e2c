// Window/level, pan and zoom tools of the main view.
#include "views/kelvane_view.h"

bool CKelvaneView::ToolPanHand(int, QPoint) { return false; }
bool CKelvaneView::ToolLevelWindow(int, QPoint) { return false; }
bool CKelvaneView::ToolZoomWindow(int, QPoint) { return false; }
bool CKelvaneView::ToolZoomDynamic(int, QPoint) { return false; }
bool CKelvaneView::ZoomInAtCursor(int, QPoint) { return false; }
bool CKelvaneView::ZoomOutAtCursor(int, QPoint) { return false; }
