// The series preview: its pure rules (fit, stepping, centre, rows) and the dialog on small series
// written as files.
#include "app/periphery/study_preview.h"
#include "dicom/dicom_dir.h"
#include "dicom/dicom_file.h"
#include "dicom/dicom_tag.h"
#include "dicom/support/data_sets.h"
#include "dicom/support/load_helpers.h"
#include "framework/hooks.h"
#include "framework/message_box.h"
#include "framework/support/qt_app.h"
#include "imaging/bitmap.h"

#include <QLineEdit>
#include <QSlider>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <climits>

using periphery::PreviewFitRect;
using periphery::StepFileNumber;

namespace {

// Parameters for ImageFile. The defaults give a 16-row, 64-column MONOCHROME2 image with instance
// text "1 ". Each text value carries a trailing space, which keeps its length even.
struct ImageSpec {
    int rows = 16;
    int cols = 64;
    const char* photometric = "MONOCHROME2 ";
    const char* instance = "1 ";
    // Each value is written as the two bytes 7, 7, so every entry reads 0x0707 = 1799. For 5000
    // values the element holds 10000 bytes.
    int numbers = 0;  // values of a private US list (0029,1010), left out when 0
};

// A native 8-bit image: the left half of every row 0, the right half 255, window 128/256.
std::vector<uint8_t> ImageFile(const ImageSpec& s)
{
    kt::DicomBytes b = kt::Part10("1.2.840.10008.1.2.1");
    kt::AddSixElements(b);
    // Tests tell files apart by reading this instance text back from the header list.
    b.element(0x0020, 0x0013, "IS", s.instance);
    // The private list is written only for a positive count, so the default file has no
    // (0029,1010) row.
    if (s.numbers > 0)
        b.element(0x0029, 0x1010, "US", std::vector<uint8_t>(size_t(s.numbers) * 2, 7));
    b.elementU16(0x0028, 0x0002, "US", {1});
    b.element(0x0028, 0x0004, "CS", s.photometric);
    b.elementU16(0x0028, 0x0010, "US", {uint16_t(s.rows)});
    b.elementU16(0x0028, 0x0011, "US", {uint16_t(s.cols)});
    // 8 bits are allocated and stored, the high bit is 7 and the pixel representation is 0. Each
    // sample is therefore one byte, and 0 and 255 are stored as they are.
    b.elementU16(0x0028, 0x0100, "US", {8});
    b.elementU16(0x0028, 0x0101, "US", {8});
    b.elementU16(0x0028, 0x0102, "US", {7});
    b.elementU16(0x0028, 0x0103, "US", {0});
    b.element(0x0028, 0x1050, "DS", "128 ");
    b.element(0x0028, 0x1051, "DS", "256 ");
    // One byte per pixel. Columns x < cols / 2 get 0 and the rest get 255, so with 64 columns x =
    // 0..31 is black. The default 16 × 64 gives 1024 bytes.
    std::vector<uint8_t> pixels(size_t(s.rows * s.cols));
    for (int y = 0; y < s.rows; ++y)
        for (int x = 0; x < s.cols; ++x)
            pixels[size_t(y * s.cols + x)] = x < s.cols / 2 ? 0 : 255;
    // The pixel value must have even length. An odd rows × cols, such as 3 × 5 = 15, gets one zero
    // byte appended.
    if (pixels.size() % 2)
        pixels.push_back(0);
    b.element(0x7FE0, 0x0010, "OB", pixels);
    return b.bytes();
}

// A tree of one series whose images are the files given (written under a temporary root).
struct Series {
    // Owns the temporary root the image files are written under. It lives as long as the Series,
    // so the dialog can read the files.
    kt::TempFolder folder;
    // Holds the patient → study → series tree. Each level is owned through unique_ptr vectors in
    // its parent.
    CDicomDir dir;
    // Points into dir's tree and stays valid while dir lives.
    CDicomDirSeries* series = nullptr;

    // Builds one patient, one study and one series, then writes each file as img/N.dcm. N starts
    // at 1 and matches the number given to AddRecordImage. An empty list gives a series with no
    // images.
    explicit Series(const std::vector<std::vector<uint8_t>>& files)
    {
        // The application object must exist before any widget is made. Hooks are reset here and
        // again in the destructor, so a hook set by one test never reaches another.
        fwtest::app();
        fw::resetHooks();
        dir.m_strRootFolder = folder.root();
        // Each record is made with its parent pointer, and the parent's vector takes ownership.
        // .get() keeps a raw pointer for building the next level.
        auto* patient = dir.m_Patients.emplace_back(std::make_unique<CDicomDirPatient>(&dir, nullptr)).get();
        auto* study =
            patient->m_Studies.emplace_back(std::make_unique<CDicomDirStudy>(patient, nullptr)).get();
        series = study->m_Series.emplace_back(std::make_unique<CDicomDirSeries>(study, nullptr)).get();
        for (size_t i = 0; i < files.size(); ++i) {
            // i + 1 makes the first file img/1.dcm, the path the one-image test expects.
            const QString name = QStringLiteral("img/%1.dcm").arg(i + 1);
            folder.write(name, files[i]);
            series->AddRecordImage(name, i + 1, nullptr);
        }
    }
    ~Series() { fw::resetHooks(); }
};

// The dialog prepared and shown, as the modal run would have it.
struct Shown {
    // Stands in for the modal run: initialize, then show without entering a loop. Showing is
    // needed for the isVisible checks.
    MCDlgStudyPreview dlg;
    explicit Shown(CDicomDirSeries* s) : dlg(s)
    {
        dlg.initialize();
        dlg.show();
    }
};

QString ListValue(QTreeWidget* list, const QString& tag)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0) == tag)
            return list->topLevelItem(i)->text(4);
    return QStringLiteral("<none>");
}

// True when every pixel outside dst has RGB 0; the 0xFFFFFF mask ignores alpha. An empty QRect
// contains no pixel, so then the whole image must be black.
bool AllBlackOutside(const QImage& img, const QRect& dst)
{
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (!dst.contains(x, y) && (img.pixel(x, y) & 0xFFFFFF) != 0)
                return false;
    return true;
}

}  // namespace

// A negative delta moves to the next (higher) file and a positive one to the previous, clamped to
// 1..n. For example, {3, -100, 5} gives 5. INT_MIN and INT_MAX must clamp like ±100, and n = 0
// gives 0.
TEST(PreviewRules, StepFileNumberStaysInRange)
{
    struct Case {
        int current, delta, n, expected;
    } cases[] = {
        {1, -1, 5, 2},  // up arrow: next file
        {2, 1, 5, 1},   // down arrow: previous file
        {1, 1, 5, 1},   // down on the first file keeps it
        {5, -1, 5, 5},  // up on the last file keeps it
        {3, -100, 5, 5}, {3, 100, 5, 1}, {3, INT_MIN, 5, 5}, {3, INT_MAX, 5, 1}, {1, -1, 1, 1}, {0, -1, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StepFileNumber(c.current, c.delta, c.n), c.expected)
            << c.current << " " << c.delta << " " << c.n;
}

// A 1-pixel border is left on each side and the aspect ratio is kept. For area 202×102 and image
// 100×20, the usable area is 200×100 and the scale is min(2, 5) = 2. That gives 200×40 at y = 1 +
// (100 − 40) / 2 = 31. A zero image side, or an area of 2 or less, gives an empty rect.
TEST(PreviewRules, FitScalesByAreaLessTwoAndCentres)
{
    struct Case {
        QSize area, image;
        QRect expected;
    } cases[] = {
        // Wide: fills width - 2 and is centred vertically.
        {{202, 102}, {100, 20}, {1, 31, 200, 40}},
        // Tall: fills height - 2 and is centred horizontally.
        {{102, 202}, {20, 100}, {31, 1, 40, 200}},
        // Smaller than the area: scaled up all the same.
        {{52, 52}, {10, 10}, {1, 1, 50, 50}},
        // The other side truncated: 2 x (10 / 3) is 6.67, drawn 6 high.
        {{12, 12}, {3, 2}, {1, 3, 10, 6}},
        {{100, 100}, {0, 10}, {}},
        {{100, 100}, {10, 0}, {}},
        {{2, 2}, {10, 10}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PreviewFitRect(c.area, c.image), c.expected) << c.area.width() << "x" << c.area.height();
}

// The centre is mapped as slope × centre + intercept, with slope 0 taken as 1. Then 0.5 is added
// and the result truncated: 40 − 1000.5 = −960.5 → −960, and 2 × 40 + 0.25 = 80.25 → 80.75 → 80.
TEST(PreviewRules, WindowCentreInModalityUnits)
{
    CDicomHeader h;
    h.m_Window.centre = 40;
    EXPECT_EQ(periphery::PreviewWindowCentre(h), 40);
    h.m_bRescalePresent = true;
    h.m_dRescaleSlope = 0;  // counts as 1
    h.m_dRescaleIntercept = -1000.5;
    EXPECT_EQ(periphery::PreviewWindowCentre(h), -960);  // -960.5 + 0.5, truncated
    h.m_dRescaleSlope = 2;
    h.m_dRescaleIntercept = 0.25;
    EXPECT_EQ(periphery::PreviewWindowCentre(h), 80);
    // With a 1e300 slope, only a positive integer result is required.
    h.m_dRescaleSlope = 1e300;  // a wild file value stays an integer
    EXPECT_GT(periphery::PreviewWindowCentre(h), 0);
}

// The row columns are tag "gggg, eeee" in upper-case hex, description, VR, length in decimal, and
// value. "Doe^J " is 6 bytes long, while an undefined length is shown in hex as FFFFFFFF.
TEST(PreviewRules, RowTexts)
{
    auto name = kt::Tag(0x0010, 0x0010, "PN", "Doe^J ");
    auto row = periphery::PreviewRowTexts(*name, {});
    EXPECT_EQ(row[0], QStringLiteral("0010, 0010"));
    EXPECT_EQ(row[1], QStringLiteral("Patient's Name"));
    EXPECT_EQ(row[2], QStringLiteral("PN"));
    EXPECT_EQ(row[3], QStringLiteral("6"));

    auto seq = kt::Container(0x0008, 0x1140, "SQ", kt::kUndefined);
    EXPECT_EQ(periphery::PreviewRowTexts(*seq, {})[3], QStringLiteral("FFFFFFFF"));
    auto priv = kt::Tag(0x0029, 0x10AB, "LO", "x ");
    EXPECT_EQ(periphery::PreviewRowTexts(*priv, {})[0], QStringLiteral("0029, 10AB"));

    // Long number lists of the exact length: nines, the first widened to 10, 100, ... as needed.
    const auto textOf = [](const std::vector<uint16_t>& values) {
        return kt::TagU16s(0x0029, 0x1010, "US", values)->GetValueText({});
    };
    // Characters added per extra value, measured from 2000 versus 2001 nines rather than assumed.
    const int perValue =
        int(textOf(std::vector<uint16_t>(2001, 9)).size() - textOf(std::vector<uint16_t>(2000, 9)).size());
    ASSERT_GT(perValue, 0);
    // Lengths around the 8192 limit. Texts shorter than 8192 are shown whole; longer ones keep
    // 8188 characters plus "...", 8191 in all.
    for (int chars : {8189, 8190, 8191, 8192, 9001}) {
        std::vector<uint16_t> values(size_t(chars / perValue), 9);
        // Values are dropped until the text fits, and the first value is then widened by the
        // shortfall. For example, extra = 2 turns 9 into 100, so the text reaches exactly `chars`.
        while (textOf(values).size() > chars)
            values.pop_back();
        const int extra = chars - int(textOf(values).size());
        ASSERT_LE(extra, 4);
        values[0] = uint16_t(extra == 0 ? 9 : extra == 1 ? 10 : extra == 2 ? 100 : extra == 3 ? 1000 : 10000);
        auto list = kt::TagU16s(0x0029, 0x1010, "US", values);
        const QString full = list->GetValueText({});
        ASSERT_EQ(full.size(), chars) << full.left(12).toStdString();
        const QString value = periphery::PreviewRowTexts(*list, {})[4];
        if (chars < 8192)
            EXPECT_EQ(value, full) << chars;
        else
            EXPECT_EQ(value, full.left(8188) + QStringLiteral("...")) << chars;
    }
}

// The dialog size comes from 326×328 dialog units. The image area lies exactly over the header
// list, and the tab choice shows one and hides the other.
TEST(StudyPreview, LayoutTabsAndColumns)
{
    Series s({ImageFile({})});
    Shown w(s.series);
    MCDlgStudyPreview& d = w.dlg;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Series Preview"));
    EXPECT_EQ(d.size(), d.units().toPixels(0, 0, 326, 328).size());
    EXPECT_EQ(d.GetDlgItemText(fw::IdOk), QStringLiteral("Done"));
    ASSERT_TRUE(d.m_Tabs && d.m_List && d.m_Image && d.m_Slider && d.m_Edit && d.m_Spin);
    ASSERT_EQ(d.m_Tabs->count(), 2);
    EXPECT_EQ(d.m_Tabs->tabText(0), QStringLiteral("Image"));
    EXPECT_EQ(d.m_Tabs->tabText(1), QStringLiteral("Header"));
    const char* titles[] = {"Tag", "Tag Description", "VR", "Length", "Value"};
    const int widths[] = {85, 185, 30, 55, 200};
    ASSERT_EQ(d.m_List->columnCount(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(d.m_List->headerItem()->text(i), QLatin1String(titles[i]));
        EXPECT_EQ(d.m_List->columnWidth(i), widths[i]);
    }
    EXPECT_EQ(d.m_Image->geometry(), d.m_List->geometry());
    EXPECT_TRUE(d.m_Image->isVisible());
    // The picture area is shown but disabled.
    EXPECT_FALSE(d.m_Image->isEnabled());
    EXPECT_FALSE(d.m_List->isVisible());
    d.m_Tabs->setCurrentIndex(1);
    EXPECT_TRUE(d.m_List->isVisible());
    EXPECT_FALSE(d.m_Image->isVisible());
    d.m_Tabs->setCurrentIndex(0);
    EXPECT_FALSE(d.m_List->isVisible());
    EXPECT_TRUE(d.m_Image->isVisible());
}

// With one file, every file control is disabled and the edit box is read-only. A spin step leaves
// the number at 1, yet file 1 is still loaded and listed.
TEST(StudyPreview, OneImageDisablesTheFileControls)
{
    Series s({ImageFile({})});
    Shown w(s.series);
    MCDlgStudyPreview& d = w.dlg;
    EXPECT_EQ(d.m_nFileNumber, 1);
    EXPECT_EQ(d.m_Edit->text(), QStringLiteral("1"));
    EXPECT_TRUE(d.m_Edit->isReadOnly());
    EXPECT_FALSE(d.m_Slider->isEnabled());
    EXPECT_FALSE(d.m_Edit->isEnabled());
    EXPECT_FALSE(d.m_Spin->isEnabled());
    ASSERT_NE(d.m_pFile, nullptr);
    ASSERT_NE(d.m_pPreview, nullptr);
    EXPECT_EQ(d.m_pFile->GetPathName(), s.folder.path(QStringLiteral("img/1.dcm")));
    // The value column keeps the stored text with its trailing space.
    EXPECT_EQ(ListValue(d.m_List, QStringLiteral("0010, 0010")), QStringLiteral("Doe^J "));
    d.m_Spin->Step(true);
    EXPECT_EQ(d.m_nFileNumber, 1);
}

// With no images, the number is 0, no file is loaded, the list is empty and the whole rendered
// area is black.
TEST(StudyPreview, NoImagesShowsBlackAndAnEmptyList)
{
    Series s({});
    Shown w(s.series);
    MCDlgStudyPreview& d = w.dlg;
    EXPECT_EQ(d.m_nFileNumber, 0);
    EXPECT_EQ(d.m_Edit->text(), QStringLiteral("0"));
    EXPECT_FALSE(d.m_Slider->isEnabled());
    EXPECT_EQ(d.m_pFile, nullptr);
    EXPECT_EQ(d.m_List->topLevelItemCount(), 0);
    EXPECT_TRUE(AllBlackOutside(d.RenderArea(QSize(40, 30)), QRect()));
}

// The 64×16 image in 802×402 has a usable area of 800×400 and scale min(12.5, 25) = 12.5. That
// gives 800×200 at y = 1 + (400 − 200) / 2 = 101.
TEST(StudyPreview, PictureFittedInvertedForMonochrome1WithTexts)
{
    for (const char* photometric : {"MONOCHROME2 ", "MONOCHROME1 "}) {
        Series s({ImageFile({.photometric = photometric})});
        Shown w(s.series);
        MCDlgStudyPreview& d = w.dlg;
        ASSERT_FALSE(d.PreviewPicture().isNull()) << photometric;
        EXPECT_EQ(d.PreviewPicture().size(), QSize(64, 16));
        const QSize area(802, 402);
        const QImage img = d.RenderArea(area);
        const QRect dst = PreviewFitRect(area, QSize(64, 16));
        EXPECT_EQ(dst, QRect(1, 101, 800, 200));
        EXPECT_TRUE(AllBlackOutside(img, dst)) << photometric;
        // Probes below the texts: the left half holds 0, the right half 255.
        const bool inverted = photometric[10] == '1';
        // dst spans x 1..800 and y 101..300. The probes sit at (21, 298) in the left half and
        // (740, 298) in the right half.
        const QRgb left = img.pixel(dst.x() + 20, dst.bottom() - 2),
                   right = img.pixel(dst.right() - 60, dst.bottom() - 2);
        EXPECT_EQ(qGray(left), inverted ? 255 : 0) << photometric;
        // The bright or dark right half may miss the extreme by up to 8 grey levels; the left half
        // must be exact.
        if (inverted)
            EXPECT_LT(qGray(right), 8);
        else
            EXPECT_GT(qGray(right), 247);
        // The corner texts are yellow, whatever the display toggles say.
        int yellow = 0;
        // Counts pixels of pure yellow (RGB FFFF00) inside the picture.
        for (int y = dst.top(); y <= dst.bottom(); ++y)
            for (int x = dst.left(); x <= dst.right(); ++x)
                yellow += (img.pixel(x, y) & 0xFFFFFF) == 0xFFFF00;
        EXPECT_GT(yellow, 0) << photometric;
        // The area widget paints the same picture.
        d.m_Image->resize(area);
        // The grab is converted to RGB32 so it compares equal, pixel for pixel, with RenderArea's
        // image.
        EXPECT_EQ(d.m_Image->grab().toImage().convertToFormat(QImage::Format_RGB32), img);
    }
}

TEST(StudyPreview, ArrowsAndSliderChooseAndReadTheFile)
{
    // Instance texts 1, 2 and 3 let instance() tell which file the list shows.
    Series s({ImageFile({.instance = "1 "}), ImageFile({.instance = "2 "}), ImageFile({.instance = "3 "})});
    Shown w(s.series);
    MCDlgStudyPreview& d = w.dlg;
    const auto instance = [&] { return ListValue(d.m_List, QStringLiteral("0020, 0013")).trimmed(); };
    EXPECT_TRUE(d.m_Slider->isEnabled());
    EXPECT_EQ(d.m_Slider->minimum(), 1);
    EXPECT_EQ(d.m_Slider->maximum(), 3);
    EXPECT_EQ(instance(), QStringLiteral("1"));

    // Step(false) moves down, to the previous file, and is clamped at file 1.
    d.m_Spin->Step(false);  // down on the first file
    EXPECT_EQ(d.m_nFileNumber, 1);
    d.m_Spin->Step(true);  // up: the next file
    EXPECT_EQ(d.m_nFileNumber, 2);
    EXPECT_EQ(d.m_Slider->value(), 2);
    EXPECT_EQ(d.m_Edit->text(), QStringLiteral("2"));
    EXPECT_EQ(instance(), QStringLiteral("2"));
    // Up in the edit box moves to 3. Up on the spin button at the last file stays at 3.
    QTest::keyClick(d.m_Edit, Qt::Key_Up);  // the number box's arrow keys work the spin button
    QTest::keyClick(d.m_Spin, Qt::Key_Up);  // stays on the last file
    EXPECT_EQ(d.m_nFileNumber, 3);
    EXPECT_EQ(instance(), QStringLiteral("3"));

    // A keyboard step of the slider reads the file, so number and picture agree.
    d.m_Slider->setFocus();
    QTest::keyClick(d.m_Slider, Qt::Key_Left);
    EXPECT_EQ(d.m_nFileNumber, 2);
    EXPECT_EQ(d.m_Edit->text(), QStringLiteral("2"));
    EXPECT_EQ(instance(), QStringLiteral("2"));

    // A drag shows the numbers as it goes and reads at the release.
    d.m_Slider->setSliderDown(true);
    d.m_Slider->setSliderPosition(1);
    EXPECT_EQ(d.m_Edit->text(), QStringLiteral("1"));
    EXPECT_EQ(instance(), QStringLiteral("2"));
    d.m_Slider->setSliderDown(false);
    EXPECT_EQ(instance(), QStringLiteral("1"));
}

// 5000 entries of 1799 give a text longer than 8192, so it is cut to 8191 characters ending in
// "...".
TEST(StudyPreview, LongValuesAreCutInTheList)
{
    Series s({ImageFile({.numbers = 5000})});
    Shown w(s.series);
    const QString value = ListValue(w.dlg.m_List, QStringLiteral("0029, 1010"));
    EXPECT_EQ(value.size(), 8191);
    EXPECT_TRUE(value.startsWith(QStringLiteral("1799"))) << value.left(20).toStdString();
    EXPECT_TRUE(value.endsWith(QStringLiteral("...")));
}

TEST(StudyPreview, UnreadableFileGivesBlackAreaAndEmptyList)
{
    // The second file is 300 bytes of 0x5A, which the dialog fails to read. File and preview
    // become null, the list is cleared and the area is black. Stepping back reloads file 1.
    Series s({ImageFile({}), std::vector<uint8_t>(300, 0x5A)});
    Shown w(s.series);
    MCDlgStudyPreview& d = w.dlg;
    ASSERT_GT(d.m_List->topLevelItemCount(), 0);
    d.m_Spin->Step(true);
    EXPECT_EQ(d.m_nFileNumber, 2);
    EXPECT_EQ(d.m_pFile, nullptr);
    EXPECT_EQ(d.m_pPreview, nullptr);
    EXPECT_EQ(d.m_List->topLevelItemCount(), 0);
    EXPECT_TRUE(AllBlackOutside(d.RenderArea(QSize(60, 40)), QRect()));
    // Back to a good file: everything returns.
    d.m_Spin->Step(false);
    EXPECT_NE(d.m_pFile, nullptr);
    EXPECT_GT(d.m_List->topLevelItemCount(), 0);
}

// DoModal runs through the dialog hook instead of a modal loop. The hook clicks Done and checks
// that file and preview are freed at once. DoModal is expected to give IdOk although the hook
// returns IdCancel.
TEST(StudyPreview, DoneClosesAndFreesTheFile)
{
    Series s({ImageFile({}), ImageFile({})});
    int runs = 0;
    fw::hooks().dialog = [&](fw::Dialog& dlg) {
        ++runs;
        auto& d = dynamic_cast<MCDlgStudyPreview&>(dlg);
        EXPECT_NE(d.m_pFile, nullptr);
        d.clickButton(fw::IdOk);
        EXPECT_EQ(d.m_pFile, nullptr);
        EXPECT_EQ(d.m_pPreview, nullptr);
        return int(fw::IdCancel);
    };
    MCDlgStudyPreview d(s.series);
    EXPECT_EQ(d.DoModal(), int(fw::IdOk));
    EXPECT_EQ(runs, 1);
}
