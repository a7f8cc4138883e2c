// The main view's 3D pane with the OpenGL window, read back from the screen (xcb under Xvfb, Mesa's
// llvmpipe): what the user sees in the pane after view-mode changes, second opens, the 3D window
// dialog and resizes is the window's current rendering, it follows rotation and threshold, and it
// is the projection of the volume in its physical proportions.
#include "framework/hooks.h"
#include "framework/support/qt_app.h"
#include "views/dialog_3d.h"
#include "views/support/view_harness.h"
#include "volume/camera3d.h"
#include "volume/render3d/wnd3d.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

QApplication& glApp()
{
    static const bool configured = (MCWnd3D::ConfigureApplication(), true);
    (void)configured;
    return fwtest::app();
}

// Runs the event loop for ms milliseconds.
void pump(int ms)
{
    QElapsedTimer t;
    t.start();
    do
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    while (t.elapsed() < ms);
}

// A series of `depth` frames of w x h whose samples come from fn(x, y, z), slice locations `spacing`
// mm apart, pixel spacing `pixel` mm.
std::vector<kt::DocSlice> Phantom(int w, int h, int depth, double pixel, double spacing,
                                  const std::function<int(int, int, int)>& fn)
{
    std::vector<kt::DocSlice> slices(static_cast<size_t>(depth));
    for (int z = 0; z < depth; ++z) {
        kt::DocSlice& s = slices[size_t(z)];
        s.columns = w;
        s.rows = h;
        s.pixelSpacing = std::to_string(pixel) + "\\" + std::to_string(pixel);
        // Falling locations keep the files' order as the display order.
        s.sliceLocation = std::to_string(100.0 - z * spacing);
        s.pixels.resize(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                s.pixels[size_t(y) * w + x] = fn(x, y, z);
    }
    return slices;
}

class Pane3D : public ::testing::Test {
protected:
    void SetUp() override { glApp(); }

    // A harness whose view makes the OpenGL window, placed at the screen's top left so the whole
    // client can be read back.
    std::unique_ptr<kt::ViewHarness> MakeHarness(QSize client = QSize(1000, 760))
    {
        auto h = std::make_unique<kt::ViewHarness>(client, false);
        SetWindow3DFactory(&MCWnd3D::Make);
        h->frame->move(0, 0);
        pump(50);
        return h;
    }
    static MCWnd3D* Window(kt::ViewHarness& h) { return dynamic_cast<MCWnd3D*>(h.view->GetWnd3D()); }

    // The pane as the screen shows it, once the window has drawn what it has to and the picture holds.
    static QImage ScreenPane(kt::ViewHarness& h)
    {
        MCWnd3D* w = Window(h);
        if (!w || !w->isVisible())
            return {};
        QElapsedTimer t;
        t.start();
        while ((w->renderCount() == 0 || w->needsRender()) && t.elapsed() < 10000)
            pump(10);
        QImage last;
        while (t.elapsed() < 15000) {
            pump(60);
            const QPoint at = w->mapToGlobal(QPoint(0, 0));
            QImage now = QGuiApplication::primaryScreen()
                             ->grabWindow(0, at.x(), at.y(), w->width(), w->height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
            if (!last.isNull() && now == last)
                return now;
            last = now;
        }
        return last;
    }
    // The window's own rendering of the present state, off the screen.
    static QImage Rendered(MCWnd3D& w, const QString& path)
    {
        if (!w.SaveImage(path))
            return {};
        return QImage(path).convertToFormat(QImage::Format_RGB32);
    }
    static int Lit(const QImage& img)
    {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += qGray(img.pixel(x, y)) > 16;
        return n;
    }
    // Pixels whose colour differs by more than a rounding step in some channel.
    static int Differ(const QImage& a, const QImage& b)
    {
        if (a.size() != b.size())
            return a.width() * a.height() + b.width() * b.height();
        int n = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                n += std::abs(qRed(p) - qRed(q)) > 2 || std::abs(qGreen(p) - qGreen(q)) > 2 ||
                     std::abs(qBlue(p) - qBlue(q)) > 2;
            }
        return n;
    }
    // A left drag on the 3D window by (dx, dy), as the mouse makes it.
    static void Rotate(kt::ViewHarness& h, int dx, int dy)
    {
        MCWnd3D* w = Window(h);
        ASSERT_NE(w, nullptr);
        const QPoint a(w->width() / 2, w->height() / 2), b = a + QPoint(dx, dy);
        QTest::mousePress(w, Qt::LeftButton, {}, a);
        for (int i = 1; i <= 4; ++i) {
            const QPoint p = a + (b - a) * i / 4;
            QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::NoButton,
                             Qt::LeftButton, {});
            QApplication::sendEvent(w, &move);
        }
        QTest::mouseRelease(w, Qt::LeftButton, {}, b);
    }

    QTemporaryDir dir;
};

// Two blocks of different density in one corner of the volume: a rotation moves them, a threshold
// between the two densities takes the fainter one away.
int TwoBlocks(int x, int y, int z)
{
    if (x >= 6 && x < 22 && y >= 4 && y < 30 && z >= 4 && z < 20)
        return 1000;
    if (x >= 30 && x < 42 && y >= 10 && y < 20 && z >= 8 && z < 28)
        return 650;
    return 0;
}

TEST_F(Pane3D, ShowsTheCurrentRenderingAfterModesOpensDialogAndResize)
{
    const auto series = Phantom(48, 40, 32, 1.0, 1.0, TwoBlocks);
    const QSize first(1000, 760), second(900, 700);

    // What a fresh open shows, at both client sizes.
    QImage freshFirst, freshSecond;
    for (QSize client : {first, second}) {
        auto h = MakeHarness(client);
        ASSERT_TRUE(h->Open(series));
        ASSERT_NE(Window(*h), nullptr)
            << "no 3D window: " << qPrintable(h->messages.empty() ? QString() : h->messages[0]);
        std::printf("GL_RENDERER: %s\n", qPrintable(Window(*h)->glRenderer()));
        (client == first ? freshFirst : freshSecond) = ScreenPane(*h);
    }
    ASSERT_GT(Lit(freshFirst), freshFirst.width() * freshFirst.height() / 100);

    auto h = MakeHarness(first);
    ASSERT_TRUE(h->Open(series));
    QImage shown = ScreenPane(*h);
    EXPECT_EQ(Differ(shown, freshFirst), 0);

    // After each step the screen shows what the window renders now, and the step after it (a
    // rotation or a threshold) changes the picture on the screen.
    auto current = [&](const char* step) {
        MCWnd3D* w = Window(*h);
        ASSERT_NE(w, nullptr) << step;
        const QImage screen = ScreenPane(*h);
        const QImage own = Rendered(*w, dir.filePath(QStringLiteral("own.bmp")));
        ASSERT_FALSE(own.isNull()) << step;
        EXPECT_GT(Lit(screen), 0) << step;
        EXPECT_LT(Differ(screen, own), screen.width() * screen.height() / 500) << step;
        shown = screen;
    };
    auto changes = [&](const char* step) {
        const QImage before = shown;
        current(step);
        EXPECT_GT(Differ(shown, before), shown.width() * shown.height() / 100) << step;
    };

    Rotate(*h, 40, 25);
    changes("rotation");
    h->view->SetViewMode(ViewModeSingleFrame);
    pump(100);
    h->view->SetViewMode(ViewModeMain);
    current("single frame, then main");
    Rotate(*h, -60, 10);
    changes("rotation after single frame");
    h->view->SetViewMode(ViewModeFourFrames);
    pump(100);
    h->view->SetViewMode(ViewModeMain);
    current("four frames, then main");
    // Two page steps on the slider: the isovalue from 0.5 to 0.7, above the fainter block.
    h->view->GetSlider3D()->setFocus();
    QTest::keyClick(h->view->GetSlider3D(), Qt::Key_PageUp);
    QTest::keyClick(h->view->GetSlider3D(), Qt::Key_PageUp);
    ASSERT_FLOAT_EQ(Window(*h)->GetIsovalue(), 0.7f);
    changes("threshold after four frames");

    // The 3D window dialog over the view, shown until its own window has drawn.
    fw::hooks().dialog = [](fw::Dialog& d) {
        d.show();
        auto* dialog = dynamic_cast<MCDialog3D*>(&d);
        auto* w = dialog ? dynamic_cast<MCWnd3D*>(dialog->window()) : nullptr;
        QElapsedTimer t;
        t.start();
        while (w && w->renderCount() == 0 && t.elapsed() < 10000)
            pump(10);
        return int(fw::IdOk);
    };
    const int uploads = MCWnd3D::volumeUploads();
    {
        MCDialog3D dialog(h->doc.get(), &MCWnd3D::Make, h->view);
        EXPECT_EQ(dialog.DoModal(), int(fw::IdOk));
    }
    // The dialog's window drew with the texture the pane had uploaded.
    EXPECT_EQ(MCWnd3D::volumeUploads(), uploads);
    current("3D window dialog");
    Rotate(*h, 30, -30);
    changes("rotation after the dialog");

    // A second open of the same series: a fresh window, the fresh picture.
    ASSERT_TRUE(h->Open(series));
    EXPECT_EQ(Differ(ScreenPane(*h), freshFirst), 0) << "second open";
    // Opened while the pane is hidden, shown on the way back to the main mode.
    h->view->SetViewMode(ViewModeFourFrames);
    ASSERT_TRUE(h->Open(series));
    h->view->SetViewMode(ViewModeMain);
    EXPECT_EQ(Differ(ScreenPane(*h), freshFirst), 0) << "open in four frames";

    // A resize makes the window afresh at the new size, with the volume and the surface the window
    // before had uploaded: nothing is uploaded or extracted again.
    const int uploadsBeforeResize = MCWnd3D::volumeUploads();
    MCWnd3D* before = Window(*h);
    h->frame->resize(second);
    h->view->setGeometry(QRect(QPoint(0, 0), second));
    ASSERT_NE(Window(*h), before);
    EXPECT_EQ(Differ(ScreenPane(*h), freshSecond), 0) << "resize";
    EXPECT_EQ(MCWnd3D::volumeUploads(), uploadsBeforeResize);
    EXPECT_EQ(Window(*h)->isoBuildCount(), 0);
    Rotate(*h, 50, 0);
    changes("rotation after the resize");
}

}  // namespace
