// Corner texts of a frame: their size, the detail entries, where each text goes, and one real
// render; and drawing a frame picture into a pane.

#include "views/frame_drawing.h"

#include "dicom/dicom_header.h"
#include "dicom/support/data_sets.h"
#include "framework/support/qt_app.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QImage>
#include <QPainter>

#include <memory>
#include <string>
#include <vector>

namespace {

using kt::Tag;

// Every text 10 pixels a character wide and 20 high, so positions read as plain numbers.
QSize fakeMeasure(const QString& text) { return QSize(10 * int(text.size()), 20); }

// One data element for headerOf: group, element, VR and value text.
struct Element {
    uint16_t group, element;
    const char* vr;
    std::string value;
};

// A data set as a load leaves it: elements in key order, then the pixel-module values.
std::unique_ptr<CDicomHeader> headerOf(const std::vector<Element>& elements)
{
    auto h = std::make_unique<CDicomHeader>();
    for (const Element& e : elements) {
        // US values go in as one binary 16-bit number parsed from the text; every other VR goes in
        // as text.
        if (std::string(e.vr) == "US")
            h->AppendTag(kt::TagU16s(e.group, e.element, "US", {uint16_t(std::stoi(e.value))}));
        else
            h->AppendTag(Tag(e.group, e.element, e.vr, e.value));
    }
    h->Fill(h->GetTags());
    return h;
}

// A CT data set in key order with study, equipment, patient, acquisition, series, instance,
// orientation and row-count elements; the modality argument swaps that one value, so other
// modalities reuse the rest.
std::vector<Element> ctElements(const char* modality = "CT")
{
    return {
        {0x0008, 0x0020, "DA", "20240101"},
        {0x0008, 0x0060, "CS", modality},
        {0x0008, 0x0070, "LO", "Acme"},
        {0x0008, 0x0080, "LO", "Clinic"},
        {0x0008, 0x0090, "PN", "Dr^Who"},
        {0x0008, 0x1090, "LO", "X1"},
        {0x0010, 0x0010, "PN", "Doe^Jane"},
        {0x0010, 0x0030, "DA", "19800101"},
        {0x0010, 0x0040, "CS", "F"},
        {0x0018, 0x0050, "DS", "0.25"},
        {0x0018, 0x0060, "DS", "90"},
        {0x0018, 0x0080, "DS", "2000"},
        {0x0018, 0x0081, "DS", "15"},
        {0x0018, 0x0087, "DS", "1.5 "},
        {0x0018, 0x1100, "DS", "80.0"},
        {0x0018, 0x1120, "DS", "-5"},
        {0x0018, 0x1150, "IS", "12"},
        {0x0018, 0x1151, "IS", "80"},
        {0x0020, 0x0010, "SH", "S1"},
        {0x0020, 0x0013, "IS", "7 "},
        {0x0020, 0x0037, "DS", "1\\0\\0\\0\\1\\0 "},
        {0x0028, 0x0010, "US", "4"},
    };
}

// A copy of the list without the given element, in the same order; a missing element leaves the
// list unchanged.
std::vector<Element> without(std::vector<Element> list, uint16_t group, uint16_t element)
{
    std::erase_if(list, [&](const Element& e) { return e.group == group && e.element == element; });
    return list;
}

// Appends the element and re-sorts by (group, element), keeping the key order that a loaded data
// set has.
std::vector<Element> with(std::vector<Element> list, Element extra)
{
    list.push_back(extra);
    std::sort(list.begin(), list.end(), [](const Element& a, const Element& b) {
        return std::pair(a.group, a.element) < std::pair(b.group, b.element);
    });
    return list;
}

// The first run whose text equals text exactly, or null.
const ImageTextRun* findRun(const ImageTextLayout& layout, const QString& text)
{
    for (const ImageTextRun& r : layout.runs)
        if (r.text == text)
            return &r;
    return nullptr;
}

// The run texts in layout order.
QStringList texts(const ImageTextLayout& layout)
{
    QStringList out;
    for (const ImageTextRun& r : layout.runs)
        out << r.text;
    return out;
}

// Fixed window 40/400 and destination origin (100, 50), 1000 high, measured with fakeMeasure, so
// every run is 10 pixels per character by 20.
ImageTextLayout layoutOf(const CDicomHeader* h, int frame = 4, int dstWidth = 1200, double zoom = 1.0)
{
    return LayoutImageTexts(h, frame, 40, 400, 100, 50, dstWidth, 1000, zoom, fakeMeasure);
}

}  // namespace

TEST(FrameTexts, TextSize)
{
    struct Row {
        int dstWidth;
        double zoom;
        int size;
    };
    // Rows 1 and 2 are the same image, unzoomed width 1200, so the size scales with the zoom: 36 x
    // 0.5 = 18; a size of 0 means nothing is drawn.
    const Row rows[] = {
        {1200, 1.0, 36},    // F = 30 lies between 28 and 36
        {600, 0.5, 18},     // the same image at half size
        {30, 1.0, 6},       // F below 1: 6 pixels at any zoom
        {90, 3.0, 6},       //
        {40, 0.5, 0},       // 2 x 0.5 rounds to 1: below 2, no texts
        {100000, 1.0, 96},  // F capped at 96
        {3840, 1.0, 96},    // F exactly 96
        {400, 0.0, 0},      // no zoom, no texts
    };
    for (const Row& r : rows)
        EXPECT_EQ(ImageTextPixelSize(r.dstWidth, r.zoom), r.size) << r.dstWidth << " at " << r.zoom;
    auto h = headerOf(ctElements());
    // The layout carries the same pixel size, and it gives no runs where the size is 0.
    EXPECT_EQ(layoutOf(h.get(), 4, 1200, 1.0).pixelSize, 36);
    EXPECT_EQ(layoutOf(h.get(), 4, 600, 0.5).pixelSize, 18);
    EXPECT_TRUE(layoutOf(h.get(), 4, 40, 0.5).runs.empty());
}

TEST(FrameTexts, DetailItems)
{
    struct Want {
        const char* label;
        uint16_t group, element;
        const char* unit;
    };
    const Want ct[6] = {{"kV: ", 0x0018, 0x0060, ""}, {"mA: ", 0x0018, 0x1151, ""},
                        {"", 0x0018, 0x0050, " mm"},  {"Tilt: ", 0x0018, 0x1120, ""},
                        {"", 0x0018, 0x1150, " ms"},  {"DFOV: ", 0x0018, 0x1100, " mm"}};
    const Want mr[6] = {{"TR: ", 0x0018, 0x0080, " ms"}, {"TE: ", 0x0018, 0x0081, " ms"},
                        {"", 0x0018, 0x0087, " T"},      {"", 0x0018, 0x0050, " mm"},
                        {"Tilt: ", 0x0018, 0x1120, ""},  {"DFOV: ", 0x0018, 0x1100, " mm"}};
    for (const char* modality : {"CT", "MR", "OT", "ct", ""}) {
        // The empty case drops the modality element rather than giving it an empty value.
        auto h = headerOf(modality[0] ? ctElements(modality) : without(ctElements(), 0x0008, 0x0060));
        MCDetailItems items;
        // A stale entry is set first, to show that GetDetailItems clears the entries it does not
        // fill.
        items[12].m_strUnit = "left over";
        GetDetailItems(h.get(), items);
        // Entries 0-3 whatever the modality; the tag packs the group low and the element high.
        EXPECT_EQ(items[0].m_nTag, 0x00800008u) << modality;
        EXPECT_EQ(items[1].m_nTag, 0x00900008u);
        EXPECT_EQ(items[2].m_nTag, 0x00700008u);
        EXPECT_EQ(items[3].m_nTag, 0x10900008u);
        // Only an exact "CT" or "MR" picks a column of six entries (4 to 9); "ct", "OT" and a
        // missing modality leave entry 4 onward blank.
        const Want* column = std::string(modality) == "CT"   ? ct
                             : std::string(modality) == "MR" ? mr
                                                             : nullptr;
        for (int i = 4; i < kDetailItemCount; ++i) {
            const MCDetailItem& it = items[size_t(i)];
            if (column && i <= 9) {
                const Want& w = column[i - 4];
                EXPECT_EQ(it.m_strLabel, QString::fromLatin1(w.label)) << modality << " " << i;
                EXPECT_EQ(it.m_nTag, MakeTagKey(w.group, w.element)) << modality << " " << i;
                EXPECT_EQ(it.m_strUnit, QString::fromLatin1(w.unit)) << modality << " " << i;
            } else {
                EXPECT_TRUE(it.m_strLabel.isEmpty() && it.m_nTag == 0 && it.m_strUnit.isEmpty())
                    << modality << " " << i;
            }
        }
    }
}

TEST(FrameTexts, RunsOfACtFrame)
{
    auto h = headerOf(ctElements());
    OrientationLabels labels;
    // The expected runs below need all four edge labels.
    ASSERT_TRUE(h->GetOrientationLabels(labels));
    ASSERT_FALSE(labels.top.isEmpty() || labels.bottom.isEmpty() || labels.left.isEmpty() ||
                 labels.right.isEmpty());

    // Destination (100, 50) 1200 x 1000; every text 20 high, so the edge labels leave 70..1030.
    const ImageTextLayout l = layoutOf(h.get());
    struct Want {
        QString text;
        int x, y;
    };
    // The top and bottom labels are centred across the 1200 width; the left and right labels sit
    // at y 50 + (1000 - 20) / 2 = 540, the right one flush with x 1300.
    const int w1 = 10 * int(labels.top.size()), w2 = 10 * int(labels.bottom.size());
    // Run order: edge labels, then top-left lines downward from y 70, bottom-left entries upward
    // from 1010, the bottom-right ones, and top-right lines right-aligned at 1300.
    const std::vector<Want> want = {
        {labels.top, 100 + (1200 - w1) / 2, 50},
        {labels.left, 100, 540},
        {labels.bottom, 100 + (1200 - w2) / 2, 1030},
        {labels.right, 1300 - 10 * int(labels.right.size()), 540},
        {"Doe^Jane, F, 19800101", 100, 70},
        {"S1, 20240101", 100, 90},
        {"Fr: 7, WL: 40, WW: 400", 100, 110},  // one frame with an Instance Number
        {"Tilt: -5", 100, 1010},               // bottom left, entries 7 up to 3
        {"0.25 mm", 100, 990},
        {"mA: 80", 100, 970},
        {"kV: 90", 100, 950},
        {"X1", 100, 930},
        {"DFOV: 80.0 mm", 1300 - 130, 1010},  // bottom right, 9 and 8
        {"12 ms", 1300 - 50, 990},
        {"Clinic", 1300 - 60, 70},  // top right, 0 to 2 downward
        {"Dr^Who", 1300 - 60, 90},
        {"Acme", 1300 - 40, 110},
    };
    ASSERT_EQ(l.runs.size(), want.size()) << texts(l).join("|").toStdString();
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(l.runs[i].text, want[i].text) << i;
        EXPECT_EQ(l.runs[i].topLeft, QPoint(want[i].x, want[i].y)) << l.runs[i].text.toStdString();
        // Each run's size is what the measurer gave for its text.
        EXPECT_EQ(l.runs[i].size, fakeMeasure(want[i].text));
    }

    // Without orientation the area is the whole destination.
    auto flat = headerOf(without(ctElements(), 0x0020, 0x0037));
    const ImageTextLayout f = layoutOf(flat.get());
    ASSERT_TRUE(findRun(f, "Doe^Jane, F, 19800101"));
    EXPECT_EQ(findRun(f, "Doe^Jane, F, 19800101")->topLeft, QPoint(100, 50));
    EXPECT_EQ(findRun(f, "Tilt: -5")->topLeft, QPoint(100, 1030));
    EXPECT_EQ(findRun(f, "Clinic")->topLeft, QPoint(1240, 50));
}

TEST(FrameTexts, LinesAndModalities)
{
    // No name: the patient line starts with the sex.
    auto mD = headerOf({{0x0010, 0x0030, "DA", "D"}, {0x0010, 0x0040, "CS", "M"}});
    // The header holds no series, date or orientation, so the patient line is the only run, with
    // the sex before the birth date.
    EXPECT_EQ(texts(layoutOf(mD.get(), -1)), QStringList{"M, D"});
    // A name made only of blanks counts as no name.
    auto dateOnly = headerOf({{0x0010, 0x0010, "PN", "  "}, {0x0010, 0x0030, "DA", "D"}});
    EXPECT_EQ(texts(layoutOf(dateOnly.get(), -1)), QStringList{"D"});

    // Frame -1: only the edge labels, the patient line and the study line.
    auto h = headerOf(ctElements());
    const ImageTextLayout none = layoutOf(h.get(), -1);
    // Four edge labels, the patient line and the study line, with the study line last.
    EXPECT_EQ(none.runs.size(), 6u) << texts(none).join("|").toStdString();
    EXPECT_EQ(none.runs[5].text, QStringLiteral("S1, 20240101"));

    // Several frames: the display index + 1, even with an Instance Number.
    auto multi = headerOf(with(ctElements(), {0x0028, 0x0008, "IS", "3 "}));
    EXPECT_TRUE(findRun(layoutOf(multi.get(), 1), "Fr: 2, WL: 40, WW: 400"));
    // A single frame without an Instance Number falls back to display index 4 + 1.
    auto noInstance = headerOf(without(ctElements(), 0x0020, 0x0013));
    EXPECT_TRUE(findRun(layoutOf(noInstance.get(), 4), "Fr: 5, WL: 40, WW: 400"));

    // "OT" and "ct" show entries 0 to 3 only; "MR" its own column; "US" nothing at all.
    for (const char* modality : {"OT", "ct"}) {
        auto other = headerOf(ctElements(modality));
        const QStringList t = texts(layoutOf(other.get()));
        for (const char* shown : {"Clinic", "Dr^Who", "Acme", "X1"})
            EXPECT_TRUE(t.contains(shown)) << modality << " " << shown;
        for (const char* hidden : {"kV: 90", "mA: 80", "0.25 mm", "Tilt: -5", "12 ms", "DFOV: 80.0 mm"})
            EXPECT_FALSE(t.contains(hidden)) << modality << " " << hidden;
    }
    auto mr = headerOf(ctElements("MR"));
    const QStringList t = texts(layoutOf(mr.get()));
    // The value "1.5 " keeps its trailing blank before the " T" unit, which gives two spaces.
    for (const char* shown : {"TR: 2000 ms", "TE: 15 ms", "1.5  T", "0.25 mm", "Tilt: -5", "DFOV: 80.0 mm"})
        EXPECT_TRUE(t.contains(shown)) << shown;
    auto us = headerOf(ctElements("US"));
    // US shows no texts at all, edge and patient lines included, and neither does a null header.
    EXPECT_TRUE(layoutOf(us.get()).runs.empty());
    EXPECT_TRUE(layoutOf(nullptr).runs.empty());
}

TEST(FrameTexts, RenderedInYellowInsideEachBox)
{
    fwtest::app();
    // "Verdans" is no installed family: a sans-serif face stands in, at the pixel size asked for.
    const QFontInfo info(ImageTextFont(36));
    EXPECT_NE(info.family(), QStringLiteral("Verdans"));
    EXPECT_EQ(info.pixelSize(), 36);
    EXPECT_FALSE(info.italic());

    auto h = headerOf(ctElements());
    QImage canvas(1400, 1100, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    {
        QPainter p(&canvas);
        DrawImageTexts(&p, 4, h.get(), 40, 400, 100, 50, 1200, 1000, 1.0);
    }
    // No measurer is passed here, and the boxes come out at the height of 36-pixel text.
    const ImageTextLayout l = LayoutImageTexts(h.get(), 4, 40, 400, 100, 50, 1200, 1000, 1.0);
    ASSERT_EQ(l.runs.size(), 17u);
    // Each box must hold at least one yellow pixel: red and green above 200, blue below 60.
    for (const ImageTextRun& r : l.runs) {
        EXPECT_GT(r.size.height(), 30) << r.text.toStdString();  // 36-pixel text
        bool yellow = false;
        for (int y = r.topLeft.y(); y < r.topLeft.y() + r.size.height() && !yellow; ++y)
            for (int x = r.topLeft.x(); x < r.topLeft.x() + r.size.width() && !yellow; ++x) {
                const QRgb c = canvas.pixel(x, y);
                yellow = qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) < 60;
            }
        EXPECT_TRUE(yellow) << r.text.toStdString();
    }

    auto us = headerOf(ctElements("US"));
    QImage blank(400, 300, QImage::Format_RGB32);
    blank.fill(Qt::black);
    {
        QPainter p(&blank);
        DrawImageTexts(&p, 0, us.get(), 40, 400, 0, 0, 400, 300, 1.0);
    }
    QImage black(400, 300, QImage::Format_RGB32);
    black.fill(Qt::black);
    // The US header draws nothing, so the canvas stays black.
    EXPECT_EQ(blank, black);
}

TEST(FrameTexts, DrawImageScalesThePicture)
{
    fwtest::app();
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(qRgb(200, 0, 0));
    for (int y = 0; y < 8; ++y)
        picture.setPixel(0, y, qRgb(0, 0, 200));  // the first column blue, outside the source

    QImage canvas(64, 64, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    {
        QPainter p(&canvas);
        // Source columns 2 to 5 of the 8 x 8 picture, all rows, stretched into the 28 x 28 box at
        // (10, 10); the blue column 0 is left out.
        DrawImage(&p, 0, nullptr, 0, 0, 10, 10, 28, 28, 2, 0, 4, 8, &picture, true, 1.0);
        // A null picture draws nothing, and a call with a null painter is passed over.
        DrawImage(&p, 0, nullptr, 0, 0, 0, 0, 64, 64, 0, 0, 8, 8, nullptr, true, 1.0);
        DrawImage(nullptr, 0, nullptr, 0, 0, 0, 0, 64, 64, 0, 0, 8, 8, &picture, true, 1.0);
    }
    EXPECT_EQ(canvas.pixel(9, 9), qRgb(0, 0, 0));
    EXPECT_EQ(canvas.pixel(20, 20), qRgb(200, 0, 0));
    EXPECT_EQ(canvas.pixel(37, 37), qRgb(200, 0, 0));
    // The box covers columns 10 to 37, since 10 + 28 = 38 is the first column outside it.
    EXPECT_EQ(canvas.pixel(38, 38), qRgb(0, 0, 0));

    // With texts: the picture, then the corner texts over it.
    auto h = headerOf(ctElements());
    QImage pane(844, 967, QImage::Format_RGB32);
    pane.fill(Qt::black);
    QImage frame(512, 512, QImage::Format_RGB32);
    frame.fill(qRgb(0, 0, 90));
    {
        QPainter p(&pane);
        // The 512 x 512 frame fills an 844 x 844 box 60 pixels down, at zoom 844 / 512, with the
        // corner texts for frame 4 drawn over it.
        DrawImage(&p, 4, h.get(), 40, 400, 0, 60, 844, 844, 0, 0, 512, 512, &frame, true, 844.0 / 512.0);
    }
    EXPECT_EQ(pane.pixel(400, 500), qRgb(0, 0, 90));
    // Above the box the pane stays black.
    EXPECT_EQ(pane.pixel(400, 20), qRgb(0, 0, 0));
    int yellow = 0;
    for (int y = 60; y < 904; ++y)
        for (int x = 0; x < 844; ++x) {
            const QRgb c = pane.pixel(x, y);
            yellow += qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) < 60;
        }
    // More than a thousand yellow pixels inside the picture's rows show that the texts are drawn
    // on top of the picture.
    EXPECT_GT(yellow, 1000);
}
