/*
 * Keeps the pointer to the single MCAppState and the helpers that reach the active view. Both
 * helpers do nothing until a main frame exists.
 */
#include "views/app_state.h"

#include "framework/app_windows.h"
#include "views/frame_interface.h"

#include <QWidget>

namespace {
MCAppState* g_state = nullptr;
}

MCAppState* AppState() { return g_state; }
void SetAppState(MCAppState* state) { g_state = state; }

void MCAppState::SelectPanoramicLineTool()
{
    m_nCurrentTool = ToolPanoramicLine;
    ResetActiveViewTool();
}

void MCAppState::ResetActiveViewTool()
{
    if (!fw::mainFrame())
        return;
    if (MCViewControls* view = ViewControls())
        view->ResetToolState();
}

void MCAppState::RefreshActiveView()
{
    if (!fw::mainFrame())
        return;
    if (QWidget* view = fw::activeView())
        view->update();
}
