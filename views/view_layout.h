#pragma once
// The main view's layouts: one per view mode, each a list of panes over the client area, and the
// fitting of an image into a pane at a zoom (which part of the image is drawn where).

#include "framework/dc.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// The view's mode, also the index of its layout in MCViewLayoutSet.
enum ViewMode : uint8_t {
    ViewModeSingleFrame = 0,
    ViewModeMain = 1,
    ViewModeFourFrames = 2,
};

// Pane indices of the main layout.
enum MainPane : int {
    PaneAxial = 0,
    PaneParaxial = 1,
    PanePanoramic = 2,
    PaneSagittal = 3,
    PaneCoronal = 4,
    Pane3D = 5,
};
inline constexpr int kMainPaneCount = 6;

// Which of the series' two orthogonal reslices the sagittal and coronal panes show. Reslice 0 is cut
// along the axial cross line that runs across the image (left to right at angle 0), reslice 1 along
// the one that runs down it. An axial image stored the usual way runs from the patient's right to
// left across and from front to back down, so the front-to-back (sagittal) cut is reslice 1 and the
// left-right (coronal) cut reslice 0. Everything that names a reslice by its anatomy (panes,
// pictures, the cross tool, the cross-line colours) goes through these.
inline constexpr int kSagittalReslice = 1;
inline constexpr int kCoronalReslice = 0;
// The reslice a pane of the main layout shows, or -1.
constexpr int ResliceOfPane(int pane)
{
    return pane == PaneSagittal ? kSagittalReslice : pane == PaneCoronal ? kCoronalReslice : -1;
}
// The main layout's pane that shows a reslice (0 or 1).
constexpr int PaneOfReslice(int reslice) { return reslice == kSagittalReslice ? PaneSagittal : PaneCoronal; }

// The caption written over a pane of the main layout ("Axial View" ...); empty for another index.
QString MainPaneCaption(int pane);

// Layout kinds (MCViewLayout::m_nKind).
enum : int32_t {
    kLayoutGrid = 0,  // rows x columns
    kLayoutMain = 1,  // the six panes of MainPane
};

// No zoom is ever at or below 0: a fit that would be smaller stops here.
inline constexpr double kMinFitZoom = 0.001;

class MCViewPane {
public:
    // The smaller of the two zoom factors, the zoom every reader uses.
    double GetMinZoom() const;
    // Source and destination rectangles for the pane's image at these zooms: centred in the pane
    // when the drawn size is smaller than the pane, otherwise the whole pane showing a centred
    // window of the image. Without an image size both rectangles are the pane rectangle.
    void FitImage(double zoomX, double zoomY);
    // The same for an image whose pixels are shown at another size: the image of the pane's image
    // size is drawn as if it were displayWidth x displayHeight pixels; the source stays in image
    // pixels.
    void FitImageAspect(double zoomX, double zoomY, double displayWidth, double displayHeight);
    bool HasImage() const { return m_nImageWidth != 0 && m_nImageHeight != 0; }

    // Fields, in order. Rectangles have exclusive right and bottom edges.
    double m_dZoomX = 1.0;
    double m_dZoomY = 1.0;
    fw::Rect m_rcPane;           // the pane, client coordinates
    fw::Rect m_rcSource;         // the part of the image drawn, image pixels
    fw::Rect m_rcDest;           // where it is drawn, client coordinates
    uint32_t m_nImageWidth = 0;  // 0 = no image
    uint32_t m_nImageHeight = 0;
};

class MCViewLayout {
public:
    // Deletes the panes and makes them anew (six for the main arrangement, one per grid cell the
    // first pane's span leaves uncovered otherwise), then CalcRects(true).
    void Rebuild();
    // Pane rectangles from the layout rectangle, then each pane's zoom (a fresh fit when `fit`, else
    // its present zoom) and its source and destination rectangles. A grid whose cells would be 0
    // pixels wide or high is left as it was.
    void CalcRects(bool fit);
    // Panes deleted; rectangle, frame count, active pane and first frame 0; rows, columns, span 1.
    void Reset();

    int GetPaneCount() const { return int(m_Panes.size()); }
    MCViewPane* GetPane(int index) const;  // null out of range

    // Fields, in order.
    fw::Rect m_rcLayout;  // the view's client rectangle; left and top are 0
    uint32_t m_nRows = 1;
    uint32_t m_nColumns = 1;
    uint32_t m_nSpan = 1;  // rows and columns the first grid pane covers
    int32_t m_nFirstFrame = 0;
    int32_t m_nFrameCount = 0;
    int32_t m_nActivePane = 0;
    int32_t m_nKind = kLayoutGrid;
    std::vector<std::unique_ptr<MCViewPane>> m_Panes;

private:
    void calcGrid(bool fit);
    void calcMain(bool fit);
};

// The view's three layouts, indexed by ViewMode.
class MCViewLayoutSet {
public:
    MCViewLayoutSet() = default;
    ~MCViewLayoutSet();
    MCViewLayoutSet(const MCViewLayoutSet&) = delete;
    MCViewLayoutSet& operator=(const MCViewLayoutSet&) = delete;

    // Appends three layouts with their starting values and no panes; the number of layouts.
    int CreateLayouts();
    // Resets and frees every layout; the list becomes empty.
    void RemoveAll();
    int GetCount() const { return int(m_Layouts.size()); }
    MCViewLayout* GetLayout(int mode) const;  // null out of range

    std::vector<std::unique_ptr<MCViewLayout>> m_Layouts;
};
