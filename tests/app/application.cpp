// The application end to end, offscreen on a temporary settings file: start-up makes the document,
// the frame and the view; commands travel view, document, frame, application; a series opened
// through the open commands or the command line shows in the view; the 3D window and the header
// list open over the loaded series.
#include "app/info_bar.h"
#include "app/kelvane_app.h"
#include "app/main_frame.h"
#include "app/open/open_dialogs.h"
#include "app/res/app_resources.h"
#include "framework/app_windows.h"
#include "framework/commands.h"
#include "framework/dialog.h"
#include "framework/hooks.h"
#include "framework/message_box.h"
#include "framework/profile.h"
#include "framework/support/qt_app.h"
#include "imaging/controls/app_helpers.h"
#include "print/support/fake_printers.h"
#include "print/view_printing.h"
#include "views/dialog_3d.h"
#include "views/kelvane_doc.h"
#include "views/kelvane_view.h"
#include "views/support/doc_series.h"
#include "views/support/view_harness.h"
#include "volume/curve_geometry.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLayout>
#include <QPrintDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr int kCmdFileOpen = 57601;
constexpr int kCmdPanHand = 32795;
constexpr int kCmdZoomWindow = 32804;
constexpr int kCmd3DWindow = 32888;
constexpr int kCmdViewSingle = 32839;
constexpr int kCmdViewMain = 32838;
constexpr int kCmdExit = 57665;
constexpr int kListTagsTemplate = 185;

class Application : public ::testing::Test {
protected:
    void SetUp() override
    {
        fwtest::app();
        fw::resetHooks();
        ASSERT_TRUE(dir.isValid());
        previousFactory = Window3DFactory();
        SetWindow3DFactory([this] { return std::make_unique<kt::FakeWindow3D>(&wnd3d); });
        fw::hooks().messageBox = [this](const QString& text, fw::Icon, int) {
            messages << text;
            return int(fw::IdOk);
        };
        // Dialogs: the series dialog opens its first series; the others are recorded and closed.
        fw::hooks().dialog = [this](fw::Dialog& d) {
            dialogs.push_back(d.templateId());
            if (auto* s = dynamic_cast<MCDlgOpenSeries*>(&d)) {
                for (QTreeWidgetItemIterator it(s->m_Tree); *it; ++it) {
                    const DicomDirItemData* data = s->m_Tree->ItemData(*it);
                    if (data && data->level == 3) {
                        s->m_Tree->setCurrentItem(*it);
                        s->clickButton(fw::IdOk);
                        return int(fw::IdOk);
                    }
                }
            }
            if (auto* d3 = dynamic_cast<MCDialog3D*>(&d))
                dialog3DWindow = d3->window();
            return int(fw::IdCancel);
        };
    }
    void TearDown() override
    {
        app.reset();
        fw::CommandRouter::get().clear();
        SetWindow3DFactory(previousFactory);
        fw::resetHooks();
    }
    void start(const QStringList& paths = {})
    {
        app = std::make_unique<CKelvaneApp>(dir.filePath(QStringLiteral("kelvane.ini")));
        ASSERT_TRUE(app->InitInstance(false, paths));
        // The view gets a client area of a real window's size.
        app->frame()->resize(1700, 1100);
        app->frame()->layout()->activate();
    }
    // Writes a stack of `count` frames; the folder and its files.
    QStringList writeStack(int count)
    {
        CDicomDir tree;
        EXPECT_TRUE(writer.WriteStack(tree, count));
        QStringList files;
        for (const QString& f : writer.files)
            files << writer.folder.path(f);
        return files;
    }
    static void flush()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
    CKelvaneDoc* doc() const { return app->document(); }
    CKelvaneView* view() const { return app->view(); }
    static fw::CmdUI query(int id) { return fw::CommandRouter::get().query(id); }

    QTemporaryDir dir;
    kt::DocSeriesWriter writer;
    kt::FakeWindow3D::Log wnd3d;
    MCWindow3DFactory previousFactory;
    std::unique_ptr<CKelvaneApp> app;
    QStringList messages;
    std::vector<int> dialogs;
    MCWindow3D* dialog3DWindow = nullptr;
};

// Answers the next print dialog, Qt's own as the user sees it, noting what it showed: its title,
// the text of its accept button and the texts of every button on it.
class PrintDialogWatch {
public:
    explicit PrintDialogWatch(std::function<void(QPrintDialog&, QPushButton& accept)> answer)
    {
        QObject::connect(&m_Timer, &QTimer::timeout, [this, answer] {
            auto* dlg = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
            if (!dlg || !dlg->isVisible())
                return;
            m_Timer.stop();
            ++shown;
            title = dlg->windowTitle();
            for (const QPushButton* b : dlg->findChildren<QPushButton*>())
                if (b->isVisible())
                    buttons << QString(b->text()).remove(u'&');
            QPushButton* ok = nullptr;
            for (QDialogButtonBox* box : dlg->findChildren<QDialogButtonBox*>(Qt::FindDirectChildrenOnly))
                for (QAbstractButton* b : box->buttons())
                    if (box->buttonRole(b) == QDialogButtonBox::AcceptRole)
                        ok = qobject_cast<QPushButton*>(b);
            if (ok) {
                accept = QString(ok->text()).remove(u'&');
                answer(*dlg, *ok);
            }
            if (dlg->isVisible())
                dlg->reject();
        });
        m_Timer.start(5);
    }

    int shown = 0;
    QString title;
    QString accept;
    QStringList buttons;

private:
    QTimer m_Timer;
};

// Counts the pixels of an image that are not black.
int LitPixels(const QImage& image)
{
    int lit = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            lit += (image.pixel(x, y) & 0xFFFFFF) != 0 ? 1 : 0;
    return lit;
}

}  // namespace

TEST_F(Application, StartUpMakesTheDocumentFrameAndViewAndRoutesCommandsThroughThem)
{
    start();
    ASSERT_NE(app->frame(), nullptr);
    ASSERT_NE(doc(), nullptr);
    ASSERT_NE(view(), nullptr);
    EXPECT_EQ(fw::mainFrame(), app->frame());
    EXPECT_EQ(fw::activeView(), view());
    EXPECT_EQ(view()->GetDocument(), doc());
    EXPECT_TRUE(app->frame()->viewArea()->isAncestorOf(view()));
    EXPECT_EQ(view()->GetViewMode(), int(ViewModeMain));
    EXPECT_EQ(app->frame()->windowTitle(), "Kelvane");

    // The view modes reach the view through the frame; the frame's handlers check them.
    EXPECT_TRUE(query(kCmdViewMain).enabled);
    EXPECT_EQ(query(kCmdViewMain).check, 1);
    ASSERT_TRUE(fw::CommandRouter::get().execute(kCmdViewSingle));
    EXPECT_EQ(view()->GetViewMode(), int(ViewModeSingleFrame));
    EXPECT_EQ(query(kCmdViewSingle).check, 1);
    EXPECT_EQ(query(kCmdViewMain).check, 0);

    // The document's commands are on the route: without a series they are disabled.
    EXPECT_FALSE(query(kCmdNextFrame).enabled);
    EXPECT_FALSE(query(kCmdDicomHeader).enabled);
    EXPECT_FALSE(query(kCmd3DWindow).enabled);
    // The open commands are the application's and always enabled.
    for (int id : {57601, 32771, 32890, 32774})
        EXPECT_TRUE(query(id).enabled) << id;

    // Exit closes the main window.
    app->frame()->show();
    ASSERT_TRUE(fw::CommandRouter::get().execute(kCmdExit));
    EXPECT_FALSE(app->frame()->isVisible());
}

TEST_F(Application, ToolCommandSetsTheToolAndEndsTheViewsGesture)
{
    start();
    view()->m_bPanning = 1;
    view()->m_nClicks = 2;
    view()->m_bDrawPanoramic = 1;
    ASSERT_TRUE(fw::CommandRouter::get().execute(kCmdPanHand));
    EXPECT_EQ(app->state().m_nCurrentTool, ToolPanHand);
    EXPECT_EQ(view()->m_bPanning, 0);
    EXPECT_EQ(view()->m_nClicks, 0);
    EXPECT_EQ(view()->m_bDrawPanoramic, 0);

    view()->m_bZoomBand = 1;
    ASSERT_TRUE(fw::CommandRouter::get().execute(kCmdZoomWindow));
    EXPECT_EQ(app->state().m_nCurrentTool, ToolZoom);
    EXPECT_EQ(app->state().m_nZoomTool, ZoomWindow);
    EXPECT_EQ(view()->m_bZoomBand, 0);
}

TEST_F(Application, OpenFilesShowsTheSeriesInTheViewAndTheFrameControls)
{
    start();
    const QStringList files = writeStack(3);
    fw::hooks().file = [&files](fw::FileChoice&) { return files; };
    ASSERT_TRUE(fw::CommandRouter::get().execute(kCmdFileOpen));
    flush();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
    ASSERT_EQ(doc()->GetFrameCount(), 3);
    EXPECT_EQ(dialogs.front(), opening::kOpenSeriesTemplate);

    // The frame controls followed the document.
    EXPECT_TRUE(app->frame()->infoBar()->text().endsWith(u"Frames: 3"))
        << app->frame()->infoBar()->text().toStdString();
    EXPECT_TRUE(app->frame()->windowTitle().endsWith(u" - Kelvane"));
    ASSERT_NE(app->frame()->frameCombo(), nullptr);
    EXPECT_EQ(app->frame()->frameCombo()->count(), 3);
    fw::CommandRouter::get().refreshAll();
    EXPECT_TRUE(app->frame()->frameCombo()->isEnabled());
    EXPECT_TRUE(query(kCmdNextFrame).enabled);

    // The view paints the frames: its client picture is no longer all black.
    const QImage client = view()->RenderClient();
    ASSERT_FALSE(client.isNull());
    EXPECT_GT(LitPixels(client), 1000);

    // A zoom picked in the combo box reaches every pane of the view.
    QComboBox* zoom = app->frame()->zoomCombo();
    ASSERT_NE(zoom, nullptr);
    zoom->setCurrentIndex(5);
    emit zoom->activated(5);
    EXPECT_DOUBLE_EQ(view()->GetPaneZoom(view()->GetViewMode(), 0), 2.0);

    // A frame picked in the frame combo box becomes the document's current frame.
    QComboBox* frames = app->frame()->frameCombo();
    frames->setCurrentIndex(2);
    emit frames->activated(2);
    EXPECT_EQ(doc()->GetCurrentFrame(), 2);
}

TEST_F(Application, CommandLineFolderOpensItsSeriesOnceTheLoopRuns)
{
    writeStack(4);
    start({writer.folder.root()});
    // Nothing before the event loop runs.
    EXPECT_EQ(doc()->GetFrameCount(), 0);
    flush();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
    EXPECT_EQ(doc()->GetFrameCount(), 4);
    EXPECT_GT(LitPixels(view()->RenderClient()), 1000);

    // A missing path opens nothing and says so.
    app.reset();
    fw::CommandRouter::get().clear();
    messages.clear();
    start({writer.folder.path(QStringLiteral("missing"))});
    flush();
    EXPECT_EQ(doc()->GetFrameCount(), 0);
    EXPECT_EQ(messages, QStringList{"Nothing to do.    "});
}

TEST_F(Application, ParaxialToolThreeDWindowAndHeaderListFollowTheLoadedSeries)
{
    writeStack(3);
    start({writer.folder.root()});
    flush();
    ASSERT_EQ(doc()->GetFrameCount(), 3);
    fw::CommandRouter::get().refreshAll();

    // The paraxial line tool waits for a panoramic curve of the document's series.
    EXPECT_FALSE(query(32800).enabled);
    MCCurve curve;
    ASSERT_TRUE(curve.Start(MCPoint{5, 5}, MCPoint{40, 20}));
    ASSERT_TRUE(doc()->m_Series.m_Curves.AddCopy(&curve));
    EXPECT_TRUE(query(32800).enabled);

    // The 3D window dialog, with a window made by the installed factory.
    ASSERT_TRUE(query(kCmd3DWindow).enabled);
    const int madeBefore = wnd3d.made;
    ASSERT_TRUE(fw::CommandRouter::get().execute(kCmd3DWindow));
    ASSERT_FALSE(dialogs.empty());
    EXPECT_EQ(dialogs.back(), int(MCDialog3D::IDD));
    EXPECT_NE(dialog3DWindow, nullptr);
    EXPECT_EQ(wnd3d.made, madeBefore + 1);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();

    // The header command reaches the element list through the document and the installed opener.
    ASSERT_TRUE(query(kCmdDicomHeader).enabled);
    ASSERT_TRUE(fw::CommandRouter::get().execute(kCmdDicomHeader));
    EXPECT_EQ(dialogs.back(), kListTagsTemplate);
}

// Print Setup only chooses the printer and its settings, so its dialog neither is titled nor has a
// button that promises a print; OK keeps the printer and applies the settings without printing.
// The dialogs of Print and of its preparing step are print dialogs still.
TEST_F(Application, PrintSetupDialogIsTitledPrintSetupAndOnlyChoosesThePrinter)
{
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    printtest::FakePrinterBackend backend({printtest::FakePrinterSpec(QStringLiteral("A")),
                                           printtest::FakePrinterSpec(QStringLiteral("Laser"))},
                                          QStringLiteral("Laser"), out.path());
    printtest::ScopedPrinterBackend scope(&backend);
    writeStack(3);
    start({writer.folder.root()});
    flush();
    ASSERT_EQ(doc()->GetFrameCount(), 3);
    InstallViewPrinting();
    auto printed = [&] { return QDir(out.path()).entryList(QDir::Files); };

    {
        PrintDialogWatch setup([](QPrintDialog& dlg, QPushButton& ok) {
            auto* copies = dlg.findChild<QSpinBox*>(QStringLiteral("copies"));
            ASSERT_NE(copies, nullptr);
            copies->setValue(2);
            ok.click();
        });
        ASSERT_TRUE(fw::CommandRouter::get().execute(appres::kCmdPrintSetup));
        EXPECT_EQ(setup.shown, 1);
        EXPECT_EQ(setup.title.toStdString(), "Print Setup");
        EXPECT_EQ(setup.accept.toStdString(), "OK");
        EXPECT_FALSE(setup.buttons.contains(QStringLiteral("Print")))
            << setup.buttons.join(u'|').toStdString();
        EXPECT_EQ(ApplicationPrinter().name.toStdString(), "Laser");
        EXPECT_EQ(ApplicationPrinter().copies, 2);
        EXPECT_TRUE(printed().isEmpty()) << printed().join(u'|').toStdString();
    }

    struct Case {
        const char* what;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"Print", [] { ASSERT_TRUE(fw::CommandRouter::get().execute(kCmdFilePrint)); }},
        {"the preparation of a print", [this] { EXPECT_FALSE(view()->OnPreparePrinting()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PrintDialogWatch print([](QPrintDialog& dlg, QPushButton&) { dlg.reject(); });
        c.run();
        EXPECT_EQ(print.shown, 1);
        EXPECT_EQ(print.title.toStdString(), "Print");
        EXPECT_EQ(print.accept.toStdString(), "Print");
        EXPECT_TRUE(printed().isEmpty()) << printed().join(u'|').toStdString();
    }
    EXPECT_EQ(ApplicationPrinter().name.toStdString(), "Laser");
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
    SetViewPrinting({});
}
