// The export save dialog: its quality controls, the file types that enable them, and its modal
// run answered through the hooks.

#include "print/save_dialog.h"

#include "print/image_export.h"

#include "framework/hooks.h"
#include "framework/message_box.h"
#include "framework/support/qt_app.h"
#include "imaging/controls/edit_disabled.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

const QString kImageFilter = QString::fromLatin1(kSaveAsImageFilter);

bool GroupEnabled(const MCSaveDialog& dlg)
{
    const bool on = dlg.m_GroupBox->isEnabled();
    // The six controls of the group go together.
    EXPECT_EQ(dlg.m_QualityEdit->isEnabled(), on);
    EXPECT_EQ(dlg.m_QualitySlider->isEnabled(), on);
    EXPECT_EQ(dlg.m_QualitySpin->isEnabled(), on);
    EXPECT_EQ(dlg.m_BetterLabel->isEnabled(), on);
    EXPECT_EQ(dlg.m_SmallerLabel->isEnabled(), on);
    return on;
}

struct HookReset {
    ~HookReset() { fw::resetHooks(); }
};

}  // namespace

TEST(SaveDialog, StartsAt95AndKeepsSliderAndFieldInStep)
{
    fwtest::app();
    MCSaveDialog dlg("IM0001", kImageFilter, nullptr);
    EXPECT_EQ(dlg.m_nQuality, 95);
    EXPECT_EQ(dlg.m_GroupBox->title(), "Compression");
    EXPECT_EQ(dlg.m_SmallerLabel->text(), "Smaller File");
    EXPECT_EQ(dlg.m_BetterLabel->text(), "Better Quality");
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.m_QualitySlider->minimum(), 1);
    EXPECT_EQ(dlg.m_QualitySlider->maximum(), 100);
    EXPECT_EQ(dlg.m_QualitySlider->value(), 95);
    EXPECT_EQ(dlg.m_QualityEdit->text(), "95");

    // Up raises, clamped at 100; the slider and the field follow.
    for (int i = 0; i < 8; ++i)
        dlg.m_QualitySpin->stepUp();
    EXPECT_EQ(dlg.m_nQuality, 100);
    EXPECT_EQ(dlg.m_QualitySlider->value(), 100);
    EXPECT_EQ(dlg.m_QualityEdit->text(), "100");
    dlg.m_QualitySpin->stepDown();
    EXPECT_EQ(dlg.m_nQuality, 99);
    EXPECT_EQ(dlg.m_QualityEdit->text(), "99");

    // A step past 1 stays at 1 (a position change of +delta lowers the quality).
    dlg.OnDeltaPosSpin(500);
    EXPECT_EQ(dlg.m_nQuality, 1);
    EXPECT_EQ(dlg.m_QualitySlider->value(), 1);
    EXPECT_EQ(dlg.m_QualityEdit->text(), "1");
    dlg.m_QualitySpin->stepDown();
    EXPECT_EQ(dlg.m_nQuality, 1);
    dlg.OnDeltaPosSpin(-2147483647);
    EXPECT_EQ(dlg.m_nQuality, 100);

    // The slider sets the quality.
    dlg.m_QualitySlider->setValue(40);
    EXPECT_EQ(dlg.m_nQuality, 40);
    EXPECT_EQ(dlg.m_QualityEdit->text(), "40");

    // A quality set before the run is shown at the start.
    MCSaveDialog other("x", kImageFilter, nullptr);
    other.m_nQuality = 70;
    other.OnInitDialog();
    EXPECT_EQ(other.m_QualitySlider->value(), 70);
    EXPECT_EQ(other.m_QualityEdit->text(), "70");
}

TEST(SaveDialog, OnlyTheJpegTypesEnableTheGroup)
{
    fwtest::app();
    MCSaveDialog dlg("scan", kImageFilter, nullptr);
    dlg.OnInitDialog();
    const QStringList filters = dlg.nameFilters();
    ASSERT_EQ(filters.size(), 5);
    // The display texts are kept; the patterns behind them are the filter's.
    EXPECT_TRUE(filters[4].startsWith("JPEG2000 Files (*.jp2,j2k)"));
    EXPECT_TRUE(filters[4].endsWith("(*.jp2 *.j2k)"));
    EXPECT_FALSE(GroupEnabled(dlg));

    const bool expected[] = {false, true, false, false, true};
    const char* extensions[] = {"bmp", "jpg", "tif", "png", "jp2"};
    for (int i = 0; i < 5; ++i) {
        dlg.selectNameFilter(filters[i]);
        EXPECT_EQ(GroupEnabled(dlg), expected[i]) << filters[i].toStdString();
        // A name typed without an extension takes the type's first one.
        EXPECT_EQ(dlg.defaultSuffix(), extensions[i]);
    }

    // The user's choice in the type box arrives through the dialog's signal as well.
    auto* types = dlg.findChild<QComboBox*>("fileTypeCombo");
    ASSERT_NE(types, nullptr);
    types->setCurrentIndex(1);
    emit types->textActivated(types->currentText());
    EXPECT_TRUE(GroupEnabled(dlg));

    // Only the type box counts: "x.jpg" typed under the bitmap type leaves the group disabled.
    dlg.selectNameFilter(filters[0]);
    dlg.selectFile("x.jpg");
    auto* name = dlg.findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    name->setText("x.jpg");
    dlg.UpdateCompressionControls();
    EXPECT_FALSE(GroupEnabled(dlg));

    // A type text naming HTML enables it too; a dialog without types changes nothing.
    MCSaveDialog exports("x", kExportImageFilter, nullptr);
    exports.OnInitDialog();
    ASSERT_EQ(exports.nameFilters().size(), 4);
    exports.selectNameFilter(exports.nameFilters()[1]);
    EXPECT_TRUE(GroupEnabled(exports));
    exports.selectNameFilter(exports.nameFilters()[3]);
    EXPECT_FALSE(GroupEnabled(exports));
    MCSaveDialog html("x", "HTML Files (*.htm)|*.htm||", nullptr);
    html.OnInitDialog();
    EXPECT_TRUE(GroupEnabled(html));
}

TEST(SaveDialog, DefaultExtensionOfATypedName)
{
    const struct {
        const char* path;
        int index;
        const char* result;
    } cases[] = {
        {"/o/scan", 1, "/o/scan.bmp"},
        {"/o/scan", 2, "/o/scan.jpg"},
        {"/o/scan", 5, "/o/scan.jp2"},
        {"/o/scan", 9, "/o/scan.bmp"},
        {"/o/scan.JPG", 1, "/o/scan.JPG"},
        {"/j.doe/scan", 4, "/j.doe/scan.png"},
        {"/o/", 2, "/o/"},
        // A name whose own extension is none of the types takes the chosen type's.
        {"/o/a.b", 4, "/o/a.b.png"},
        {"/o/CT.0001", 1, "/o/CT.0001.bmp"},
        {"/o/1.2.840.10008.5.1.dcm", 2, "/o/1.2.840.10008.5.1.dcm.jpg"},
        {"/o/DOE^J.R.-Panoramic-1", 4, "/o/DOE^J.R.-Panoramic-1.png"},
        {"/o/DOE^J.R.", 1, "/o/DOE^J.R..bmp"},
        {"/o/scan.png.bak", 1, "/o/scan.png.bak.bmp"},
        // The types' other extensions stay, JPEG 2000 and ".tiff" too.
        {"/o/x.jpeg", 1, "/o/x.jpeg"},
        {"/o/x.tiff", 2, "/o/x.tiff"},
        {"/o/x.J2K", 1, "/o/x.J2K"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MCSaveDialog::WithDefaultExtension(c.path, kImageFilter, c.index), c.result) << c.path;
    EXPECT_EQ(MCSaveDialog::DefaultExtension("All Files (*.*)|*.*||", 1), "bmp");
    // The filter's own types count too.
    EXPECT_EQ(MCSaveDialog::WithDefaultExtension("/o/page.htm", "HTML Files (*.htm)|*.htm||", 1),
              "/o/page.htm");
}

// The types read as the program names them, with no pattern list after them; each still shows the
// files of its patterns.
TEST(SaveDialog, FileTypesReadAsTheProgramNamesThem)
{
    fwtest::app();
    MCSaveDialog dlg("scan", kImageFilter, nullptr);
    auto* types = dlg.findChild<QComboBox*>("fileTypeCombo");
    ASSERT_NE(types, nullptr);
    QStringList shown;
    for (int i = 0; i < types->count(); ++i)
        shown << types->itemText(i);
    EXPECT_EQ(shown, (QStringList{"Bitmap Files (*.bmp)", "JPEG Files (*.jpg)", "Tiff Files (*.tif)",
                                  "PNG Files (*.png)", "JPEG2000 Files (*.jp2,j2k)"}));
    // The type chosen is known by its place whatever text the dialog answers with.
    for (int i = 0; i < types->count(); ++i) {
        types->setCurrentIndex(i);
        emit types->activated(i);
        EXPECT_EQ(dlg.defaultSuffix(), (QStringList{"bmp", "jpg", "tif", "png", "jp2"}[i]));
    }
}

// The real dialog: Save on a dotted name gives it the chosen type's extension before the dialog
// checks for a file to replace, so the DICOM file "CT.0001" beside it is not what it asks about.
TEST(SaveDialog, SavingADottedNameAddsTheTypesExtension)
{
    fwtest::app();
    HookReset reset;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile source(dir.filePath("CT.0001"));
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.close();
    int questions = 0;
    fw::hooks().messageBox = [&](const QString&, fw::Icon, int) {
        ++questions;
        return fw::IdNo;
    };
    const struct {
        const char* typed;
        int type;
        const char* chosen;
    } cases[] = {
        {"CT.0001", 4, "CT.0001.png"},
        {"DOE^J.R.-Panoramic-1", 2, "DOE^J.R.-Panoramic-1.jpg"},
        {"scan", 1, "scan.bmp"},
        {"scan.tif", 1, "scan.tif"},
    };
    for (const auto& c : cases) {
        MCSaveDialog dlg("x", kImageFilter, nullptr);
        dlg.SetInitialFolder(dir.path());
        dlg.OnInitDialog();
        dlg.selectNameFilter(dlg.nameFilters()[c.type - 1]);
        auto* name = dlg.findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setText(c.typed);
        // Qt asks before replacing a file with a box of its own: a box still open fails the case.
        QTimer::singleShot(2000, [] {
            if (QWidget* box = QApplication::activeModalWidget())
                box->close();
        });
        dlg.open();
        dlg.accept();
        EXPECT_EQ(dlg.result(), QDialog::Accepted) << c.typed;
        ASSERT_EQ(dlg.selectedFiles().size(), 1) << c.typed;
        EXPECT_EQ(QFileInfo(dlg.selectedFiles().first()).fileName(), c.chosen) << c.typed;
    }
    EXPECT_EQ(questions, 0);
}

TEST(SaveDialog, ModalRunAsksTheHookWithTheQuality)
{
    fwtest::app();
    HookReset reset;
    fw::FileChoice seen;
    QStringList answer{"/out/scan"};
    int answerQuality = 40;
    int answerIndex = 2;
    fw::hooks().file = [&](fw::FileChoice& choice) {
        seen = choice;
        choice.quality = answerQuality;
        choice.filterIndex = answerIndex;
        return answer;
    };

    MCSaveDialog dlg("IM0001", kImageFilter, nullptr);
    dlg.SetInitialFolder("/Study/");
    dlg.m_nQuality = 95;
    ASSERT_EQ(dlg.DoModal(), fw::IdOk);
    EXPECT_EQ(seen.mode, fw::FileChoice::Mode::Save);
    EXPECT_EQ(seen.fileName, "IM0001");
    EXPECT_EQ(seen.folder, "/Study/");
    EXPECT_EQ(seen.filter, kImageFilter);
    EXPECT_EQ(seen.defaultExt, "bmp");
    EXPECT_EQ(seen.filterIndex, 1);
    EXPECT_EQ(seen.quality, 95);
    EXPECT_EQ(dlg.GetPathName(), "/out/scan.jpg");
    EXPECT_EQ(dlg.GetFilterIndex(), 2);
    EXPECT_EQ(dlg.m_nQuality, 40);

    // The answer's quality is kept within 1 to 100.
    answerQuality = 300;
    answer = {"/out/x.png"};
    MCSaveDialog high("x", kImageFilter, nullptr);
    ASSERT_EQ(high.DoModal(), fw::IdOk);
    EXPECT_EQ(high.m_nQuality, 100);
    EXPECT_EQ(high.GetPathName(), "/out/x.png");

    // Cancel: nothing chosen, the quality as it was.
    answer = {};
    MCSaveDialog cancelled("x", kImageFilter, nullptr);
    EXPECT_EQ(cancelled.DoModal(), fw::IdCancel);
    EXPECT_EQ(cancelled.GetPathName(), "");
    EXPECT_EQ(cancelled.m_nQuality, 95);
}
