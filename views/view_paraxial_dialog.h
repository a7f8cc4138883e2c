#pragma once
// The modal "Paraxial Images" dialog: the panoramic image of the current curve as a strip with a
// numbered tick where every paraxial crosses it, and below it a grid of the paraxial images in the
// order of those crossings, each with rulers, its number, its position along the curve in
// millimetres and its annotations (without a known pixel spacing: no rulers, positions in pixels;
// without a known distance between the slices: no vertical ruler, lengths in pixels).
// Everything is rendered once when the dialog opens; hiding the strip and paging only lay out and
// repaint again.

#include "framework/dialog.h"
#include "volume/overlay_drawing.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class MCAnnotationList;
class MCBitmap;
class MCDicomSeries;
class MCImage;
class QPainter;

// What the dialog shows, gathered by its opener from the document: the dialog itself reads no
// document, so it changes nothing in the series and can be driven without one.
struct MCParaxialImagesInput {
    struct Paraxial {
        // Column on the panoramic image where the paraxial meets the curve; -1 when it does not.
        int32_t crossing = -1;
        // The paraxial resliced with the curve's offsets; null when the reslice failed.
        std::unique_ptr<MCImage> image;
        // The paraxial line's own annotations (drawn on its image); may be null.
        const MCAnnotationList* annotations = nullptr;
    };

    // The series has a current curve.
    bool hasCurve = false;
    // Paraxials of the current curve (also those without a path or crossing): enables the opener.
    int paraxialCount = 0;
    // The curve resliced; null without a curve or when the reslice failed.
    std::unique_ptr<MCImage> panoramic;
    // The curve's panoramic annotations; may be null.
    const MCAnnotationList* panoramicAnnotations = nullptr;
    // The curve's paraxials that have a path, in the curve's order.
    std::vector<Paraxial> paraxials;
    // Monochrome 1 of the current frame's header: images are rendered inverted.
    bool invert = false;
    // Millimetres a pixel across the columns (x) and down the rows (y). Not known: the paraxial
    // pictures get no rulers and their positions and lengths are in pixels.
    MCPixelSpacing spacing;
    // A series is loaded and its header has a Pixel Spacing: only then does the strip get a ruler.
    bool hasSpacing = false;
    // The distance between the slices is known (or a Slice Thickness stands for it), so the pictures'
    // heights are millimetres too. Without it a paraxial gets no vertical ruler, and lengths on the
    // pictures are in pixels; the horizontal rulers and positions, true across, stay.
    bool heightsKnown = true;
};

// Fills the input from the series' current curve: the panoramic reslice, and the reslice of every
// paraxial with a path that meets the curve (crossing -1 and no image for one that does not).
// `invert`, `spacing` and `hasSpacing` are the caller's, from the current header. A caller that
// draws only one of the pictures leaves the other's reslices out; the crossings are always found.
MCParaxialImagesInput CollectParaxialImages(MCDicomSeries* series, bool invert, const MCPixelSpacing& spacing,
                                            bool hasSpacing, bool panoramic = true, bool paraxials = true);

// A panel of the dialog: paints through its owner, scaled without smoothing.
class MCParaxialPanel : public QWidget {
public:
    explicit MCParaxialPanel(QWidget* parent = nullptr) : QWidget(parent) {}
    std::function<void(QPainter&, const QRect&)> paint;

protected:
    void paintEvent(QPaintEvent*) override;
};

class MCDlgViewParaxial : public fw::Dialog {
public:
    enum {
        IDD = 230,
        IDC_PARAXIAL_PANEL = 1088,
        IDC_PANORAMIC_PANEL = 1089,
        IDC_NEXT = 1090,
        IDC_PREVIOUS = 1091,
        IDC_SHOW_PANORAMIC = 1092,
    };

    explicit MCDlgViewParaxial(MCParaxialImagesInput input, QWidget* parent = nullptr);
    ~MCDlgViewParaxial() override;

    bool OnInitDialog() override;
    void OnShowPanoramic();
    void OnNext();
    void OnPrevious();
    // Paints panel 1089 or 1088 into `client` (the panel's client rectangle) on `g`.
    void OnDrawItem(int id, QPainter& g, const QRect& client);

    // The strip (24 bits) or null; the paraxial bitmaps (32 bits), in crossing order.
    std::unique_ptr<MCBitmap> RenderPanoramic();
    void RenderParaxials(std::vector<std::unique_ptr<MCBitmap>>& bitmaps);
    int GetParaxialCount() const { return m_Input.hasCurve ? m_Input.paraxialCount : 0; }

    // Indices into the input's paraxials that cross the curve, ordered by crossing column.
    std::vector<size_t> CrossingOrder() const;

    // Heights of the digit "9" in Arial 12 pixels and its width, as the renderers measure.
    static QSize DigitSize12();
    static QSize TextSize10(const QString& text);
    // "%.1f" of the crossing column in millimetres across the columns; "%dpx" of the column without
    // a known spacing.
    static QString PositionLabel(int32_t crossing, const MCPixelSpacing& spacing);
    // What lengths on the pictures are measured with: the spacing, in pixels where heights are not known.
    MCPixelSpacing LengthSpacing() const;

    const MCBitmap* GetPanoramicStrip() const { return m_pPanoramic.get(); }
    const std::vector<std::unique_ptr<MCBitmap>>& GetParaxialBitmaps() const { return m_Paraxials; }
    int m_nShowPanoramic = 1;
    uint32_t m_nFirstShown = 0;
    uint32_t m_nColumns = 0;
    uint32_t m_nRows = 0;
    QRect m_rcParaxialPanel;
    QRect m_rcPanoramicPanel;

protected:
    void DoDataExchange(fw::DataExchange& dx) override;

private:
    void layoutPanels();
    void computeGrid();
    void updateButtons();
    void repaintPanels();

    MCParaxialImagesInput m_Input;
    std::unique_ptr<MCBitmap> m_pPanoramic;
    std::vector<std::unique_ptr<MCBitmap>> m_Paraxials;
};

// The DIB of a 24- or 32-bit bitmap as a top-down picture (a copy); null picture otherwise.
QImage ParaxialBitmapImage(const MCBitmap& bitmap);
