// The open commands: filing chosen files, reading a DICOMDIR, the disc search, writing a new
// DICOMDIR, the series tree's labels and buttons, the two small dialogs, command-line paths, and
// the arrow cursor over boxes opened inside a wait.
#include "app/open/open_commands.h"
#include "app/open/open_dialogs.h"
#include "dicom/dicom_dir.h"
#include "dicom/dicom_file.h"
#include "dicom/support/dicom_bytes.h"
#include "dicom/support/load_helpers.h"
#include "framework/hooks.h"
#include "framework/input.h"
#include "framework/message_box.h"
#include "framework/profile.h"
#include "framework/support/qt_app.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QCheckBox>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace opening;

namespace {

struct Image {
    std::string patientName = "Doe^J";
    std::string patientId = "P1";
    std::string studyUid = "1.2.3";
    std::string studyDescription = "Jaw";
    std::string seriesUid = "1.2.3.4";
    std::string seriesDescription = "Axial";
    std::string sopUid = "1.2.3.4.1";
    const char* instanceNumber = "1";
};

// Returns s padded to an even length with one pad character, since DICOM values have even length:
// "Doe^J" (5) becomes "Doe^J " (6). UIDs are padded with '\0' and text values with a space; "P1"
// (2) is returned unchanged.
std::string Even(std::string s, char pad = ' ')
{
    if (s.size() % 2)
        s.push_back(pad);
    return s;
}

// Builds one small CT image file in memory: the preamble, the group 0002 meta elements, then the
// identifying elements taken from im, then a 4 by 4 frame of 16-bit samples. The same UIDs are
// written in the meta group and in the data set, so both places agree on the instance.
std::vector<uint8_t> ImageBytes(const Image& im)
{
    kt::DicomBytes b(true, true);
    b.preamble();
    b.element(0x0002, 0x0001, "OB", std::vector<uint8_t>{0x00, 0x01});
    b.element(0x0002, 0x0002, "UI", Even("1.2.840.10008.5.1.4.1.1.2", '\0'));
    b.element(0x0002, 0x0003, "UI", Even(im.sopUid, '\0'));
    b.element(0x0002, 0x0010, "UI", Even("1.2.840.10008.1.2.1", '\0'));
    b.element(0x0008, 0x0008, "CS", "ORIGINAL\\PRIMARY");
    b.element(0x0008, 0x0016, "UI", Even("1.2.840.10008.5.1.4.1.1.2", '\0'));
    b.element(0x0008, 0x0018, "UI", Even(im.sopUid, '\0'));
    b.element(0x0008, 0x0020, "DA", "20240101");
    b.element(0x0008, 0x0030, "TM", "120000");
    b.element(0x0008, 0x0060, "CS", "CT");
    b.element(0x0008, 0x1030, "LO", Even(im.studyDescription));
    b.element(0x0008, 0x103E, "LO", Even(im.seriesDescription));
    b.element(0x0010, 0x0010, "PN", Even(im.patientName));
    b.element(0x0010, 0x0020, "LO", Even(im.patientId));
    b.element(0x0020, 0x000D, "UI", Even(im.studyUid, '\0'));
    b.element(0x0020, 0x000E, "UI", Even(im.seriesUid, '\0'));
    // Values that are not passed through Even are already of even length, such as "1 " with its
    // space written by hand.
    b.element(0x0020, 0x0010, "SH", "1 ");
    b.element(0x0020, 0x0011, "IS", "1 ");
    b.element(0x0020, 0x0013, "IS", Even(im.instanceNumber));
    b.elementU16(0x0028, 0x0002, "US", {1});
    b.element(0x0028, 0x0004, "CS", "MONOCHROME2 ");
    b.elementU16(0x0028, 0x0010, "US", {4});
    b.elementU16(0x0028, 0x0011, "US", {4});
    b.elementU16(0x0028, 0x0100, "US", {16});
    b.elementU16(0x0028, 0x0101, "US", {12});
    b.elementU16(0x0028, 0x0102, "US", {11});
    b.elementU16(0x0028, 0x0103, "US", {0});
    // The 32 zero bytes match the declared frame: 4 rows times 4 columns times 2 bytes for 16 bits
    // allocated gives 32.
    b.element(0x7FE0, 0x0010, "OW", std::vector<uint8_t>(32, 0));
    return b.bytes();
}

// Two images of one series written as name1, name2 under the folder.
void WriteSeries(const kt::TempFolder& t, const QString& sub, const QString& a = QStringLiteral("IM1"),
                 const QString& b = QStringLiteral("IM2"))
{
    // The second image differs only in SOP UID and instance number. Both keep the same patient,
    // study and series UIDs, so they file into one series of 2 images, which the series labels
    // show as the count 2.
    Image one;
    Image two;
    two.sopUid = "1.2.3.4.2";
    two.instanceNumber = "2";
    t.write(sub + a, ImageBytes(one));
    t.write(sub + b, ImageBytes(two));
}

// One recorded message box: its text, trailing spaces included, and its icon.
struct Message {
    QString text;
    fw::Icon icon;
};

// The indexes handed to openSeries, plus the series description looked up through them, so tests
// can check which series was opened.
struct Opened {
    int patient, study, series;
    QString seriesLabel;
};

// Hooks and a settings file for one test; records the boxes, the dialogs and the opened series.
struct Env {
    // Temporary folder that holds k.ini, so profile values such as the working folder start empty
    // in each test.
    kt::TempFolder settings;
    std::vector<Message> messages;
    std::vector<int> dialogs;              // template ids in the order shown
    std::vector<QStringList> seriesTrees;  // labels of each series dialog, depth-first
    std::vector<Opened> opened;
    bool openFirstSeries = false;  // the series dialog opens its first series, else it is cancelled
    OpenContext ctx;

    // Order matters here: the application exists before any hook or widget is used, and the hooks
    // are reset before this Env installs its own.
    Env()
    {
        fwtest::app();
        fw::resetHooks();
        fw::Profile::useIniFile(settings.path(QStringLiteral("k.ini")));
        // Every message box is recorded and answered with Ok, so no box ever blocks.
        fw::hooks().messageBox = [this](const QString& text, fw::Icon icon, int) {
            messages.push_back({text, icon});
            return int(fw::IdOk);
        };
        // Every dialog is recorded by template id. For the series dialog the tree labels are also
        // collected depth-first, and the first item whose data level is 3 is noted; that is the
        // level of the series rows, per the levels checked in LabelsIconsAndButtonsByLevel.
        fw::hooks().dialog = [this](fw::Dialog& d) {
            dialogs.push_back(d.templateId());
            if (auto* s = dynamic_cast<MCDlgOpenSeries*>(&d)) {
                QStringList labels;
                QTreeWidgetItem* firstSeries = nullptr;
                for (QTreeWidgetItemIterator it(s->m_Tree); *it; ++it) {
                    labels << (*it)->text(0);
                    const DicomDirItemData* data = s->m_Tree->ItemData(*it);
                    if (!firstSeries && data && data->level == 3)
                        firstSeries = *it;
                }
                seriesTrees.push_back(labels);
                // Selecting the series and clicking Ok lets the dialog itself call ctx.openSeries,
                // just as a user click would.
                if (openFirstSeries && firstSeries) {
                    s->m_Tree->setCurrentItem(firstSeries);
                    s->clickButton(fw::IdOk);
                    return int(fw::IdOk);
                }
            }
            // Any other dialog, and the series dialog when openFirstSeries is false, is cancelled.
            return int(fw::IdCancel);
        };
        ctx.currentFolder = QStringLiteral("/");
        // Records the three indexes and reads the description through them; they must lie within
        // the tree's vectors, since the lookup uses unchecked size_t indexing.
        ctx.openSeries = [this](CDicomDir& tree, int p, int s, int r) {
            opened.push_back({p, s, r,
                              tree.m_Patients[size_t(p)]
                                  ->m_Studies[size_t(s)]
                                  ->m_Series[size_t(r)]
                                  ->m_strSeriesDescription});
        };
    }
    // Resets the hooks so that no later test calls lambdas that capture this destroyed Env.
    ~Env() { fw::resetHooks(); }
    QStringList texts() const
    {
        QStringList out;
        for (const Message& m : messages)
            out << m.text;
        return out;
    }
};

// Returns the first label that begins with "Series ", or an empty QString when none does; with
// several series only the first is seen.
QString SeriesLabelOf(const QStringList& labels)
{
    for (const QString& l : labels)
        if (l.startsWith(u"Series "))
            return l;
    return {};
}

// Returns -1 when the program cannot be started, runs past 30000 ms (30 seconds), or ends
// abnormally; otherwise it returns its exit code. Standard output is followed by standard error in
// out.
int RunTool(const QString& program, const QStringList& args, QString* out = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000))
        return -1;
    if (out)
        *out = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// A DICOMDIR over <root>/CT1/IM1 and IM2 written by dcmmkdir.
bool MakeDcmtkDicomdir(const kt::TempFolder& t)
{
    // The images go under CT1/, so the DICOMDIR's records name the files with that folder prefix.
    WriteSeries(t, QStringLiteral("CT1/"));
    QString out;
    // Runs dcmmkdir from the PATH on CT1 below t.root(), writing the DICOMDIR at the root of the
    // temporary folder.
    const int rc = RunTool(QStringLiteral("dcmmkdir"),
                           {QStringLiteral("+r"), QStringLiteral("+I"), QStringLiteral("+id"), t.root(),
                            QStringLiteral("+D"), t.path(QStringLiteral("DICOMDIR")), QStringLiteral("CT1")},
                           &out);
    // EXPECT rather than ASSERT, so the tool's output is printed and the caller can still ASSERT
    // on the returned bool.
    EXPECT_EQ(rc, 0) << out.toStdString();
    // Success needs both a zero exit code and the DICOMDIR file on disk.
    return rc == 0 && QFile::exists(t.path(QStringLiteral("DICOMDIR")));
}

// dcmmkdir's SERIES records carry no Series Description.
const QString kDcmtkSeries = QStringLiteral("Series 1:  (CT, 2, CT1/)");

}  // namespace

// The chooser returns a DICOMDIR name along with two images; the DICOMDIR is passed over, and the
// two images make one series in the tree.
TEST(OpenFiles, FilesTheImagesAndSkipsDicomdirNames)
{
    Env env;
    kt::TempFolder t;
    WriteSeries(t, {});
    // Three bytes, so the file is no DICOM data at all; the test still expects no box about it.
    t.write(QStringLiteral("DICOMDIR"), {1, 2, 3});
    env.ctx.currentFolder = QStringLiteral("/");
    // Opening files asks for several files at once with an all-files filter.
    fw::hooks().file = [&](fw::FileChoice& c) {
        EXPECT_EQ(c.mode, fw::FileChoice::Mode::OpenMany);
        EXPECT_EQ(c.filter, QStringLiteral("All Files (*.*)|*.*||"));
        return QStringList{t.path(QStringLiteral("DICOMDIR")), t.path(QStringLiteral("IM1")),
                           t.path(QStringLiteral("IM2"))};
    };
    OnFileOpen(env.ctx);
    ASSERT_EQ(env.seriesTrees.size(), 1u);
    // The tree's root is empty for chosen files: the study label ends ", )" and the series label
    // carries the full folder of its first file.
    EXPECT_EQ(env.seriesTrees[0], (QStringList{QStringLiteral("DICOMDIR"), QStringLiteral("Patient 1: Doe^J"),
                                               QStringLiteral("Study 1: Jaw (20240101, )"),
                                               QStringLiteral("Series 1: Axial (CT, 2, %1)").arg(t.root())}));
    EXPECT_TRUE(env.messages.empty());

    // The series dialog was cancelled, yet the working folder moved, and the next chooser opens there.
    EXPECT_EQ(GetWorkingFolder(), t.root());
    // The second chooser returns only a DICOMDIR name, in lower case, which is skipped as the
    // upper-case one was. Nothing is left to file, so one error box appears and no second tree is
    // shown. The chooser still starts at the folder that the first command moved to.
    QString nextFolder;
    fw::hooks().file = [&](fw::FileChoice& c) {
        nextFolder = c.folder;
        return QStringList{t.path(QStringLiteral("dicomdir"))};
    };
    OnFileOpen(env.ctx);
    EXPECT_EQ(nextFolder, t.root());
    EXPECT_EQ(env.ctx.currentFolder, t.root());
    ASSERT_EQ(env.messages.size(), 1u);
    EXPECT_EQ(env.messages[0].text, QStringLiteral("Nothing to do.    "));
    EXPECT_EQ(env.messages[0].icon, fw::Icon::Error);
    EXPECT_EQ(env.seriesTrees.size(), 1u);
}

// With an empty settings file, the working folder is the home path with a trailing slash.
TEST(OpenFiles, WorkingFolderDefaultsToHome)
{
    Env env;
    EXPECT_EQ(GetWorkingFolder(), QDir::homePath() + u'/');
}

// Three inputs are refused the same way, with one error box each: an image file, a DICOMDIR cut
// short, and a path that does not exist.
TEST(OpenDicomdir, RefusesWhatIsNotADicomdir)
{
    Env env;
    kt::TempFolder t;
    WriteSeries(t, {});
    ASSERT_TRUE(MakeDcmtkDicomdir(t));
    QFile full(t.path(QStringLiteral("DICOMDIR")));
    ASSERT_TRUE(full.open(QIODevice::ReadOnly));
    const QByteArray bytes = full.readAll();
    // Cut before its records: nothing of a directory is left. (A cut inside them keeps the
    // complete ones, below.)
    const qsizetype records = bytes.indexOf(QByteArray("\x04\x00\x20\x12", 4));
    ASSERT_GT(records, 0);
    t.write(QStringLiteral("CUT"), std::vector<uint8_t>(bytes.begin(), bytes.begin() + records + 6));
    for (const QString& name : {QStringLiteral("IM1"), QStringLiteral("CUT"), QStringLiteral("MISSING")}) {
        env.messages.clear();
        OpenDicomDir(t.path(name), env.ctx);
        ASSERT_EQ(env.messages.size(), 1u) << name.toStdString();
        EXPECT_EQ(env.messages[0].text, QStringLiteral("Invalid DICOMDIR file.      "));
        EXPECT_EQ(env.messages[0].icon, fw::Icon::Error);
    }
    // No input reached the series dialog.
    EXPECT_TRUE(env.seriesTrees.empty());
}

// A DICOMDIR whose last record runs past the end of the file opens with the records before it.
TEST(OpenDicomdir, CutInsideItsLastRecordOpensTheCompleteOnes)
{
    // The last 24 bytes are dropped, which cuts inside the final record. The label then counts 1
    // image where the whole file gives 2 (compare kDcmtkSeries).
    Env env;
    kt::TempFolder t;
    ASSERT_TRUE(MakeDcmtkDicomdir(t));
    QFile full(t.path(QStringLiteral("DICOMDIR")));
    ASSERT_TRUE(full.open(QIODevice::ReadOnly));
    const QByteArray bytes = full.readAll();
    full.close();
    t.write(QStringLiteral("DICOMDIR"), std::vector<uint8_t>(bytes.begin(), bytes.end() - 24));
    fw::hooks().file = [&](fw::FileChoice&) { return QStringList{t.path(QStringLiteral("DICOMDIR"))}; };
    OnOpenDicomDir(env.ctx);
    EXPECT_TRUE(env.messages.empty());
    ASSERT_EQ(env.seriesTrees.size(), 1u);
    EXPECT_EQ(SeriesLabelOf(env.seriesTrees[0]), QStringLiteral("Series 1:  (CT, 1, CT1/)"));
}

// A DICOMDIR written by dcmmkdir: the chooser uses the DICOMDIR filter, and the study label ends
// with the DICOMDIR's folder. Opening the first series moves the working folder to that folder.
TEST(OpenDicomdir, DcmtkFileLabelsAsItsFilesDo)
{
    Env env;
    kt::TempFolder t;
    ASSERT_TRUE(MakeDcmtkDicomdir(t));
    fw::hooks().file = [&](fw::FileChoice& c) {
        EXPECT_EQ(c.filter, QStringLiteral("DICOMDIR Files |DICOMDIR||"));
        return QStringList{t.path(QStringLiteral("DICOMDIR"))};
    };
    env.openFirstSeries = true;
    OnOpenDicomDir(env.ctx);
    ASSERT_EQ(env.seriesTrees.size(), 1u);
    EXPECT_EQ(SeriesLabelOf(env.seriesTrees[0]), kDcmtkSeries);
    EXPECT_TRUE(env.seriesTrees[0].contains(QStringLiteral("Study 1: Jaw (20240101, %1)").arg(t.root())));
    EXPECT_EQ(GetWorkingFolder(), t.root());
    ASSERT_EQ(env.opened.size(), 1u);
    // The first series of the first study of the first patient gives series index 0.
    EXPECT_EQ(env.opened[0].series, 0);
}

namespace {

// Two patients, one study each; two series in the first study, the second of them empty.
struct Tree {
    // Built by hand with no files behind it. The first patient's image path has a folder, CT1/;
    // the second patient's has none.
    CDicomDir dir;
    Tree()
    {
        dir.m_strRootFolder = QStringLiteral("/data/");
        for (int p = 0; p < 2; ++p) {
            auto* patient =
                dir.m_Patients.emplace_back(std::make_unique<CDicomDirPatient>(&dir, nullptr)).get();
            patient->m_strPatientName = p == 0 ? QStringLiteral("Doe^J") : QStringLiteral("Roe^R");
            auto* study =
                patient->m_Studies.emplace_back(std::make_unique<CDicomDirStudy>(patient, nullptr)).get();
            study->m_strStudyDescription = QStringLiteral("Jaw");
            study->m_strStudyDate = QStringLiteral("20240101");
            for (int r = 0; r < (p == 0 ? 2 : 1); ++r) {
                auto* series =
                    study->m_Series.emplace_back(std::make_unique<CDicomDirSeries>(study, nullptr)).get();
                series->m_strSeriesDescription = QStringLiteral("S%1").arg(r + 1);
                series->m_strModality = QStringLiteral("CT");
                // The second series of the first patient keeps no image, so the labels and buttons
                // for an empty series can be checked.
                if (p == 0 && r == 1)
                    continue;
                series->AddRecordImage(p == 0 ? QStringLiteral("CT1/IM0001") : QStringLiteral("IM0001"), 1,
                                       nullptr);
            }
        }
    }
};

}  // namespace

// Labels follow each level's fields. A series label adds the folder of its first image only when
// that path has one: "(CT, 1, CT1/)" against "(CT, 1)". An empty series shows "(CT, 0)". Each item
// gets a 16 by 16 icon and one data entry, 8 in all. Only the root is expanded.
TEST(SeriesDialog, LabelsIconsAndButtonsByLevel)
{
    Env env;
    Tree tree;
    MCDlgOpenSeries dlg(&tree.dir, env.ctx.openSeries);
    dlg.initialize();
    dlg.show();
    MCTreeDicomDir* t = dlg.m_Tree;
    ASSERT_NE(t, nullptr);
    QStringList labels;
    std::vector<int> levels;
    for (QTreeWidgetItemIterator it(t); *it; ++it) {
        labels << (*it)->text(0);
        levels.push_back(t->ItemData(*it)->level);
        EXPECT_EQ((*it)->icon(0).pixmap(16, 16).size(), QSize(16, 16));
    }
    EXPECT_EQ(labels, (QStringList{
                          QStringLiteral("DICOMDIR"),
                          QStringLiteral("Patient 1: Doe^J"),
                          QStringLiteral("Study 1: Jaw (20240101, /data/)"),
                          QStringLiteral("Series 1: S1 (CT, 1, CT1/)"),
                          QStringLiteral("Series 2: S2 (CT, 0)"),
                          QStringLiteral("Patient 2: Roe^R"),
                          QStringLiteral("Study 1: Jaw (20240101, /data/)"),
                          QStringLiteral("Series 1: S1 (CT, 1)"),
                      }));
    EXPECT_EQ(levels, (std::vector<int>{0, 1, 2, 3, 3, 1, 2, 3}));
    EXPECT_TRUE(t->topLevelItem(0)->isExpanded());
    EXPECT_FALSE(t->topLevelItem(0)->child(0)->isExpanded());
    EXPECT_EQ(t->m_ItemData.size(), 8u);

    // Both buttons start disabled, with nothing selected.
    auto* ok = qobject_cast<QPushButton*>(dlg.GetDlgItem(fw::IdOk));
    auto* preview = qobject_cast<QPushButton*>(dlg.GetDlgItem(kOpenSeriesPreview));
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_FALSE(preview->isEnabled());
    QTreeWidgetItem* study = t->topLevelItem(0)->child(0)->child(0);
    // Ok and Preview follow the selection together. They are enabled only on a series that has
    // images, here in either patient, and disabled on a study, on the empty series, on a patient
    // and with no selection.
    const struct {
        QTreeWidgetItem* item;
        bool enabled;
    } cases[] = {{study->child(0), true},
                 {study, false},
                 {study->child(1), false},
                 {study->parent(), false},
                 {t->topLevelItem(0)->child(1)->child(0)->child(0), true},
                 {nullptr, false}};
    for (const auto& c : cases) {
        t->setCurrentItem(c.item);
        EXPECT_EQ(ok->isEnabled(), c.enabled) << (c.item ? c.item->text(0).toStdString() : "none");
        EXPECT_EQ(preview->isEnabled(), c.enabled);
    }
}

// Stored texts show whole, whatever they hold: a "%1" in a name, a description or a path takes no
// other value's place, and no number is lost.
TEST(SeriesDialog, LabelsShowStoredTextsAsStored)
{
    // Each stored text holds %n markers. The expected labels equal the stored texts, so no marker
    // was filled by another value; this would fail if a label were built with chained QString::arg
    // calls over these texts.
    fwtest::app();
    CDicomDir dir;
    dir.m_strRootFolder = QStringLiteral("/d%1/");
    auto* patient = dir.m_Patients.emplace_back(std::make_unique<CDicomDirPatient>(&dir, nullptr)).get();
    patient->m_strPatientName = QStringLiteral("A%2^%1");
    auto* study = patient->m_Studies.emplace_back(std::make_unique<CDicomDirStudy>(patient, nullptr)).get();
    study->m_strStudyDescription = QStringLiteral("Jaw %1 %2");
    study->m_strStudyDate = QStringLiteral("%3");
    auto* series = study->m_Series.emplace_back(std::make_unique<CDicomDirSeries>(study, nullptr)).get();
    series->m_strSeriesDescription = QStringLiteral("Bone 1%1 mm");
    series->m_strModality = QStringLiteral("C%2");
    series->AddRecordImage(QStringLiteral("CT%1/IM%4"), 1, nullptr);

    // The tree is used without its dialog: it is given the directory, emptied of items and item
    // data, set to show images, then filled.
    MCTreeDicomDir tree;
    tree.SetDicomDir(&dir);
    tree.clear();
    tree.ClearItemData();
    tree.m_bShowImages = true;
    tree.Fill();
    QStringList labels;
    for (QTreeWidgetItemIterator it(&tree); *it; ++it)
        labels << (*it)->text(0);
    // With images shown, the image row is numbered from 0, while patients, studies and series are
    // numbered from 1.
    EXPECT_EQ(labels, (QStringList{
                          QStringLiteral("DICOMDIR"),
                          QStringLiteral("Patient 1: A%2^%1"),
                          QStringLiteral("Study 1: Jaw %1 %2 (%3, /d%1/)"),
                          QStringLiteral("Series 1: Bone 1%1 mm (C%2, 1, CT%1/)"),
                          QStringLiteral("Image 0: CT%1/IM%4"),
                      }));
}

// An empty directory gives a single root item reading "DICOMDIR (empty)".
TEST(SeriesDialog, EmptyTreeAndOkOnOtherItems)
{
    Env env;
    CDicomDir empty;
    {
        MCDlgOpenSeries dlg(&empty, env.ctx.openSeries);
        dlg.initialize();
        ASSERT_EQ(dlg.m_Tree->topLevelItemCount(), 1);
        EXPECT_EQ(dlg.m_Tree->topLevelItem(0)->text(0), QStringLiteral("DICOMDIR (empty)"));
    }
    Tree tree;
    // The callback checks that the dialog has already ended when it is called.
    MCDlgOpenSeries dlg(&tree.dir, [&](CDicomDir&, int p, int s, int r) {
        EXPECT_TRUE(dlg.ended());  // the dialog has been told to end first
        env.opened.push_back({p, s, r, {}});
    });
    dlg.initialize();
    // Ok on a patient item ends the dialog with IdOk but opens nothing.
    dlg.m_Tree->setCurrentItem(dlg.m_Tree->topLevelItem(0)->child(1));
    dlg.OnOK();
    EXPECT_TRUE(dlg.ended());
    EXPECT_EQ(dlg.result(), int(fw::IdOk));
    EXPECT_TRUE(env.opened.empty());

    MCDlgOpenSeries again(&tree.dir, env.ctx.openSeries);
    again.initialize();
    // The second patient's only series opens with indexes 1, 0, 0.
    again.m_Tree->setCurrentItem(again.m_Tree->topLevelItem(0)->child(1)->child(0)->child(0));
    again.OnOK();
    ASSERT_EQ(env.opened.size(), 1u);
    EXPECT_EQ(env.opened[0].patient, 1);
    EXPECT_EQ(env.opened[0].study, 0);
    EXPECT_EQ(env.opened[0].series, 0);
}

// Preview on a patient item shows nothing; on a series with images it shows one dialog, with
// template id 182.
TEST(SeriesDialog, PreviewOpensTheSeriesPreview)
{
    Env env;
    Tree tree;
    MCDlgOpenSeries dlg(&tree.dir, env.ctx.openSeries);
    dlg.initialize();
    dlg.m_Tree->setCurrentItem(dlg.m_Tree->topLevelItem(0)->child(0));
    dlg.clickButton(kOpenSeriesPreview);
    EXPECT_TRUE(env.dialogs.empty());
    dlg.m_Tree->setCurrentItem(dlg.m_Tree->topLevelItem(0)->child(0)->child(0)->child(0));
    dlg.clickButton(kOpenSeriesPreview);
    EXPECT_EQ(env.dialogs, std::vector<int>{182});
}

// The six volumes exercise the filter. The ext4 root is dropped, as is the volume whose last field
// is 0 and the one whose boolean is false. The iso9660, udf and "auto" volumes are kept.
// VolumeRoot adds the trailing slash.
TEST(CdRom, FilterDiscs)
{
    Env env;
    const std::vector<VolumeRecord> volumes = {
        {QStringLiteral("/"), QStringLiteral("/dev/sda1"), QStringLiteral("ext4"), {}, true, 100},
        {QStringLiteral("/media/cd"), QStringLiteral("/dev/sr0"), QStringLiteral("iso9660"),
         QStringLiteral("A"), true, 10},
        {QStringLiteral("/media/dvd"), QStringLiteral("/dev/loop1"), QStringLiteral("udf"), {}, true, 10},
        {QStringLiteral("/media/sr1"), QStringLiteral("/dev/sr1"), QStringLiteral("auto"), {}, true, 10},
        {QStringLiteral("/media/empty"), QStringLiteral("/dev/sr2"), QStringLiteral("iso9660"), {}, true, 0},
        {QStringLiteral("/media/gone"), QStringLiteral("/dev/sr3"), QStringLiteral("iso9660"), {}, false, 10},
    };
    QStringList roots;
    for (const VolumeRecord& v : FilterDiscs(volumes))
        roots << VolumeRoot(v);
    EXPECT_EQ(roots, (QStringList{QStringLiteral("/media/cd/"), QStringLiteral("/media/dvd/"),
                                  QStringLiteral("/media/sr1/")}));
    // The drive dialog applies the same filter through its volume function. Indexes outside 0..2,
    // here -1 and 3, give an empty root.
    MCDlgOpenCDRom dlg([&] { return volumes; });
    dlg.FindDrives();
    EXPECT_EQ(dlg.DriveCount(), 3);
    EXPECT_EQ(dlg.GetDriveRoot(-1), QString());
    EXPECT_EQ(dlg.GetDriveRoot(3), QString());
}

// The search finds a DICOMDIR at a disc's root (disc1), and also one in a sub-folder named in
// lower case (disc2).
TEST(CdRom, NoneOneOrSeveralDrives)
{
    Env env;
    kt::TempFolder disc1, disc2;
    ASSERT_TRUE(MakeDcmtkDicomdir(disc1));
    // The second disc's DICOMDIR lies in a sub-folder, named in lower case.
    WriteSeries(disc2, QStringLiteral("sub/CT1/"));
    ASSERT_TRUE(
        QFile::copy(disc1.path(QStringLiteral("DICOMDIR")), disc2.path(QStringLiteral("sub/dicomdir"))));
    auto volume = [](const kt::TempFolder& t, const QString& label) {
        // The mount path is the folder path with its trailing slash removed, as volume lists give
        // it.
        return VolumeRecord{t.path(QString()).chopped(1),
                            QStringLiteral("/dev/sr0"),
                            QStringLiteral("iso9660"),
                            label,
                            true,
                            1000};
    };
    std::vector<VolumeRecord> volumes;
    env.ctx.volumes = [&] { return volumes; };

    // With no disc, an information box appears and nothing else does.
    OnOpenCDRom(env.ctx);
    EXPECT_EQ(env.texts(),
              QStringList{QStringLiteral("CD-Rom drive was not found, or the drive is empty.    ")});
    EXPECT_EQ(env.messages[0].icon, fw::Icon::Information);

    env.messages.clear();
    // With one disc there is no drive dialog: the series dialog is the only dialog shown.
    volumes = {volume(disc2, QStringLiteral("B"))};
    OnOpenCDRom(env.ctx);
    EXPECT_TRUE(env.messages.empty());
    EXPECT_EQ(env.dialogs, std::vector<int>{kOpenSeriesTemplate});  // no drive dialog
    ASSERT_EQ(env.seriesTrees.size(), 1u);
    EXPECT_EQ(SeriesLabelOf(env.seriesTrees[0]), kDcmtkSeries);

    // Two discs: the drive dialog lists both; Cancel ends the command.
    env.dialogs.clear();
    volumes = {volume(disc1, QStringLiteral("STUDY_A")), volume(disc2, {})};
    QStringList shown;
    int answer = fw::IdCancel;
    int pick = 0;
    // The Env hook is kept so that series dialogs still reach it after the drive dialog returns.
    auto seriesHook = fw::hooks().dialog;
    fw::hooks().dialog = [&](fw::Dialog& d) {
        if (dynamic_cast<MCDlgOpenCDRom*>(&d)) {
            auto* combo = qobject_cast<QComboBox*>(d.GetDlgItem(kCdRomCombo));
            shown.clear();
            for (int i = 0; i < combo->count(); ++i)
                shown << combo->itemText(i);
            EXPECT_EQ(combo->currentIndex(), 0);
            combo->setCurrentIndex(pick);
            if (answer == fw::IdOk)
                d.clickButton(fw::IdOk);
            return answer;
        }
        return seriesHook(d);
    };
    OnOpenCDRom(env.ctx);
    // A disc's label follows its root in square brackets; a disc with an empty label shows its
    // root alone. The combo starts at index 0.
    EXPECT_EQ(shown, (QStringList{disc1.root() + QStringLiteral(" [STUDY_A]"), disc2.root()}));
    // Cancel in the drive dialog ends the command with no series dialog and no box.
    EXPECT_EQ(env.seriesTrees.size(), 1u);
    EXPECT_TRUE(env.messages.empty());

    answer = fw::IdOk;
    pick = 1;
    OnOpenCDRom(env.ctx);
    // Ok with the second disc picked opens its DICOMDIR, giving a second series tree.
    EXPECT_EQ(env.seriesTrees.size(), 2u);
}

// The link a/loop points back to a, so walking the disc meets a cycle; the search must still
// finish and report that no DICOMDIR was found.
TEST(CdRom, DiscWithoutDicomdirAndALinkLoop)
{
    Env env;
    kt::TempFolder disc;
    WriteSeries(disc, QStringLiteral("a/"));
    ASSERT_TRUE(QFile::link(disc.path(QStringLiteral("a")), disc.path(QStringLiteral("a/loop"))));
    std::vector<VolumeRecord> volumes = {{disc.path(QString()).chopped(1),
                                          QStringLiteral("/dev/sr0"),
                                          QStringLiteral("iso9660"),
                                          {},
                                          true,
                                          1000}};
    env.ctx.volumes = [&] { return volumes; };
    OnOpenCDRom(env.ctx);
    EXPECT_EQ(env.texts(), QStringList{QStringLiteral("The CD-Rom does not contain a DICOMDIR file.    ")});
    // ".." with the recursive flag set finds no DICOMDIR there and returns false.
    EXPECT_FALSE(FindDicomDir(QStringLiteral(".."), true, env.ctx));
}

// With up set, the folder S/A yields a DICOMDIR in S. Its records name IM1 relative to S, written
// with a backslash, as A\IM1 in the dcmdump output.
TEST(NewDicomdir, OneLevelUpKeepsACopyOfTheOldOne)
{
    Env env;
    kt::TempFolder t;
    WriteSeries(t, QStringLiteral("S/A/"));
    const QString dicomdir = t.path(QStringLiteral("S/DICOMDIR"));
    const QString old = t.path(QStringLiteral("S/DICOMDIR.old"));

    CreateDicomDir(t.path(QStringLiteral("S/A")), true, true, false, env.ctx);
    EXPECT_EQ(env.texts(), QStringList{QStringLiteral("DICOMDIR created successfully.    ")});
    QString dump;
    EXPECT_EQ(RunTool(QStringLiteral("dcmdump"), {QStringLiteral("-q"), dicomdir}, &dump), 0)
        << dump.toStdString();
    EXPECT_TRUE(dump.contains(QStringLiteral("A\\IM1"))) << dump.toStdString();
    // No DICOMDIR existed before the first run, so no .old copy is made.
    EXPECT_FALSE(QFile::exists(old));

    QFile first(dicomdir);
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    const QByteArray firstBytes = first.readAll();
    first.close();
    env.messages.clear();
    // The second run finds the first DICOMDIR and keeps it byte for byte as DICOMDIR.old. The
    // message text is compared exactly, its spelling included.
    CreateDicomDir(t.path(QStringLiteral("S/A/")), true, true, false, env.ctx);
    EXPECT_EQ(env.texts(),
              QStringList{QStringLiteral(
                  "DICOMDIR created successfully.\nOld DICOMDIR has been renemed to DICOMDIR.old    ")});
    QFile copy(old);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), firstBytes);

    // A .old already there is kept: the short text, and open-afterwards opens the new DICOMDIR.
    env.messages.clear();
    env.openFirstSeries = true;
    // With open-afterwards set, the run shows no box and goes straight to the series dialog of the
    // new DICOMDIR.
    CreateDicomDir(t.path(QStringLiteral("S/A/")), true, true, true, env.ctx);
    EXPECT_TRUE(env.messages.empty());
    ASSERT_EQ(env.seriesTrees.size(), 1u);
    EXPECT_EQ(SeriesLabelOf(env.seriesTrees[0]), QStringLiteral("Series 1: Axial (CT, 2, A/)"));
    EXPECT_EQ(env.opened.size(), 1u);
    env.messages.clear();
    // With DICOMDIR.old already present, the short success text is shown again.
    CreateDicomDir(t.path(QStringLiteral("S/A/")), true, true, false, env.ctx);
    EXPECT_EQ(env.texts(), QStringList{QStringLiteral("DICOMDIR created successfully.    ")});
}

// The folder E holds no DICOM file, and sub-folders are not searched. The result is an information
// box, and the old DICOMDIR's four bytes stay as they were.
TEST(NewDicomdir, FailuresKeepTheOldDicomdir)
{
    Env env;
    kt::TempFolder t;
    t.write(QStringLiteral("E/DICOMDIR"), {1, 2, 3, 4});
    t.write(QStringLiteral("E/notes.txt"), {'x'});
    CreateDicomDir(t.path(QStringLiteral("E")), false, true, false, env.ctx);
    EXPECT_EQ(env.texts(), QStringList{QStringLiteral("Nothing to do.    ")});
    EXPECT_EQ(env.messages[0].icon, fw::Icon::Information);
    QFile kept(t.path(QStringLiteral("E/DICOMDIR")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("\x01\x02\x03\x04", 4));

    // DICOMDIR is a folder: nothing can be written over it.
    env.messages.clear();
    WriteSeries(t, QStringLiteral("F/"));
    ASSERT_TRUE(QDir().mkpath(t.path(QStringLiteral("F/DICOMDIR"))));
    // Here the images exist but DICOMDIR is a folder, so writing fails with an error box, and
    // open-afterwards shows nothing.
    CreateDicomDir(t.path(QStringLiteral("F/")), false, false, true, env.ctx);
    EXPECT_EQ(env.texts(), QStringList{QStringLiteral("I cannot create the DICOMDIR    ")});
    EXPECT_EQ(env.messages[0].icon, fw::Icon::Error);
    EXPECT_TRUE(env.seriesTrees.empty());
}

// With up set, the last folder is removed: "/s/a/" and "/s/a" both give "/s/". "/" and "/a/" give
// "/", and "" stays "". Without up, the folder is kept as given.
TEST(NewDicomdir, DestinationFolderRule)
{
    const struct {
        const char* folder;
        bool up;
        const char* expected;
    } cases[] = {{"/s/a/", true, "/s/"}, {"/s/a", true, "/s/"}, {"/s/a/", false, "/s/a/"},
                 {"/", true, "/"},       {"/a/", true, "/"},    {"", true, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(DicomdirRootFolder(QString::fromLatin1(c.folder), c.up), QString::fromLatin1(c.expected))
            << c.folder;
}

// The dialog starts at the given folder, with one-level-up and sub-folders on and open-afterwards
// off.
TEST(NewDicomdirDialog, DefaultsBrowseHelpAndEmptyFolder)
{
    Env env;
    unsigned help = 0;
    fw::hooks().help = [&](unsigned context) { help = context; };
    fw::FileChoice asked;
    QStringList browsed{QStringLiteral("/data/Studies")};
    fw::hooks().file = [&](fw::FileChoice& c) {
        asked = c;
        return browsed;
    };
    MCDlgCreateDICOMDIR dlg(QStringLiteral("/work/"));
    dlg.initialize();
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("New DICOMDIR"));
    EXPECT_EQ(dlg.GetDlgItemText(kCreateFolder), QStringLiteral("/work/"));
    EXPECT_TRUE(qobject_cast<QRadioButton*>(dlg.GetDlgItem(kCreateOneLevelUp))->isChecked());
    EXPECT_FALSE(qobject_cast<QRadioButton*>(dlg.GetDlgItem(kCreateAtFolder))->isChecked());
    EXPECT_EQ(dlg.IsDlgButtonChecked(kCreateSubFolders), 1);
    EXPECT_EQ(dlg.IsDlgButtonChecked(kCreateOpen), 0);
    EXPECT_EQ(dlg.GetDlgItem(kCreateFolder)->focusPolicy(), Qt::NoFocus);

    // Browse asks for a folder, starting at the current field, and stores the chosen path with a
    // trailing slash added.
    dlg.clickButton(kCreateBrowse);
    EXPECT_EQ(asked.mode, fw::FileChoice::Mode::Folder);
    EXPECT_EQ(asked.title, QStringLiteral("Select folder"));
    EXPECT_EQ(asked.folder, QStringLiteral("/work/"));
    EXPECT_EQ(dlg.GetDlgItemText(kCreateFolder), QStringLiteral("/data/Studies/"));
    // An empty list stands for a cancelled chooser; the field keeps its last value.
    browsed.clear();  // cancelled: the folder stays
    dlg.clickButton(kCreateBrowse);
    EXPECT_EQ(dlg.GetDlgItemText(kCreateFolder), QStringLiteral("/data/Studies/"));

    // Help passes context 0x200B7 to the help hook.
    dlg.clickButton(kCreateHelp);
    EXPECT_EQ(help, 0x200B7u);

    // Ok with an empty folder shows a box and leaves the dialog open.
    dlg.SetDlgItemText(kCreateFolder, QString());
    dlg.clickButton(fw::IdOk);
    EXPECT_EQ(env.texts(), QStringList{QStringLiteral("Please, select a folder    ")});
    EXPECT_FALSE(dlg.ended());
    dlg.SetDlgItemText(kCreateFolder, QStringLiteral("/x/"));
    // After choosing at-folder, Ok ends the dialog, with destination 0 and the folder as typed.
    qobject_cast<QRadioButton*>(dlg.GetDlgItem(kCreateAtFolder))->click();
    dlg.clickButton(fw::IdOk);
    EXPECT_TRUE(dlg.ended());
    EXPECT_EQ(dlg.m_nDestination, 0);
    EXPECT_EQ(dlg.m_strFolder, QStringLiteral("/x/"));
}

TEST(NewDicomdirDialog, StartsAtTheProgramsCurrentFolder)
{
    Env env;
    env.ctx.currentFolder = QStringLiteral("/srv/cases/");
    QString shown;
    fw::hooks().dialog = [&](fw::Dialog& d) {
        shown = d.GetDlgItemText(kCreateFolder);
        return int(fw::IdCancel);
    };
    // The command seeds the dialog with ctx.currentFolder. Cancel ends it with no box.
    OnNewDicomDir(env.ctx);
    EXPECT_EQ(shown, QStringLiteral("/srv/cases/"));
    EXPECT_TRUE(env.messages.empty());
}

TEST(CommandLine, FoldersFilesDicomdirsAndMissingPaths)
{
    Env env;
    kt::TempFolder t;
    WriteSeries(t, QStringLiteral("series/CT1/"));
    WriteSeries(t, QStringLiteral("loose/"), QStringLiteral("a.dcm"), QStringLiteral("b.dcm"));
    kt::TempFolder withDicomdir;
    ASSERT_TRUE(MakeDcmtkDicomdir(withDicomdir));
    WriteWorkingFolder(QStringLiteral("/kept/"));

    // A series folder beside a missing path is planned as files: the folder's two images, with
    // nothing added for the missing path.
    CommandLinePlan plan =
        ClassifyCommandLine({t.path(QStringLiteral("series")), t.path(QStringLiteral("nothere"))});
    EXPECT_EQ(plan.kind, CommandLinePlan::Kind::Files);
    EXPECT_EQ(plan.files.size(), 2);

    // A loose file beside a folder that holds a DICOMDIR is planned as that DICOMDIR.
    plan = ClassifyCommandLine({t.path(QStringLiteral("loose/a.dcm")), withDicomdir.path(QString())});
    EXPECT_EQ(plan.kind, CommandLinePlan::Kind::DicomDir);
    EXPECT_EQ(plan.dicomdir, withDicomdir.path(QStringLiteral("DICOMDIR")));

    // A series folder: the dialog opens its first series.
    env.openFirstSeries = true;
    OpenCommandLine({t.path(QStringLiteral("series"))}, env.ctx);
    ASSERT_EQ(env.opened.size(), 1u);
    EXPECT_EQ(env.opened[0].seriesLabel, QStringLiteral("Axial"));
    // The series label carries the full folder of the files that were found on the command line.
    EXPECT_EQ(SeriesLabelOf(env.seriesTrees.back()),
              QStringLiteral("Series 1: Axial (CT, 2, %1)").arg(t.path(QStringLiteral("series/CT1/"))));

    OpenCommandLine({withDicomdir.path(QStringLiteral("DICOMDIR"))}, env.ctx);
    EXPECT_EQ(SeriesLabelOf(env.seriesTrees.back()), kDcmtkSeries);
    EXPECT_EQ(env.opened.size(), 2u);

    // A path that does not exist shows an information box and leaves the stored working folder at
    // "/kept/".
    OpenCommandLine({t.path(QStringLiteral("nothere"))}, env.ctx);
    EXPECT_EQ(env.texts(), QStringList{QStringLiteral("Nothing to do.    ")});
    EXPECT_EQ(GetWorkingFolder(), QStringLiteral("/kept/"));
}

TEST(WaitCursor, BoxesAndDialogsInsideAWaitShowTheArrow)
{
    Env env;
    std::vector<Qt::CursorShape> seen;
    // With no override cursor, the shape counts as the arrow.
    auto shape = [] {
        const QCursor* c = QGuiApplication::overrideCursor();
        return c ? c->shape() : Qt::ArrowCursor;
    };
    fw::hooks().messageBox = [&](const QString&, fw::Icon, int) {
        seen.push_back(shape());
        return int(fw::IdOk);
    };
    fw::hooks().dialog = [&](fw::Dialog&) {
        seen.push_back(shape());
        return int(fw::IdCancel);
    };
    {
        fw::WaitCursor wait;
        EXPECT_EQ(fw::WaitCursor::count(), 1);
        // The box and the modal dialog each see the arrow while the wait is active; after both
        // return, the wait cursor is back.
        fw::messageBox(QStringLiteral("x"));
        MCDlgCreateDICOMDIR dlg(QStringLiteral("/"));
        dlg.DoModal();
        EXPECT_EQ(shape(), Qt::WaitCursor);
    }
    // Leaving the scope ends the only wait, so the count is 0 and no override cursor remains.
    EXPECT_EQ(fw::WaitCursor::count(), 0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(seen, (std::vector<Qt::CursorShape>{Qt::ArrowCursor, Qt::ArrowCursor}));
}
