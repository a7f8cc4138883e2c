/*
 * Lays out and paints the text drawn over a DICOM image. GetDetailItems chooses header elements by
 * modality, and ImageTextPixelSize chooses a label size from the display width and zoom.
 * LayoutImageTexts turns the header into positioned runs, and DrawImageTexts and DrawImage paint
 * the runs and the image with a QPainter. Because layout is separate from painting, a caller can
 * pass its own measure function instead of real font metrics.
 */
#include "views/frame_drawing.h"

#include "dicom/dicom_header.h"
#include "framework/format.h"
#include "framework/numeric.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Label and unit are read as Latin-1; the tag is packed by MakeTagKey.
MCDetailItem item(const char* label, uint16_t group, uint16_t element, const char* unit)
{
    return {QString::fromLatin1(label), MakeTagKey(group, element), QString::fromLatin1(unit)};
}

// The label sizes of annotations, in image pixels.
constexpr int kLabelSizes[] = {1,  2,  3,  4,  6,  8,  9,  10, 11, 12, 14, 16,
                               18, 20, 22, 24, 26, 28, 36, 48, 64, 72, 96};

// The line so far, then ", " and the part when both have text (a blank part changes nothing).
QString appendPart(QString line, const QString& part)
{
    if (part.isEmpty())
        return line;
    // Only the line is trimmed. For example, ("A ", "M") gives "A, M", and ("  ", "M") gives "M".
    line = line.trimmed();
    if (line.isEmpty())
        return part;
    return line + QStringLiteral(", ") + part;
}

}  // namespace

void GetDetailItems(const CDicomHeader* header, MCDetailItems& items)
{
    // Every entry is cleared first. A null header or an unknown modality leaves entries at tag 0
    // with empty text, and entries 10-12 are never filled here.
    items.fill(MCDetailItem{});
    if (!header)
        return;
    QString key;
    // The modality text forms the key, such as "CTDetails". Only CT and MR fill entries 4-9, while
    // entries 0-3 are set for every modality.
    if (const CDicomTag* modality = header->FindTag(0x0008, 0x0060)) {
        const QString text = modality->GetValueText(header->GetSpecificCharacterSet());
        if (!text.isEmpty())
            key = fw::cfmt("%sDetails", text.toUtf8().constData());
    }
    items[0] = item("", 0x0008, 0x0080, "");
    items[1] = item("", 0x0008, 0x0090, "");
    items[2] = item("", 0x0008, 0x0070, "");
    items[3] = item("", 0x0008, 0x1090, "");
    if (key == QLatin1String("CTDetails")) {
        items[4] = item("kV: ", 0x0018, 0x0060, "");
        items[5] = item("mA: ", 0x0018, 0x1151, "");
        items[6] = item("", 0x0018, 0x0050, " mm");
        items[7] = item("Tilt: ", 0x0018, 0x1120, "");
        items[8] = item("", 0x0018, 0x1150, " ms");
        items[9] = item("DFOV: ", 0x0018, 0x1100, " mm");
    } else if (key == QLatin1String("MRDetails")) {
        items[4] = item("TR: ", 0x0018, 0x0080, " ms");
        items[5] = item("TE: ", 0x0018, 0x0081, " ms");
        items[6] = item("", 0x0018, 0x0087, " T");
        items[7] = item("", 0x0018, 0x0050, " mm");
        items[8] = item("Tilt: ", 0x0018, 0x1120, "");
        items[9] = item("DFOV: ", 0x0018, 0x1100, " mm");
    }
}

int ImageTextPixelSize(int dstWidth, double zoom)
{
    // A zero, negative or NaN zoom gives 0, meaning no text.
    if (!(zoom > 0))
        return 0;
    // Sized for the image's own width: 40 is a fixed factor, capped at the largest label size.
    const double f = std::min(double(dstWidth) / zoom / 40.0, 96.0);
    // Finds the first bracket of label sizes containing f and scales its upper size by zoom.
    // Example: width 800 at zoom 2 gives f = 10, which falls in bracket 9..10, so the size is
    // rnd(10*2) = 20. For width 6 at zoom 0.1, f = 1.5, and rnd(2*0.1) = 0 is below 2, so the
    // result is 0.
    for (size_t i = 0; i + 1 < std::size(kLabelSizes); ++i) {
        if (kLabelSizes[i] <= f && f <= kLabelSizes[i + 1]) {
            const int size = fw::rnd(kLabelSizes[i + 1] * zoom);
            return size < 2 ? 0 : size;
        }
    }
    // Reached only when f is below 1 and no bracket matches; 6 is then returned without scaling.
    return 6;
}

QFont ImageTextFont(int pixelSize)
{
    // The family is never installed; the style hint picks the generic sans-serif in its place.
    QFont font(QStringLiteral("Verdans"));
    // The style is reset to normal weight and upright. The pixel size is at least 1.
    font.setStyleHint(QFont::SansSerif);
    font.setStyle(QFont::StyleNormal);
    font.setWeight(QFont::Normal);
    font.setPixelSize(std::max(pixelSize, 1));
    return font;
}

ImageTextLayout LayoutImageTexts(const CDicomHeader* header, int frameIndex, int windowCentre,
                                 int windowWidth, int dstX, int dstY, int dstWidth, int dstHeight,
                                 double zoom, const ImageTextMeasure& measure)
{
    ImageTextLayout out;
    // Ultrasound headers get no texts.
    if (!header || header->IsUltrasound())
        return out;
    out.pixelSize = ImageTextPixelSize(dstWidth, zoom);
    if (out.pixelSize == 0)
        return out;
    ImageTextMeasure measureText = measure;
    // The default measure uses the metrics of the chosen font size, rounded to whole pixels.
    if (!measureText) {
        const QFontMetricsF metrics(ImageTextFont(out.pixelSize));
        measureText = [metrics](const QString& text) {
            return QSize(fw::rnd(metrics.horizontalAdvance(text)), fw::rnd(metrics.height()));
        };
    }
    auto add = [&](const QString& text, int x, int y, QSize size) {
        out.runs.push_back({text, QPoint(x, y), size});
    };

    // top and bottom move in by one line when top or bottom orientation labels exist, so the
    // corner texts do not overlap them.
    int top = dstY, bottom = dstY + dstHeight;
    OrientationLabels labels;
    if (header->GetOrientationLabels(labels)) {
        // The line height is measured on "W".
        const int lineHeight = measureText(QStringLiteral("W")).height();
        if (!labels.top.isEmpty()) {
            const QSize s = measureText(labels.top);
            add(labels.top, dstX + (dstWidth - s.width()) / 2, dstY, s);
        }
        if (!labels.left.isEmpty()) {
            const QSize s = measureText(labels.left);
            add(labels.left, dstX, dstY + (dstHeight - s.height()) / 2, s);
        }
        if (!labels.bottom.isEmpty()) {
            const QSize s = measureText(labels.bottom);
            add(labels.bottom, dstX + (dstWidth - s.width()) / 2, dstY + dstHeight - s.height(), s);
        }
        if (!labels.right.isEmpty()) {
            const QSize s = measureText(labels.right);
            add(labels.right, dstX + dstWidth - s.width(), dstY + (dstHeight - s.height()) / 2, s);
        }
        if (!labels.top.isEmpty())
            top += lineHeight;
        if (!labels.bottom.isEmpty())
            bottom -= lineHeight;
    }

    // Name, sex and birth date are joined with ", ", skipping blank parts, and go on the first
    // line at top. The study line sits one line lower.
    const QString patient = appendPart(appendPart(header->GetPatientName(), header->GetPatientSex()),
                                       header->GetPatientBirthDate())
                                .trimmed();
    if (!patient.isEmpty())
        add(patient, dstX, top, measureText(patient));
    const QString study = appendPart(header->GetStudyID(), header->GetStudyDate()).trimmed();
    if (!study.isEmpty()) {
        const QSize s = measureText(study);
        add(study, dstX, top + s.height(), s);
    }
    // A frameIndex of -1 stops after the patient and study lines, with no frame line and no detail
    // items.
    if (frameIndex == -1)
        return out;

    QString frame;
    const CDicomTag* instance = header->FindTag(0x0020, 0x0013);
    // A single-frame file with an instance number shows that number; otherwise the index is shown
    // 1-based, so frameIndex 4 reads "Fr: 5".
    if (header->m_nNumberOfFrames == 1 && instance)
        frame = fw::cfmt("Fr: %s, WL: %d, WW: %d",
                         instance->GetValueText(QString()).trimmed().toUtf8().constData(), windowCentre,
                         windowWidth);
    else
        frame = fw::cfmt("Fr: %lld, WL: %d, WW: %d", static_cast<long long>(frameIndex) + 1, windowCentre,
                         windowWidth);
    frame = frame.trimmed();
    if (!frame.isEmpty()) {
        const QSize s = measureText(frame);
        // This is the third line, two line heights below top.
        add(frame, dstX, top + 2 * s.height(), s);
    }

    MCDetailItems items;
    GetDetailItems(header, items);
    const QString charset = header->GetSpecificCharacterSet();
    QString texts[kDetailItemCount];
    for (int i = 0; i < kDetailItemCount; ++i) {
        const MCDetailItem& it = items[size_t(i)];
        // Entries with tag 0 show only their unit, which is empty after the fill. A missing tag or
        // an empty value leaves the text empty, and it is skipped below.
        if (it.m_nTag == 0) {
            texts[i] = it.m_strUnit;
        } else if (const CDicomTag* tag = header->FindTag(TagKeyGroup(it.m_nTag), TagKeyElement(it.m_nTag))) {
            const QString value = tag->GetValueText(charset);
            if (!value.isEmpty())
                texts[i] = it.m_strLabel + value + it.m_strUnit;
        }
    }
    // Bottom left, stacked upward from the bottom: entries 7 down to 3; bottom right: 12 down to 8.
    int y = bottom;
    // Each run is placed above the previous one: y drops by the run's own height before it is
    // placed.
    for (int i : {7, 6, 5, 4, 3}) {
        if (texts[i].isEmpty())
            continue;
        const QSize s = measureText(texts[i]);
        y -= s.height();
        add(texts[i], dstX, y, s);
    }
    y = bottom;
    for (int i : {12, 11, 10, 9, 8}) {
        if (texts[i].isEmpty())
            continue;
        const QSize s = measureText(texts[i]);
        y -= s.height();
        add(texts[i], dstX + dstWidth - s.width(), y, s);
    }
    // Top right, downward: entries 0, 1, 2.
    y = top;
    for (int i : {0, 1, 2}) {
        if (texts[i].isEmpty())
            continue;
        const QSize s = measureText(texts[i]);
        add(texts[i], dstX + dstWidth - s.width(), y, s);
        // Each run goes below the previous one, right-aligned to the image edge.
        y += s.height();
    }
    return out;
}

void DrawImageTexts(QPainter* painter, int frameIndex, const CDicomHeader* header, int windowCentre,
                    int windowWidth, int dstX, int dstY, int dstWidth, int dstHeight, double zoom)
{
    // A null painter draws nothing.
    if (!painter)
        return;
    const ImageTextLayout layout = LayoutImageTexts(header, frameIndex, windowCentre, windowWidth, dstX, dstY,
                                                    dstWidth, dstHeight, zoom);
    if (layout.runs.empty())
        return;
    const QFont font = ImageTextFont(layout.pixelSize);
    const QFontMetricsF metrics(font);
    painter->save();
    painter->setFont(font);
    // Texts are yellow. Font and pen are restored afterwards by restore().
    painter->setPen(QColor(255, 255, 0));
    // Placed by the top-left corner: the baseline lies one ascent below it.
    for (const ImageTextRun& run : layout.runs)
        painter->drawText(QPointF(run.topLeft.x(), run.topLeft.y() + metrics.ascent()), run.text);
    painter->restore();
}

void DrawImage(QPainter* painter, int frameIndex, const CDicomHeader* header, int windowCentre,
               int windowWidth, int dstX, int dstY, int dstWidth, int dstHeight, int srcX, int srcY,
               int srcWidth, int srcHeight, const QImage* bitmap, bool drawTexts, double zoom)
{
    // A null painter or bitmap draws nothing, not even the texts.
    if (!painter || !bitmap)
        return;
    painter->save();
    // The source rectangle is scaled into the destination with smooth filtering.
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter->drawImage(QRect(dstX, dstY, dstWidth, dstHeight), *bitmap,
                       QRect(srcX, srcY, srcWidth, srcHeight));
    // Texts are drawn after the image, so they lie on top of it.
    if (drawTexts)
        DrawImageTexts(painter, frameIndex, header, windowCentre, windowWidth, dstX, dstY, dstWidth,
                       dstHeight, zoom);
    painter->restore();
}
