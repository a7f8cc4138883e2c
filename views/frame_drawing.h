#pragma once
// Drawing a frame picture into a pane and writing its corner texts: orientation letters at the
// edges, the patient, study and frame lines, and the modality details in the corners.

#include <QFont>
#include <QPoint>
#include <QSize>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class CDicomHeader;
class QImage;
class QPainter;

// One entry of the corner details: a label, the element whose value follows it, and a unit.
struct MCDetailItem {
    QString m_strLabel;
    uint32_t m_nTag = 0;  // group in the low 16 bits, element in the high 16 bits; 0 = none
    QString m_strUnit;
};
inline constexpr int kDetailItemCount = 13;
using MCDetailItems = std::array<MCDetailItem, kDetailItemCount>;

// Fills the thirteen entries: 0-3 for every modality, 4-9 from the CT or MR column when the key
// "%sDetails" made of the Modality value is exactly "CTDetails" or "MRDetails", the rest empty.
void GetDetailItems(const CDicomHeader* header, MCDetailItems& items);

// Pixel height of the corner texts for a destination `dstWidth` wide drawn at `zoom`; 0 means no
// texts at all.
int ImageTextPixelSize(int dstWidth, double zoom);
// The texts' font: family "Verdans" with the generic sans-serif standing in, the pixel size given.
QFont ImageTextFont(int pixelSize);

// One text of the corner texts with the top-left corner it is drawn at and its measured size.
struct ImageTextRun {
    QString text;
    QPoint topLeft;
    QSize size;
};
struct ImageTextLayout {
    int pixelSize = 0;  // 0: nothing is drawn
    std::vector<ImageTextRun> runs;
};
// Width and height of a text's bounding box, each rounded half up.
using ImageTextMeasure = std::function<QSize(const QString&)>;

// Where DrawImageTexts puts each text, in drawing order. Without `measure` the texts are measured
// with the texts' font. A frame index of -1 leaves out the frame line and the details.
ImageTextLayout LayoutImageTexts(const CDicomHeader* header, int frameIndex, int windowCentre,
                                 int windowWidth, int dstX, int dstY, int dstWidth, int dstHeight,
                                 double zoom, const ImageTextMeasure& measure = {});

// Writes the corner texts in opaque yellow over the destination rectangle; nothing without a
// header or for modality "US".
void DrawImageTexts(QPainter* painter, int frameIndex, const CDicomHeader* header, int windowCentre,
                    int windowWidth, int dstX, int dstY, int dstWidth, int dstHeight, double zoom);

// Draws the source rectangle of the picture (image pixels) into the destination rectangle (device
// pixels) with bilinear filtering, then the corner texts when asked. Nothing without a painter or
// a picture.
void DrawImage(QPainter* painter, int frameIndex, const CDicomHeader* header, int windowCentre,
               int windowWidth, int dstX, int dstY, int dstWidth, int dstHeight, int srcX, int srcY,
               int srcWidth, int srcHeight, const QImage* bitmap, bool drawTexts, double zoom);
