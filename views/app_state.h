#pragma once
// The process-wide interaction state: the current mouse tool, the zoom tool's sub-mode, the zoom
// policy a newly loaded series gets, the display toggles and the text styles of new annotations and
// measurements. The application object owns the one instance and runs the commands that change it;
// the views, the document, printing and export read the fields directly (UI thread only).

#include "volume/overlay_display.h"

#include <QString>
#include <cstdint>

enum ToolId : int {
    ToolPanHand = 1,
    ToolLevelWindow = 2,
    ToolMeasureDistance = 3,
    ToolMeasureAngle = 4,
    ToolAnnotationText = 5,
    ToolAnnotationArrow = 6,
    ToolMoveAnnotation = 7,
    ToolEraseAnnotation = 8,
    ToolZoom = 9,
    ToolParaxialLine = 10,
    ToolVerticalLiveParaxial = 11,
    ToolAngularLiveParaxial = 12,
    ToolPanoramicLine = 13,
    ToolEditLines = 14,
    ToolOrthoMpr = 15,
};

enum ZoomToolMode : int { ZoomInOut = 0, ZoomWindow = 1, ZoomDynamic = 2 };

enum ZoomPolicy : int {
    ZoomPolicyNone = 0,
    ZoomPolicyFitAlways = 1,
    ZoomPolicyEnlargeToFit = 2,
    ZoomPolicyShrinkToFit = 3,
};

class MCAppState {
public:
    uint8_t m_bShowAnnotations = 1;
    uint8_t m_bShowTextsAndArrows = 1;
    uint8_t m_bShowMeasurements = 1;
    uint8_t m_bShowCurves = 1;
    // The overlay toggle is the process-wide flag frame records read, also on reslice workers; the
    // state only reaches it, so one value exists.
    static bool ShowOverlays() { return GetShowOverlays(); }
    static void SetShowOverlays(bool on) { ::SetShowOverlays(on); }
    QString m_strAnnoFontName;
    int32_t m_nAnnoFontHeight = 0;
    int32_t m_clrAnno = 0;  // 0x00BBGGRR
    int32_t m_bAnnoBold = 0;
    int32_t m_bAnnoItalic = 0;
    int32_t m_bAnnoUnderline = 0;
    QString m_strMeasFontName;
    int32_t m_nMeasFontHeight = 0;
    int32_t m_clrMeasDistance = 0;
    int32_t m_clrMeasAngle = 0;
    int32_t m_bMeasBold = 0;
    int32_t m_bMeasItalic = 0;
    int32_t m_bMeasUnderline = 0;
    int32_t m_nCurrentTool = ToolPanoramicLine;
    int32_t m_nZoomTool = ZoomInOut;
    int32_t m_nZoomPolicy = ZoomPolicyFitAlways;

    QString GetAnnoFontName() const { return m_strAnnoFontName; }
    QString GetMeasFontName() const { return m_strMeasFontName; }

    // The curve commands fall back on this when the paraxial line tool is current and no curve is
    // left: the panoramic line tool, toggles untouched, and the active view's tool state reset.
    void SelectPanoramicLineTool();
    // Repaints the active view, when there is one, without erasing its background first.
    void RefreshActiveView();
    // Resets the tool state of the active view, when there is one.
    static void ResetActiveViewTool();
};

// The application's instance; null before start-up and after teardown.
MCAppState* AppState();
void SetAppState(MCAppState* state);
