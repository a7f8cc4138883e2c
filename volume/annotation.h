#pragma once
// One annotation or measurement on an image (text, arrow, distance, angle) and the plane geometry it
// is made and hit-tested with. Items are owned by the annotation lists of frames, paraxial and
// panoramic images; a list copies whole items for every snapshot, and copies keep the item's id.

#include "framework/format.h"
#include "volume/image_point.h"

#include <QSize>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class CDicomTag;

// The item's colour as its four bytes blue, green, red, 0 (read as a little-endian u32: 0x00RRGGBB).
struct MCColorBytes {
    uint8_t blue = 0;
    uint8_t green = 0;
    uint8_t red = 0;
    uint8_t zero = 0;

    constexpr bool operator==(const MCColorBytes&) const = default;
    // The four bytes of a little-endian u32 (the colour SetFont is given).
    static constexpr MCColorBytes FromBytes(uint32_t v)
    {
        return {uint8_t(v & 0xFF), uint8_t((v >> 8) & 0xFF), uint8_t((v >> 16) & 0xFF), uint8_t(v >> 24)};
    }
    constexpr uint32_t ToBytes() const
    {
        return uint32_t(blue) | (uint32_t(green) << 8) | (uint32_t(red) << 16) | (uint32_t(zero) << 24);
    }
};

// The one place where a COLORREF (0x00BBGGRR, as the options and the colour dialog keep it) meets the
// item's byte order, both ways.
constexpr MCColorBytes ColorBytesFromColorRef(fw::ColorRef c)
{
    return {uint8_t(fw::getB(c)), uint8_t(fw::getG(c)), uint8_t(fw::getR(c)), 0};
}
constexpr fw::ColorRef ColorRefFromColorBytes(MCColorBytes c) { return fw::rgb(c.red, c.green, c.blue); }

// The label font of an item.
struct MCAnnotationFont {
    static constexpr int kFaceNameChars = 256;  // including the terminator
    QString faceName;                           // at most 255 characters
    uint8_t italic = 0;
    uint8_t underline = 0;
    double angle = 0.0;  // label angle in degrees, counter-clockwise on the screen
    int32_t weight = 0;
    bool operator==(const MCAnnotationFont&) const = default;
};

// Label sizes in pixels the width rule picks from (the frame record uses the same list).
inline constexpr std::array<int, 23> kLabelSizes = {1,  2,  3,  4,  6,  8,  9,  10, 11, 12, 14, 16,
                                                    18, 20, 22, 24, 26, 28, 36, 48, 64, 72, 96};

// The label size for an image of this width: with the options' "FontSizeType" on and
// "FontSizeFactor" not 0, the size that width / factor (at most 96) rounds up to in kLabelSizes,
// `current` when that quotient is below 1; otherwise the option "AnnoHeight".
int LabelSizeForWidth(int imageWidth, int current);

class MCAnnotation {
public:
    enum Type : int32_t { Text = 1, Arrow = 2, Distance = 3, Angle = 4 };

    // A new item of that type with a new id and the look the options give new items.
    explicit MCAnnotation(int32_t type);
    // A deep copy keeping the source's id; null gives an empty item (every field 0).
    explicit MCAnnotation(const MCAnnotation* source);
    MCAnnotation(const MCAnnotation& source) : MCAnnotation(&source) {}
    MCAnnotation& operator=(const MCAnnotation&) = delete;
    ~MCAnnotation();

    // Every field but the id from the source, with own copies of its data.
    void Assign(const MCAnnotation& source);
    // Frees the font record, points, text and header link; every field but the id becomes 0.
    void Free();

    // A new font record (italic and underline off, weight 400) with the face (up to its first NUL
    // and 255 characters) and the label angle; label size 10; colour = the four bytes of `colour`.
    void SetFont(const QString& face, double angle, uint32_t colour);
    // No text leaves the item's text as it is.
    void SetText(const std::optional<QString>& text);
    void SetPoint(int index, MCPoint point);
    // Moves the item by (dx, dy) when it stays on the image; false (nothing changed) otherwise.
    bool Offset(int dx, int dy);
    // The stack of `frames` frames under the reslice the item lies on was reversed: the item moves
    // with what it marks, labels kept upright over the same rows, on a picture drawn upside down or
    // not; an angle's value stays inside the picture beside its vertex. Its lengths and angles are
    // kept. Nothing for an item of no height.
    void MirrorRows(int frames, bool upsideDown);
    void UpdateFontSize();
    // The text on one line in the label font the drawing uses; (0, 0) for arrows and without text.
    QSize GetTextExtent() const;
    bool HitTest(MCPoint point) const;

    // The header element the item's text was taken from (the annotation dialog's link).
    void LinkHeaderTag(const CDicomTag& tag);
    void UnlinkHeaderTag();

    int GetPointCount() const { return int(m_Points.size()); }
    MCPoint GetPoint(int index) const;  // (0, 0) for a missing point

    // Fields, in order.
    int32_t m_nType = 0;
    int32_t m_nImageWidth = 0;
    int32_t m_nImageHeight = 0;
    MCRect m_rcText;                     // label box, relative to the move offset
    std::array<MCPoint, 4> m_HitBand{};  // quadrilateral around the segment of arrows and distances
    MCPoint m_ptOffset;                  // move offset
    uint8_t m_bSelected = 0;
    int32_t m_nLabelSize = 0;  // font height in pixels; the font is made with height -label size
    MCColorBytes m_Color;
    std::unique_ptr<MCAnnotationFont> m_pFont;  // none for arrows
    std::vector<MCPoint> m_Points;              // arrow, distance: start, end; angle: vertex first
    std::optional<QString> m_strText;           // none differs from an empty text
    int32_t m_nLineWidth = 0;
    int32_t m_nId = 0;
    std::unique_ptr<CDicomTag> m_pHeaderTag;  // copy of the linked header element, or none
    bool m_bHeaderLinked = false;

private:
    void CopyData(const MCAnnotation& source);
};

// The next id of the process-wide counter (safe from any thread).
int32_t NewAnnotationId();

// Geometry on pixel positions; angles in degrees, counter-clockwise as seen on the screen.
double SegmentAngle(MCPoint p0, MCPoint p1);
double AngleBetweenSegments(MCPoint vertex, MCPoint p1, MCPoint p2);
double PointDistance(MCPoint p0, MCPoint p1);  // whole pixels (v + 0.5 truncated)
double PointDistanceXY(int x1, int y1, int x2, int y2);
double PointDistanceMM(int x1, int y1, int x2, int y2, double xSpacing, double ySpacing);
// The band `width` pixels wide centred on p0..p1; false (out untouched) when p0 = p1.
bool ComputeSegmentQuad(MCPoint p0, MCPoint p1, int width, MCPoint out[4]);
bool ComputeSegmentQuad(MCPoint p0, MCPoint p1, int width, std::array<MCPoint, 4>& out);
bool PointInQuad(MCPoint point, const MCPoint quad[4]);
