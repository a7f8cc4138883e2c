#pragma once
// The one view of the main frame: the three layouts of panes (single frame, main, four frames), the
// paraxial and panoramic images of the current curve, the 3D pane (a 3D window over pane 5 with a
// caption and a threshold slider), the mouse tools and their gesture state, zoom and pan, and the
// pictures printing takes from the view. Everything runs on the UI thread.
//
// The class is defined over several files of this folder, one per concern:
//   kelvane_view.cpp              construction, window life, series loaded, 3D pane, pictures
//   kelvane_view_paint.cpp        painting
//   kelvane_view_zoom.cpp         pane access, zoom, coordinates, pan, zoom and print commands,
//                                 new items, tool reset, pane image sizes, overlay surfaces' end
//   kelvane_view_input.cpp        input dispatch, cursor, keys, wheel, overlay surfaces, timer
//   kelvane_view_tools.cpp        window/level, pan and zoom tools
//   kelvane_view_overlays.cpp     annotation, measurement, curve, paraxial and cross-line overlays
//   kelvane_view_annotations.cpp  annotation and measurement tools, popup commands
//   kelvane_view_curves.cpp       curve images, curve and paraxial tools, line commands, OrthoMPR tool

#include "framework/commands.h"
#include "framework/dc.h"
#include "framework/input.h"
#include "views/doc_interfaces.h"
#include "views/frame_interface.h"
#include "views/view_layout.h"
#include "volume/curve_bitmap.h"
#include "volume/curve_geometry.h"
#include "volume/curve_reslice_cache.h"
#include "volume/image_point.h"
#include "volume/line_geometry.h"
#include "volume/window3d.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class CKelvaneDoc;
class MCAnnotation;
struct MCPixelSpacing;
class MCAnnotationList;
class MCBitmap;
class MCImage;
class CKelvaneView;
class QSlider;

// Command ids of the view's zoom and print commands.
enum : int {
    kCmdZoomActualSize = 32821,
    kCmdZoomIn = 32823,
    kCmdZoomOut = 32825,
    kCmdFitOnScreen = 32827,
    kCmdFitWidth = 32829,
    kCmdFitHeight = 32831,
    kCmdFilePrint = 57607,
    kCmdFilePrintPreview = 57609,
};

// Child ids of the 3D pane's caption and slider.
inline constexpr int kCaption3DId = 1001;
inline constexpr int kSlider3DId = 1002;
inline constexpr char kWnd3DCreateFailed[] = "3D window could not be created   ";

// The colours of the pane caption strips.
inline constexpr fw::ColorRef kCaptionColor = fw::rgb(160, 190, 255);
inline constexpr fw::ColorRef kCaptionEdgeColor = fw::rgb(120, 150, 220);
inline constexpr fw::ColorRef kActivePaneColor = fw::rgb(192, 0, 0);

// The 3D pane's caption: "3D View" in black on the caption colour.
class MCStatic : public QWidget {
public:
    explicit MCStatic(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Where the print commands and the print preparation reach printing, which lives above the views.
// The printing layer installs it; without one the print commands do nothing.
struct MCViewPrinting {
    std::function<void(CKelvaneView*, CKelvaneDoc*)> printDirect;
    std::function<void(CKelvaneView*, CKelvaneDoc*)> printPreview;
    std::function<bool(CKelvaneView*)> preparePrinting;
};
void SetViewPrinting(MCViewPrinting printing);
const MCViewPrinting& ViewPrinting();

// Where the view gets its 3D windows; the OpenGL layer installs the real one. Without a factory the
// view makes no 3D pane and shows no message.
void SetWindow3DFactory(MCWindow3DFactory factory);
const MCWindow3DFactory& Window3DFactory();

class CKelvaneView : public QWidget,
                     public fw::CmdTarget,
                     public fw::TimerTarget,
                     public MCViewControls,
                     public MCDocViewControls {
public:
    explicit CKelvaneView(QWidget* parent = nullptr);
    ~CKelvaneView() override;
    CKelvaneView(const CKelvaneView&) = delete;
    CKelvaneView& operator=(const CKelvaneView&) = delete;

    // The one document; the view does not own it. Null detaches.
    void SetDocument(CKelvaneDoc* doc) { m_pDocument = doc; }
    CKelvaneDoc* GetDocument() const { return m_pDocument; }

    // ---- lifetime, series loaded, 3D pane, pictures (kelvane_view.cpp) ----
    int OnCreate();
    void OnSize(int cx, int cy);
    void OnDestroy();
    void OnSeriesLoaded() override;
    void DestroyPane3D() override;
    // Ends a gesture begun on the pictures of the old order, lets the document turn the order and
    // remakes the panoramic, paraxial and 3D pictures from the new one (the orthogonal reslices are
    // the document's).
    void TurnFrameOrder(const std::function<void(bool upsideDown)>& turn) override;
    void CreatePane3D();
    bool HasPane3D() const;
    MCWindow3D* GetWnd3D() const { return m_Wnd3D.get(); }
    QSlider* GetSlider3D() const;
    MCStatic* GetCaption3D() const { return m_Caption3D; }
    // The slider's release or a key or groove step: the 3D threshold from its position.
    void OnHScroll();
    int GetActivePane() const;
    int GetLayoutActivePane(int layout) const;
    std::unique_ptr<MCBitmap> Capture3DBitmap();
    std::unique_ptr<MCBitmap> RenderSagittalBitmap();
    std::unique_ptr<MCBitmap> RenderCoronalBitmap();

    // ---- painting (kelvane_view_paint.cpp) ----
    // The main layout's 3D pane with its caption strip, where the 3D window draws; empty without it.
    QRect Pane3DArea() const;
    virtual void DrawLayout(fw::DC& dc, int viewMode);
    void DrawPaneImage(fw::DC& dc, int imageIndex, double zoom, const fw::Rect& dest, const fw::Rect& source);
    void DrawBitmap(fw::DC& dc, int imageIndex, int dx, int dy, int dw, int dh, int sx, int sy, int sw,
                    int sh, const QImage* bitmap, bool cornerTexts, double zoom);
    // The whole view as the screen shows it (the 3D pane's area as drawn by the layout), client size.
    QImage RenderClient();
    // Paints counted since construction (tests).
    int PaintCount() const { return m_nPaintCount; }

    // ---- pane access, zoom, coordinates, pan (kelvane_view_zoom.cpp) ----
    MCViewLayout* GetLayout(int mode) override;
    int GetLayoutCount() const override;
    void InvalidateView() override;
    MCViewPane* GetPane(int layout, int pane) const;
    int GetPaneCount() const;
    int GetPaneCount(int layout) const;
    double GetPaneZoom(int layout, int pane) const;
    double GetActivePaneZoom() const;
    double GetPaneFitZoom(int layout, int pane) const;
    double GetPaneFitWidthZoom(int layout, int pane) const;
    double GetPaneFitHeightZoom(int layout, int pane) const;
    void SetPaneZoom(int layout, int pane, double zoom, bool repaint);
    void SetZoomAllPanes(double zoom) override;
    int GetViewMode() const override { return m_nViewMode; }
    void SetViewMode(int mode) override;
    void ClientToImage(int pane, QPoint& point) const;
    bool ClientToImageClamped(int pane, QPoint& point) const;
    void ImageToClient(int pane, int& x, int& y) const;
    int PaneFromPoint(QPoint point) const;
    bool HitTestImagePoint(QPoint& point) const;
    bool GetCursorImagePoint(QPoint& point) const;
    // 1-based index of the first pane whose image is under the point; 0 for none.
    int HitTestPaneImage(QPoint point) const;
    int HitTestCursorPaneImage() const;
    void InitPaneImageSizes();
    void UpdatePaneImageSizes();
    void PanPane(int layout, int pane, int dx, int dy);
    void PanActivePane(int dx, int dy);
    void CenterActivePaneOn(QPoint imagePoint);
    void ApplyZoomWindow();
    void EndOverlayDCs();
    MCAnnotation* NewArrowItem(MCPoint p0, MCPoint p1);
    MCAnnotation* NewDistanceItem(MCPoint p0, MCPoint p1);
    MCAnnotation* NewAngleItem(MCPoint p0, MCPoint p1, MCPoint p2);
    void ResetToolState() override;
    void OnZoomActualSize();
    void OnZoomIn();
    void OnZoomOut();
    void OnFitOnScreen();
    void OnFitWidth();
    void OnFitHeight();
    void OnFilePrint();
    void OnFilePrintPreview();
    bool OnPreparePrinting();
    // A series is open: zoom, fit and the tools work on any of its frames.
    void OnUpdateHasImage(fw::CmdUI& ui);
    // The current frame has a picture: a report without it would hold none of the study's pictures.
    void OnUpdatePrint(fw::CmdUI& ui);
    // The client point of the cursor.
    QPoint CursorClientPoint() const;

    // ---- input dispatch, cursor, overlay surfaces (kelvane_view_input.cpp) ----
    void OnLButtonDown(QPoint point);
    void OnMouseMove(QPoint point);
    void OnLButtonUp(QPoint point);
    void OnRButtonDown(QPoint point);
    void OnMouseWheel(int delta);
    void OnKeyDown(int key);
    void OnKeyUp(int key);
    // Drops a pending item or the curve or line being drawn, as Escape does; false when none is.
    bool AbandonGesture();
    bool OnSetCursor();
    bool UpdateToolCursor();
    void BeginOverlayDCs();
    void BeginMoveOverlay();
    void onTimer(int id) override;
    bool HasOverlayDCs() const { return m_pOverlayWork != nullptr; }
    // The overlay surfaces: the working copy shown while they exist, and the background copy.
    QImage* GetOverlayWork() const { return m_pOverlayWork.get(); }
    QImage* GetOverlayBack() const { return m_pOverlayBack.get(); }
    // What a pane shows, as a MainPane value: in the main layout its own index; in the single-frame
    // and four-frames layouts every pane shows a frame (PaneAxial). -1 for no such pane.
    int GetPaneRole(int pane) const;
    int GetActivePaneRole() const;
    // The display index of the frame a frame pane shows (the current frame in the main and
    // single-frame layouts, its cell's frame in the four-frames layout); -1 for other panes.
    int GetPaneFrame(int pane) const;

    // ---- window/level, pan and zoom tools (kelvane_view_tools.cpp) ----
    bool ToolPanHand(int phase, QPoint point);
    bool ToolLevelWindow(int phase, QPoint point);
    bool ToolZoomWindow(int phase, QPoint point);
    bool ToolZoomDynamic(int phase, QPoint point);
    bool ZoomInAtCursor(int phase, QPoint point);
    bool ZoomOutAtCursor(int phase, QPoint point);

    // ---- overlays (kelvane_view_overlays.cpp) ----
    void DrawTextAnnotations(fw::DC& dc, int imageIndex, int pane);
    void DrawArrows(fw::DC& dc, int imageIndex, int pane);
    void DrawDistances(fw::DC& dc, int imageIndex, int pane);
    void DrawAngles(fw::DC& dc, int imageIndex, int pane);
    void DrawTextAnnotation(fw::DC& dc, int pane, MCAnnotation* item);
    void DrawArrow(fw::DC& dc, int pane, MCAnnotation* item);
    void DrawDistance(fw::DC& dc, int pane, MCAnnotation* item);
    // What a length drawn on a pane of the current layout is measured with: the series' pixel
    // spacing, and on the panoramic and paraxial panes the document's reslice spacing (in pixels
    // where the distance between the slices is not known).
    MCPixelSpacing MeasureSpacing(int pane) const;
    void DrawAngle(fw::DC& dc, int pane, MCAnnotation* item);
    void DrawAllTextAnnotations(fw::DC& dc);
    void DrawAllArrows(fw::DC& dc);
    void DrawAllDistances(fw::DC& dc);
    void DrawAllAngles(fw::DC& dc);
    void DrawPanoramicCurves(fw::DC& dc);
    void DrawParaxialLines(fw::DC& dc);
    void DrawCurveCrossing(fw::DC& dc, int pane);
    void DrawOrthoMprLines(fw::DC& dc, int pane);
    void DrawRubberBand(fw::DC& dc);

    // ---- annotation and measurement tools, popup commands (kelvane_view_annotations.cpp) ----
    // The popup menus of a text, an arrow and a measurement, and their commands.
    enum : int {
        kMenuAnnotation = 130,
        kMenuArrow = 131,
        kMenuMeasurements = 132,
        kCmdEditAnnotation = 32853,
        kCmdDeleteAnnotation = 32855,
        kCmdAddAnnotationToAll = 32857,
        kCmdArrowColor = 32859,
        kCmdDeleteArrow = 32860,
        kCmdAddArrowToAll = 32862,
        kCmdMeasurementFont = 32864,
        kCmdMeasurementColor = 32865,
        kCmdDeleteMeasurement = 32866,
        kCmdAddMeasurementToAll = 32867,
    };
    bool ToolAnnotationText(int phase, QPoint point);
    bool ToolAnnotationArrow(int phase, QPoint point);
    bool ToolEraseAnnotation(int phase, QPoint point);
    bool ToolMeasureDistance(int phase, QPoint point);
    bool ToolMeasureAngle(int phase, QPoint point);
    bool ToolMoveArrowEnd(int phase, QPoint point);
    bool ToolMoveDistanceEnd(int phase, QPoint point);
    bool ToolMoveAnglePoint(int phase, QPoint point);
    bool ToolMoveAnnotation(int phase, QPoint point);
    bool ShowAnnotationMenu(int phase, QPoint point);
    // The annotation list of the active pane (frame, paraxial or panoramic); null for the others.
    MCAnnotationList* GetActiveAnnotationList() const;
    bool IsAnyAnnotationAtCursor();
    // Item queries on the active list: at an image point, at the cursor, near an end point (client).
    bool IsTextAt(QPoint imagePoint) const;
    bool IsArrowAt(QPoint imagePoint) const;
    bool IsDistanceAt(QPoint imagePoint) const;
    bool IsAngleAt(QPoint imagePoint) const;
    bool IsTextAtCursor() const;
    bool IsArrowAtCursor() const;
    bool IsDistanceAtCursor() const;
    bool IsAngleAtCursor() const;
    bool IsArrowEndAt(QPoint point) const;
    bool IsDistanceEndAt(QPoint point) const;
    bool IsAnglePointAt(QPoint point) const;
    // Pointers into the active list's current snapshot: stale after its next change.
    MCAnnotation* GetAnnotationAt(QPoint imagePoint) const;
    MCAnnotation* GetSelectedAnnotation() const;
    void SelectAnnotationAt(QPoint imagePoint);
    bool HasOtherAnnotationTargets() const;
    // The commands of the popup menus 130 to 132 and their update handlers.
    void OnEditAnnotation();
    void OnDeleteAnnotation();
    void OnAddAnnotationToAll();
    void OnArrowColor();
    void OnDeleteArrow();
    void OnAddArrowToAll();
    void OnMeasurementFont();
    void OnMeasurementColor();
    void OnDeleteMeasurement();
    void OnAddMeasurementToAll();
    void OnUpdateTextCommand(fw::CmdUI& ui);
    void OnUpdateAddTextToAll(fw::CmdUI& ui);
    void OnUpdateArrowCommand(fw::CmdUI& ui);
    void OnUpdateAddArrowToAll(fw::CmdUI& ui);
    void OnUpdateMeasurementCommand(fw::CmdUI& ui);
    void OnUpdateAddMeasurementToAll(fw::CmdUI& ui);
    void MapAnnotationCommands();

    // ---- curve images, curve and paraxial tools, line commands, OrthoMPR (kelvane_view_curves.cpp) ----
    void RebuildPanoramic();
    void RebuildParaxial();
    void RebuildLiveParaxial();
    void RebuildCurveImages();
    void FreeCurveImages();
    int GetParaxialCount() const;
    MCLine* GetParaxial(int index) const;
    int GetCurrentParaxialIndex() const;
    bool ToolParaxialLine(int phase, QPoint point);
    bool ToolVerticalLiveParaxial(int phase, QPoint point);
    bool ToolAngularLiveParaxial(int phase, QPoint point);
    bool ToolPanoramicLine(int phase, QPoint point);
    bool ToolEditCurvePoint(int phase, QPoint point);
    bool ToolEditParaxialEnd(int phase, QPoint point);
    bool ToolOrthoMpr(int phase, QPoint point);
    bool FinishParaxialLine(int phase, QPoint point);
    bool OnCurveRightClick(int phase, QPoint point);
    bool IsNearOrthoCross(QPoint point) const;
    // Escape and Backspace while a curve or paraxial line is being drawn; false when none is.
    bool CancelCurveDrawing();
    bool UndoCurvePoint();
    // The paraxial pane shows the current curve's current paraxial again (nothing without one) after
    // a gesture showed another line there; zoomed to fit when asked.
    void ShowCurrentParaxial(bool fit);
    void MapCurveCommands();
    // The current curve of the document's series; null without one.
    MCCurve* GetCurrentCurve() const;
    // A copy of the line joins the current curve's paraxials and becomes current, its id the segment
    // it crosses (-1 none); nothing without a current curve or line.
    void AddParaxial(const MCLine* line);
    // Moves the point into the image of the active pane along the line from the anchor; false, point
    // unchanged, when that pane has no image.
    bool ClipLineToImage(MCPoint anchor, MCPoint& point) const;
    void DeleteCurrentCurve();
    void DeleteCurrentParaxial();
    // Hit tests of the curve tools on the axial pane (client point, as at a press).
    bool IsCurvePointAt(QPoint point) const;
    bool IsParaxialEndAt(QPoint point) const;
    bool IsLiveParaxialHandleAt(QPoint point) const;
    // A curve taken out by Continue goes back to its place when that drawing is abandoned (Escape,
    // Backspace past the first point, a tool change); nothing when none is held.
    void RestoreContinuedCurve();
    void OnSaveLineFile();
    void OnLoadLineFile();
    void OnParaxialProperties();

    // ---- fields, in order ----
    std::unique_ptr<MCImage> m_pParaxialImage;
    std::unique_ptr<MCImage> m_pLiveParaxialImage;
    std::unique_ptr<MCImage> m_pPanoramicImage;
    std::unique_ptr<QImage> m_pParaxialBitmap;
    std::unique_ptr<QImage> m_pLiveParaxialBitmap;
    std::unique_ptr<QImage> m_pPanoramicBitmap;
    uint8_t m_bUpsideDown = 0;
    // Tool state.
    uint8_t m_bDrawParaxial = 0;
    uint8_t m_bDragLiveParaxial = 0;
    uint8_t m_bAngularParaxial = 0;
    uint8_t m_bDrawPanoramic = 0;
    uint8_t m_bMoveCurvePoint = 0;
    uint8_t m_bMoveParaxialEnd = 0;
    int32_t m_nParaxialDistance = 0;
    int32_t m_nParaxialLength = 0;
    int32_t m_nGrabbedPoint = -1;
    MCCurve* m_pEditCurve = nullptr;
    MCLine* m_pEditLine = nullptr;
    uint8_t m_bSegmentHasParaxials = 0;
    uint8_t m_bShiftDown = 0;
    uint8_t m_bCrossDragAxial = 0;
    uint8_t m_bCrossDragSagittal = 0;
    uint8_t m_bCrossDragCoronal = 0;
    uint8_t m_nViewMode = ViewModeMain;
    MCLine m_LiveLine{MCPoint{-1, -1}, MCPoint{-1, -1}};
    MCCurve m_DrawCurve;
    // A pending item is owned here until committed; a moved item is only pointed at.
    MCAnnotation* m_pToolItem = nullptr;
    bool m_bOwnsToolItem = false;
    QPoint m_ptSavedOffset;
    std::unique_ptr<QImage> m_pOverlayWork;
    std::unique_ptr<QImage> m_pOverlayBack;
    uint8_t m_bMovingItem = 0;
    uint8_t m_bPanning = 0;
    uint8_t m_bDrawingArrow = 0;
    uint8_t m_bDynamicZoom = 0;
    uint8_t m_bMeasuringDistance = 0;
    uint8_t m_bMeasuringAngle = 0;
    uint8_t m_bDragArrowEnd = 0;
    uint8_t m_bDragDistanceEnd = 0;
    uint8_t m_bDragAnglePoint = 0;
    uint8_t m_bWindowLevel = 0;
    QPoint m_ptAnchor;
    QPoint m_ptGrabbed;
    QPoint m_ptThird;
    QPoint m_ptLast;
    QPoint m_ptBandCurrent;
    int32_t m_nClicks = 0;
    int32_t m_nStartCenter = 0;
    int32_t m_nStartWidth = 0;
    uint8_t m_bZoomBand = 0;
    uint32_t m_nBandPhase = 0;
    fw::Rect m_rcBand;
    MCViewLayoutSet m_Layouts;
    std::unique_ptr<MCWindow3D> m_Wnd3D;
    QPointer<QSlider> m_Slider3D;
    QPointer<MCStatic> m_Caption3D;
    // Curve tools: the curve Continue took out of the series while it is being drawn, and its index.
    std::unique_ptr<MCCurve> m_pContinuedCurve;
    int32_t m_nContinuedCurveIndex = -1;
    // The panoramic image's segment reslices and picture, kept so a change of some segments (a
    // rubber segment, a moved point, a new window) redoes only what it touched.
    MCCurveResliceCache m_PanoramicSlices;
    MCCurvePicture m_PanoramicPicture;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    bool event(QEvent* event) override;

private:
    void MapViewCommands();

    CKelvaneDoc* m_pDocument = nullptr;
    int m_nPaintCount = 0;
};
