/*
 * Cast the framework's main frame and active view to the frame and view control interfaces.
 */
#include "views/frame_interface.h"

#include "framework/app_windows.h"

#include <QWidget>

MCFrameControls* FrameControls() { return dynamic_cast<MCFrameControls*>(fw::mainFrame()); }
MCViewControls* ViewControls() { return dynamic_cast<MCViewControls*>(fw::activeView()); }
