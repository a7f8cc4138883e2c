// The document's pictures of the current curve and its image export commands, headless: a small
// series opened by the document with a straight curve across it and vertical paraxials at chosen
// columns; dialogs and boxes answered through the hooks. Pixels are probed at points computed from
// the drawing rules, text sizes come from font metrics.

#include "print/document_exports.h"

#include "framework/app_windows.h"
#include "framework/dc.h"
#include "framework/dialog.h"
#include "framework/hooks.h"
#include "framework/message_box.h"
#include "imaging/bitmap.h"
#include "imaging/image_buffer.h"
#include "print/image_export.h"
#include "dicom/dicom_file.h"
#include "views/app_state.h"
#include "views/kelvane_doc.h"
#include "views/support/doc_series.h"
#include "views/view_paraxial_dialog.h"
#include "volume/curve_geometry.h"
#include "volume/line_geometry.h"
#include "volume/options_scope.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

constexpr int kWidth = 160, kHeight = 48, kCurveRow = 24;

bool Lit(const QImage& img, int x, int y)
{
    if (x < 0 || y < 0 || x >= img.width() || y >= img.height())
        return false;
    return (img.pixel(x, y) & 0x00FFFFFFu) != 0;
}

bool Yellow(const QImage& img, int x, int y) { return (img.pixel(x, y) & 0x00FFFFFFu) == 0xFFFF00u; }

int LitIn(const QImage& img, const QRect& r)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += Lit(img, x, y);
    return n;
}

// A paraxial picture's number and position label drawn alone, as the export draws them: in Arial 12
// in the left strip, `strip` wide, under the image, `cy` being the digits' height.
QImage ParaxialLabels(QSize size, int strip, int cy, const QString& number, const QString& position,
                      int positionFlags = 0)
{
    QImage labels(size, QImage::Format_RGB32);
    labels.fill(Qt::black);
    {
        fw::DC dc(&labels);
        dc.SetBkMode(fw::Transparent);
        fw::LogFont arial;
        arial.height = -12;
        arial.weight = 400;
        arial.faceName = QStringLiteral("Arial");
        dc.SelectFont(arial);
        const int H = size.height();
        fw::Rect numberRect(0, H - 2 * cy, strip, H - cy), positionRect(0, H - cy, strip, H);
        dc.SetTextColor(fw::rgb(255, 255, 0));
        dc.DrawText(number, numberRect, fw::DT_LEFT | fw::DT_TOP);
        dc.SetTextColor(fw::rgb(0x80, 0xFF, 0xFF));
        dc.DrawText(position, positionRect, fw::DT_LEFT | fw::DT_TOP | positionFlags);
    }
    return labels;
}

// Replaces a text of the same length in a written file (photometric interpretation, patient name).
bool Patch(const QString& path, const QByteArray& from, const QByteArray& to)
{
    QFile f(path);
    if (from.size() != to.size() || !f.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = f.readAll();
    const qsizetype at = bytes.indexOf(from);
    if (at < 0)
        return false;
    bytes.replace(at, from.size(), to);
    f.seek(0);
    return f.write(bytes) == bytes.size();
}

struct SeriesSpec {
    bool pixelSpacing = true;
    bool monochrome1 = false;
    QByteArray patient;        // 8 characters in place of DOE^JOHN when set
    bool oneLocation = false;  // every slice at location 0 and no Slice Thickness: no distance between them
    int count = 8;             // slices
};

struct HookReset {
    ~HookReset() { fw::resetHooks(); }
};

class DocumentExports : public ::testing::Test {
protected:
    void SetUp() override
    {
        fw::resetHooks();
        fw::hooks().messageBox = [this](const QString& text, fw::Icon, int) {
            messages.push_back(text);
            return 1;
        };
        SetAppState(&app);
    }
    void TearDown() override
    {
        SetAppState(nullptr);
        fw::resetHooks();
    }

    // Eight (or `count`) 160 x 48 frames, bright but for one black sample, so every reslice reads as lit.
    bool Open(const SeriesSpec& spec = {})
    {
        std::vector<kt::DocSlice> slices(size_t(spec.count));
        for (size_t i = 0; i < slices.size(); ++i) {
            kt::DocSlice& s = slices[i];
            s.rows = kHeight;
            s.columns = kWidth;
            s.sliceLocation = std::to_string(spec.oneLocation ? 0 : i);
            if (!spec.pixelSpacing)
                s.pixelSpacing = std::nullopt;
            s.pixels.assign(size_t(kWidth) * kHeight, 800);
            s.pixels[0] = 0;
        }
        if (!writer.Write(tree, slices))
            return false;
        for (const QString& name : writer.files) {
            const QString path = writer.folder.path(name);
            if (spec.monochrome1 && !Patch(path, "MONOCHROME2", "MONOCHROME1"))
                return false;
            if (!spec.patient.isEmpty() && !Patch(path, "DOE^JOHN", spec.patient))
                return false;
        }
        doc->OpenSeries(tree, 0, 0, 0);
        InstallDocumentExports(*doc);
        return doc->GetFrameCount() == spec.count;
    }

    // A curve along row 24 and vertical paraxials crossing it at the given columns (-1: one that
    // does not meet it), each `length` rows long.
    void AddCurve(const std::vector<int>& columns, const std::vector<int>& lengths = {})
    {
        MCCurve curve;
        ASSERT_TRUE(curve.Start({0, kCurveRow}, {kWidth - 1, kCurveRow}));
        for (size_t i = 0; i < columns.size(); ++i) {
            const int half = (lengths.empty() ? 20 : lengths[i]) / 2;
            if (columns[i] < 0)
                ASSERT_TRUE(curve.m_Paraxials.AddLine({10, 2}, {30, 2}));
            else
                ASSERT_TRUE(curve.m_Paraxials.AddLine({columns[i], kCurveRow - half},
                                                      {columns[i], kCurveRow + half - 1}));
        }
        ASSERT_TRUE(doc->m_Series.m_Curves.AddCopy(&curve));
    }

    QSize PanoramicSize()
    {
        auto image = doc->m_Series.ResliceCurve(doc->m_Series.m_Curves.GetCurrent());
        return image ? QSize(int(image->GetWidth()), int(image->GetHeight())) : QSize();
    }

    bool Enabled(int id)
    {
        fw::CmdUI ui;
        ui.id = id;
        EXPECT_TRUE(doc->onCmdMsg(id, &ui));
        return ui.enabled;
    }

    // Answers the save dialog with `path` and records what it was offered.
    void Answer(const QString& path)
    {
        fw::hooks().file = [this, path](fw::FileChoice& choice) {
            offered = choice;
            ++dialogs;
            return path.isEmpty() ? QStringList() : QStringList{path};
        };
    }

    static int Margin() { return int(MCDlgViewParaxial::DigitSize12().height() * 2.5); }

    OptionsScope options;
    MCAppState app;
    kt::DocSeriesWriter writer;
    CDicomDir tree;
    std::unique_ptr<CKelvaneDoc> doc = std::make_unique<CKelvaneDoc>();
    std::vector<QString> messages;
    fw::FileChoice offered;
    int dialogs = 0;
    QTemporaryDir out;
};

TEST(CreateGdiplusBitmap, DefaultRgbWindowStepsEveryLevelDownByOne)
{
    // The exports' images carry the default window of an RGB image: v becomes max(v - 1, 0).
    const unsigned char levels[] = {0, 1, 2, 128, 254, 255};
    for (int bits : {24, 32}) {
        SCOPED_TRACE(bits);
        const int n = bits / 8;
        std::vector<unsigned char> pixels(6 * size_t(n), 77);
        for (int i = 0; i < 6; ++i)
            for (int c = 0; c < 3; ++c)
                pixels[size_t(n * i + c)] = levels[i];
        MCImage image(pixels.data(), 6, 1, bits, false, 0, 0);
        ASSERT_EQ(image.GetData()->windowCenter(), 128);
        ASSERT_EQ(image.GetData()->windowWidth(), 256);
        const QImage plain = CreateGdiplusBitmap(&image, false);
        const QImage inverted = CreateGdiplusBitmap(&image, true);
        ASSERT_EQ(plain.format(), QImage::Format_RGB888);
        ASSERT_EQ(plain.size(), QSize(6, 1));
        for (int i = 0; i < 6; ++i) {
            const int want = std::max(levels[i] - 1, 0);
            EXPECT_EQ(plain.pixel(i, 0), qRgb(want, want, want)) << int(levels[i]);
            EXPECT_EQ(inverted.pixel(i, 0), qRgb(255 - want, 255 - want, 255 - want)) << int(levels[i]);
        }
    }
    // Channels stay apart; other depths and empty images give nothing.
    const unsigned char rgb[] = {255, 255, 0};
    MCImage yellow(rgb, 1, 1, 24, false, 0, 0);
    EXPECT_EQ(CreateGdiplusBitmap(&yellow, false).pixel(0, 0), qRgb(254, 254, 0));
    std::unique_ptr<MCImage> gray(MCImage::Create(4, 4, 8));
    EXPECT_TRUE(CreateGdiplusBitmap(gray.get(), false).isNull());
    EXPECT_TRUE(CreateGdiplusBitmap(nullptr, false).isNull());
}

TEST_F(DocumentExports, PanoramicNumbersLinesAndNoRulerWithoutSpacing)
{
    ASSERT_TRUE(Open({.pixelSpacing = false, .monochrome1 = false, .patient = {}}));
    AddCurve({100, 105, 140, -1});
    const QSize pano = PanoramicSize();
    ASSERT_EQ(pano.width(), kWidth);
    const int m = Margin(), h = pano.height();

    auto bitmap = doc->RenderPanoramicBitmap();
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->GetBitCount(), 24);
    const QImage img = ParaxialBitmapImage(*bitmap);
    ASSERT_EQ(img.size(), QSize(kWidth, h + 2 * m));
    // Labelled crossings get long lines, the one too close to its neighbour a short one.
    for (int c : {100, 140}) {
        EXPECT_TRUE(Yellow(img, c, m - 10)) << c;
        EXPECT_FALSE(Lit(img, c, m - 11)) << c;
        EXPECT_TRUE(Yellow(img, c, m + h - 1)) << c;
    }
    EXPECT_TRUE(Yellow(img, 105, m - 5));
    EXPECT_FALSE(Lit(img, 105, m - 6));
    // No line where no paraxial crosses, no ruler without Pixel Spacing.
    EXPECT_FALSE(Yellow(img, 20, m + h / 2));
    EXPECT_EQ(LitIn(img, QRect(0, m + h, kWidth, m)), 0);

    // Numbers: the band above the lines reads as with only the two labelled crossings (so "2" is
    // not drawn), and a "3" differs from a "2" at 140.
    doc->m_Series.m_Curves.RemoveAll();
    AddCurve({100, 140});
    const QImage two = ParaxialBitmapImage(*doc->RenderPanoramicBitmap());
    const QRect upToThree(0, 0, 130, m - 11), three(130, 0, kWidth - 130, m - 11);
    EXPECT_GT(LitIn(img, upToThree), 0);
    EXPECT_EQ(img.copy(upToThree), two.copy(upToThree));
    EXPECT_GT(LitIn(img, three), 0);
    EXPECT_NE(img.copy(three), two.copy(three));

    // Twice the size for print.
    auto print = doc->RenderPanoramicBitmap(true);
    ASSERT_TRUE(print);
    EXPECT_EQ(print->GetWidth(), 2u * kWidth);
    EXPECT_EQ(print->GetHeight(), 2u * uint32_t(h + 2 * m));
}

TEST_F(DocumentExports, PanoramicRulerWithSpacingAndMonochrome1Inverted)
{
    ASSERT_TRUE(Open({.pixelSpacing = true, .monochrome1 = true, .patient = {}}));
    AddCurve({100});
    const int m = Margin(), h = PanoramicSize().height();
    const QImage img = ParaxialBitmapImage(*doc->RenderPanoramicBitmap());
    EXPECT_GT(LitIn(img, QRect(0, m + h, kWidth, m)), 0);
    // The bright frames come out dark, the line stays yellow.
    EXPECT_LT(qGray(img.pixel(50, m + h / 2)), 64);
    EXPECT_TRUE(Yellow(img, 100, m + h / 2));
}

TEST_F(DocumentExports, ParaxialsInCrossingOrderWithMeasuredStrips)
{
    ASSERT_TRUE(Open({.pixelSpacing = true, .monochrome1 = false, .patient = {}}));
    // In list order: crossing 140 (20 rows long), 100 (30 rows), none, 120 (10 rows).
    AddCurve({140, 100, -1, 120}, {20, 30, 20, 10});
    EXPECT_EQ(doc->GetParaxialCount(), 4);
    std::vector<std::unique_ptr<MCBitmap>> bitmaps;
    doc->RenderParaxialBitmaps(bitmaps);
    ASSERT_EQ(bitmaps.size(), 3u);

    MCCurve* curve = doc->m_Series.m_Curves.GetCurrent();
    auto widest = doc->m_Series.ResliceLine(curve->m_Paraxials.GetAt(1), 0, 0);
    ASSERT_TRUE(widest);
    const int maxW = int(widest->GetWidth()), maxH = int(widest->GetHeight());
    const QSize digit = MCDlgViewParaxial::DigitSize12();
    const int S = std::max(digit.height() + 19, 5 * digit.width() + 4);
    const int T = std::max(2 * digit.height() + 4, digit.height() + 19);
    // Where each picture starts: the narrower ones are centred over the widest one's place.
    const int widths[] = {maxW, maxW / 3, 2 * maxW / 3};
    for (size_t k = 0; k < bitmaps.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(bitmaps[k]->GetBitCount(), 32);
        const QImage img = ParaxialBitmapImage(*bitmaps[k]);
        ASSERT_EQ(img.size(), QSize(S + maxW, T + maxH));
        const int row = maxH / 2 + 1;
        int first = -1;
        for (int x = S + 1; x < img.width() && first < 0; ++x)
            if (Lit(img, x, row))
                first = x;
        EXPECT_NEAR(first, S + (maxW - widths[k]) / 2, 1);
        // The number and the position label in the left strip, under the image.
        EXPECT_GT(LitIn(img, QRect(0, img.height() - 2 * digit.height(), S, digit.height())), 0);
        EXPECT_GT(LitIn(img, QRect(0, img.height() - digit.height(), S, digit.height())), 0);
        // The vertical ruler along the picture's left edge and the horizontal one along y = height - T
        // under it, both from the picture's first column, also for the narrower ones.
        EXPECT_GT(LitIn(img, QRect(first - 15, 0, 15, maxH)), 0);
        EXPECT_GT(LitIn(img, QRect(first, img.height() - T, widths[k], 1)), 0);
    }

    // The first picture's number and position read "1" and "50.0": column 100 at 0.5 mm a pixel.
    // Drawn alone the same way, the strip under the image matches.
    {
        const QImage img = ParaxialBitmapImage(*bitmaps[0]);
        const QImage labels =
            ParaxialLabels(img.size(), S, digit.height(), QStringLiteral("1"), QStringLiteral("50.0"));
        const QRect strip(0, img.height() - 2 * digit.height(), S, 2 * digit.height());
        EXPECT_EQ(img.copy(strip), labels.copy(strip));
    }

    std::vector<std::unique_ptr<MCBitmap>> print;
    doc->RenderParaxialBitmaps(print, true);
    ASSERT_EQ(print.size(), 3u);
    EXPECT_EQ(print[0]->GetWidth(), 2u * uint32_t(S + maxW));
    EXPECT_EQ(print[0]->GetHeight(), 2u * uint32_t(T + maxH));
    EXPECT_EQ(print[0]->GetBitCount(), 32);
}

// Without Pixel Spacing a paraxial picture holds its image, its number and its position in pixels,
// and nothing else: no ruler, no "mm" or "cm" that would pass pixels off as millimetres.
TEST_F(DocumentExports, ParaxialsWithoutSpacingHaveNoRulersAndPositionsInPixels)
{
    ASSERT_TRUE(Open({.pixelSpacing = false, .monochrome1 = false, .patient = {}}));
    AddCurve({140, 100, -1, 120}, {20, 30, 20, 10});
    std::vector<std::unique_ptr<MCBitmap>> bitmaps, print;
    doc->RenderParaxialBitmaps(bitmaps);
    doc->RenderParaxialBitmaps(print, true);
    ASSERT_EQ(bitmaps.size(), 3u);
    ASSERT_EQ(print.size(), 3u);

    MCCurve* curve = doc->m_Series.m_Curves.GetCurrent();
    const QSize digit = MCDlgViewParaxial::DigitSize12();
    const int S = std::max(digit.height() + 19, 5 * digit.width() + 4), cy = digit.height();
    const int maxW = int(doc->m_Series.ResliceLine(curve->m_Paraxials.GetAt(1), 0, 0)->GetWidth());
    // In crossing order: the paraxials at 100, 120 and 140.
    const struct {
        int line, crossing;
    } order[] = {{1, 100}, {3, 120}, {0, 140}};
    for (size_t k = 0; k < bitmaps.size(); ++k) {
        SCOPED_TRACE(k);
        const QImage img = ParaxialBitmapImage(*bitmaps[k]);
        auto image = doc->m_Series.ResliceLine(curve->m_Paraxials.GetAt(order[k].line), 0, 0);
        ASSERT_TRUE(image);
        const QRect picture(S + (maxW - int(image->GetWidth())) / 2, 0, int(image->GetWidth()),
                            int(image->GetHeight()));
        const QRect band(0, img.height() - 2 * cy, img.width(), 2 * cy);
        EXPECT_EQ(LitIn(img, img.rect()), LitIn(img, picture) + LitIn(img, band));

        // The band reads the number and the position in pixels, unclipped.
        const QImage labels =
            ParaxialLabels(img.size(), S, cy, QString::number(k + 1),
                           QString::number(order[k].crossing) + QStringLiteral("px"), fw::DT_NOCLIP);
        EXPECT_EQ(img.copy(band), labels.copy(band));
        // Print takes the same picture at twice its size: nothing beside the image and the band
        // there either (allowing the resampling two pixels of spread).
        const QImage big = ParaxialBitmapImage(*print[k]);
        ASSERT_EQ(big.size(), 2 * img.size());
        const QRect bigPicture(2 * picture.x() - 2, 0, 2 * picture.width() + 4, 2 * picture.height() + 2);
        const QRect bigBand(0, 2 * band.y() - 2, big.width(), 2 * band.height() + 2);
        EXPECT_EQ(LitIn(big, big.rect()), LitIn(big, bigPicture) + LitIn(big, bigBand));
    }
}

// Slices at no known distance: a paraxial's rows are slices, so it gets no vertical ruler, while its
// ruler across and its position stay in millimetres.
TEST_F(DocumentExports, ParaxialsOfSlicesAtNoKnownDistanceHaveNoVerticalRuler)
{
    // Enough slices for the ruler a known distance would give them to have ticks.
    ASSERT_TRUE(
        Open({.pixelSpacing = true, .monochrome1 = false, .patient = {}, .oneLocation = true, .count = 24}));
    AddCurve({100}, {30});
    std::vector<std::unique_ptr<MCBitmap>> bitmaps;
    doc->RenderParaxialBitmaps(bitmaps);
    ASSERT_EQ(bitmaps.size(), 1u);
    auto image = doc->m_Series.ResliceLine(doc->m_Series.m_Curves.GetCurrent()->m_Paraxials.GetAt(0), 0, 0);
    ASSERT_TRUE(image);
    const int w = int(image->GetWidth()), h = int(image->GetHeight());
    EXPECT_EQ(h, 24);  // a row a slice
    const QSize digit = MCDlgViewParaxial::DigitSize12();
    const int S = std::max(digit.height() + 19, 5 * digit.width() + 4);
    const int T = std::max(2 * digit.height() + 4, digit.height() + 19);
    const QImage img = ParaxialBitmapImage(*bitmaps[0]);
    EXPECT_EQ(LitIn(img, QRect(0, 0, S, h)), 0);
    EXPECT_GT(LitIn(img, QRect(S, img.height() - T, w, 1)), 0);
    const QImage labels =
        ParaxialLabels(img.size(), S, digit.height(), QStringLiteral("1"), QStringLiteral("50.0"));
    const QRect band(0, img.height() - 2 * digit.height(), S, 2 * digit.height());
    EXPECT_EQ(img.copy(band), labels.copy(band));
}

TEST_F(DocumentExports, CommandsEnableByCurveAndParaxials)
{
    InstallDocumentExports(*doc);
    EXPECT_FALSE(Enabled(kCmdSaveAsImage));
    EXPECT_FALSE(Enabled(kCmdExportPanoramic));
    EXPECT_FALSE(Enabled(kCmdViewParaxials));
    EXPECT_FALSE(Enabled(kCmdExportParaxials));
    EXPECT_FALSE(doc->RenderPanoramicBitmap());

    ASSERT_TRUE(Open());
    EXPECT_TRUE(Enabled(kCmdSaveAsImage));
    AddCurve({});
    EXPECT_TRUE(Enabled(kCmdExportPanoramic));
    EXPECT_FALSE(Enabled(kCmdViewParaxials));
    AddCurve({100});
    EXPECT_TRUE(Enabled(kCmdViewParaxials));
    EXPECT_TRUE(Enabled(kCmdExportParaxials));

    // Curves but none current: the panoramic export runs and says it cannot make the picture.
    doc->m_Series.m_Curves.SetCurrentIndex(-1);
    EXPECT_TRUE(Enabled(kCmdExportPanoramic));
    EXPECT_FALSE(Enabled(kCmdViewParaxials));
    Answer(out.filePath(QStringLiteral("p.png")));
    doc->OnExportPanoramic();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], QStringLiteral("I cannot create the panoramic image.    "));
    EXPECT_EQ(dialogs, 0);

    // View Paraxials opens the dialog with the strip and the crossing paraxials.
    doc->m_Series.m_Curves.SetCurrentIndex(1);
    size_t shown = 0;
    bool strip = false;
    fw::hooks().dialog = [&](fw::Dialog& d) {
        if (auto* dlg = dynamic_cast<MCDlgViewParaxial*>(&d)) {
            shown = dlg->GetParaxialBitmaps().size();
            strip = dlg->GetPanoramicStrip() != nullptr;
        }
        return int(fw::IdCancel);
    };
    ASSERT_TRUE(doc->onCmdMsg(kCmdViewParaxials, nullptr));
    EXPECT_EQ(shown, 1u);
    EXPECT_TRUE(strip);
}

TEST_F(DocumentExports, PanoramicExportWritesTheChosenFormat)
{
    ASSERT_TRUE(Open());
    AddCurve({100});
    const QString source = writer.folder.root();
    const QImage expected = [&] {
        auto bitmap = doc->RenderPanoramicBitmap();
        std::unique_ptr<MCImage> image(MCBitmap::ToImage(bitmap->GetDib()));
        return CreateGdiplusBitmap(image.get(), false);
    }();
    ASSERT_FALSE(expected.isNull());

    const QString png = out.filePath(QStringLiteral("pano.png"));
    Answer(png);
    ASSERT_TRUE(doc->onCmdMsg(kCmdExportPanoramic, nullptr));
    EXPECT_EQ(offered.fileName, QStringLiteral("DOE^JOHN-Panoramic-1"));
    EXPECT_EQ(QDir::cleanPath(offered.folder), QDir::cleanPath(source));
    EXPECT_EQ(offered.quality, 95);
    QImage written(png);
    ASSERT_FALSE(written.isNull());
    EXPECT_EQ(written.convertToFormat(QImage::Format_RGB888), expected);
    // The yellow lines after the export's one-level step.
    EXPECT_EQ(written.pixel(100, Margin() + 2), qRgb(254, 254, 0));

    // A patient name with a dot still gives a file of the chosen type.
    Answer(out.filePath(QStringLiteral("DOE^J.R.-Panoramic-1")));
    doc->OnExportPanoramic();
    EXPECT_FALSE(QImage(out.filePath(QStringLiteral("DOE^J.R.-Panoramic-1.bmp"))).isNull());
    // Cancel writes nothing.
    Answer(QString());
    doc->OnExportPanoramic();
    EXPECT_TRUE(messages.empty());

    // JPEG 2000 writes nothing here, and says so; so does a folder that is not there.
    const QString jp2 = out.filePath(QStringLiteral("pano.jp2"));
    const QString missing = out.filePath(QStringLiteral("missing/pano.png"));
    for (const QString& path : {jp2, missing}) {
        Answer(path);
        doc->OnExportPanoramic();
        EXPECT_FALSE(QFile::exists(path));
    }
    EXPECT_EQ(
        messages,
        (std::vector<QString>{
            "I cannot save the file \"" + jp2 +
                "\".\nJPEG 2000 is offered by Save As Image only; choose .bmp, .jpg, .tif or .png here.",
            "I cannot save the file \"" + missing + "\".\nThe folder does not exist."}));
}

TEST_F(DocumentExports, ParaxialExportWritesIntoTheChosenFolder)
{
    ASSERT_TRUE(Open({.patient = "A/B..   "}));
    AddCurve({140, 100, 120});
    const QDir source(writer.folder.root());
    const QStringList before = source.entryList(QDir::Files);
    ASSERT_TRUE(QDir(out.path()).mkpath(QStringLiteral("out")));
    Answer(out.filePath(QStringLiteral("out/x.png")));
    ASSERT_TRUE(doc->onCmdMsg(kCmdExportParaxials, nullptr));
    EXPECT_EQ(offered.fileName, QStringLiteral("A_B..-Paraxial"));

    std::vector<std::unique_ptr<MCBitmap>> bitmaps;
    doc->RenderParaxialBitmaps(bitmaps);
    ASSERT_EQ(bitmaps.size(), 3u);
    const QDir written(out.filePath(QStringLiteral("out")));
    EXPECT_EQ(written.entryList(QDir::Files),
              (QStringList{"A_B..-Paraxial-1.png", "A_B..-Paraxial-2.png", "A_B..-Paraxial-3.png"}));
    for (size_t k = 0; k < bitmaps.size(); ++k) {
        SCOPED_TRACE(k);
        std::unique_ptr<MCImage> image(MCBitmap::ToImage(bitmaps[k]->GetDib()));
        const QImage file(written.filePath(QStringLiteral("A_B..-Paraxial-%1.png").arg(k + 1)));
        EXPECT_EQ(file.convertToFormat(QImage::Format_RGB888), CreateGdiplusBitmap(image.get(), false));
    }
    EXPECT_EQ(source.entryList(QDir::Files), before);
    EXPECT_TRUE(messages.empty());

    // The proposed name as it stands, dotted by the patient's name, gives files of the chosen type.
    ASSERT_TRUE(QDir(out.path()).mkpath(QStringLiteral("p")));
    Answer(out.filePath(QStringLiteral("p/A_B..-Paraxial")));
    doc->OnExportParaxials();
    EXPECT_EQ(QDir(out.filePath(QStringLiteral("p"))).entryList(QDir::Files),
              (QStringList{"A_B..-Paraxial-1.bmp", "A_B..-Paraxial-2.bmp", "A_B..-Paraxial-3.bmp"}));
    EXPECT_TRUE(messages.empty());

    // A ".jp2" name writes nothing and says so at once.
    Answer(out.filePath(QStringLiteral("j/x.jp2")));
    QDir(out.path()).mkpath(QStringLiteral("j"));
    doc->OnExportParaxials();
    EXPECT_TRUE(QDir(out.filePath(QStringLiteral("j"))).entryList(QDir::Files).isEmpty());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].startsWith("I cannot save the file \"" + out.filePath(QStringLiteral("j/x.jp2")) +
                                       "\".\nJPEG 2000"));
    // A folder that cannot take the files: one message naming the first, and the export stops.
    messages.clear();
    Answer(out.filePath(QStringLiteral("gone/x.png")));
    doc->OnExportParaxials();
    EXPECT_EQ(messages, std::vector<QString>{"I cannot save the file \"" +
                                             out.filePath(QStringLiteral("gone/A_B..-Paraxial-1.png")) +
                                             "\".\nThe folder does not exist."});
}

// A patient name is put into the proposed and written names as stored: a "%1" in it takes the
// place of no number or extension.
TEST_F(DocumentExports, ExportNamesKeepThePatientNameAsStored)
{
    ASSERT_TRUE(Open({.patient = "P%1%2   "}));
    AddCurve({140, 100});
    Answer(QString());
    ASSERT_TRUE(doc->onCmdMsg(kCmdExportPanoramic, nullptr));
    EXPECT_EQ(offered.fileName, QStringLiteral("P%1%2-Panoramic-1"));

    ASSERT_TRUE(QDir(out.path()).mkpath(QStringLiteral("names")));
    Answer(out.filePath(QStringLiteral("names/x.png")));
    ASSERT_TRUE(doc->onCmdMsg(kCmdExportParaxials, nullptr));
    EXPECT_EQ(QDir(out.filePath(QStringLiteral("names"))).entryList(QDir::Files),
              (QStringList{"P%1%2-Paraxial-1.png", "P%1%2-Paraxial-2.png"}));
}

TEST_F(DocumentExports, SaveAsImageWritesTheActiveFrame)
{
    ASSERT_TRUE(Open());
    AddCurve({100});
    const QString png = out.filePath(QStringLiteral("frame.png"));
    Answer(png);
    // The dialog proposes the file of the frame shown.
    doc->SetActiveFrameNoSync(3);
    const QString shown = doc->GetFrameHeader(3)->GetPathName();
    ASSERT_NE(shown, doc->GetFrameHeader(4)->GetPathName());
    ASSERT_TRUE(doc->onCmdMsg(kCmdSaveAsImage, nullptr));
    EXPECT_EQ(offered.fileName, QFileInfo(shown).fileName());
    EXPECT_EQ(QDir::cleanPath(offered.folder), QDir::cleanPath(writer.folder.root()));
    auto frame = doc->RenderActiveFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(QImage(png).convertToFormat(QImage::Format_RGB32),
              frame->convertToFormat(QImage::Format_RGB32));
}

}  // namespace
