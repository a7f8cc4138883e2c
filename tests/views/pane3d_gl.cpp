// The main view's 3D pane with the OpenGL window, read back from the screen (xcb under Xvfb, Mesa's
// llvmpipe): what the user sees in the pane after view-mode changes, second opens, the 3D window
// dialog and resizes is the window's current rendering, it follows rotation and threshold, and it
// is the projection of the volume in its physical proportions. The pane leaves the main window a
// plain raster window, and the mouse the X server hands out reaches it as before.
#include "framework/hooks.h"
#include "framework/support/qt_app.h"
#include "views/dialog_3d.h"
#include "views/support/view_harness.h"
#include "volume/camera3d.h"
#include "volume/render3d/wnd3d.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include <sys/uio.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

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
// mm apart, rows `pixel` mm apart and columns `columnPixel` mm (the same as rows when not given).
std::vector<kt::DocSlice> Phantom(int w, int h, int depth, double pixel, double spacing,
                                  const std::function<int(int, int, int)>& fn, double columnPixel = 0)
{
    if (columnPixel <= 0)
        columnPixel = pixel;
    std::vector<kt::DocSlice> slices(static_cast<size_t>(depth));
    for (int z = 0; z < depth; ++z) {
        kt::DocSlice& s = slices[size_t(z)];
        s.columns = w;
        s.rows = h;
        s.pixelSpacing = std::to_string(pixel) + "\\" + std::to_string(columnPixel);
        // Falling locations keep the files' order as the display order.
        s.sliceLocation = std::to_string(100.0 - z * spacing);
        s.pixels.resize(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                s.pixels[size_t(y) * w + x] = fn(x, y, z);
    }
    return slices;
}

// ---- the thresholded volume seen through the camera, for comparison with the pane ----

// The inverse of a 4 x 4 matrix (Gauss-Jordan in double precision); false when singular.
bool Invert(const MCMatrix4& m, double out[4][4])
{
    double a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 8; ++c)
            a[r][c] = c < 4 ? double(m.m[r][c]) : (c - 4 == r ? 1.0 : 0.0);
    for (int c = 0; c < 4; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c]))
                pivot = r;
        if (std::fabs(a[pivot][c]) < 1e-12)
            return false;
        std::swap(a[c], a[pivot]);
        const double d = a[c][c];
        for (double& v : a[c])
            v /= d;
        for (int r = 0; r < 4; ++r)
            if (r != c) {
                const double f = a[r][c];
                for (int k = 0; k < 8; ++k)
                    a[r][k] -= f * a[c][k];
            }
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[r][c] = a[r][c + 4];
    return true;
}

struct Stack3 {
    int w, h, d;
    std::function<int(int, int, int)> value;  // the stored sample
};

// The pixels of a w x h picture whose ray meets a sample at or above `threshold` (stored units),
// samples taken at the nearest position of the normalised volume as the surface takes them.
std::vector<bool> ThresholdProjection(const Stack3& v, int threshold, const MCCamera3D& camera, int w, int h)
{
    const MCMatrix4 m = MatrixMultiply(MatrixMultiply(camera.World(), camera.View()), camera.Projection());
    double inv[4][4];
    std::vector<bool> mask(size_t(w) * h, false);
    if (!Invert(m, inv))
        return mask;
    auto unproject = [&](double x, double y, double z, double p[3]) {
        const double in[4] = {x, y, z, 1.0};
        double o[4] = {0, 0, 0, 0};
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                o[c] += in[r] * inv[r][c];
        for (int k = 0; k < 3; ++k)
            p[k] = o[k] / o[3];
    };
    const double step = 0.2 / std::max({v.w, v.h, v.d});
    const int n[3] = {v.w, v.h, v.d};
    for (int py = 0; py < h; ++py)
        for (int px = 0; px < w; ++px) {
            const double x = (px + 0.5) / w * 2.0 - 1.0, y = 1.0 - (py + 0.5) / h * 2.0;
            double a[3], b[3];
            unproject(x, y, 0.0, a);
            unproject(x, y, 1.0, b);
            double dir[3], t0 = 0.0, t1 = 1.0;
            for (int k = 0; k < 3; ++k) {
                dir[k] = b[k] - a[k];
                if (std::fabs(dir[k]) < 1e-12) {
                    if (a[k] < 0.0 || a[k] > 1.0)
                        t1 = -1.0;
                    continue;
                }
                double e = (0.0 - a[k]) / dir[k], f = (1.0 - a[k]) / dir[k];
                if (e > f)
                    std::swap(e, f);
                t0 = std::max(t0, e);
                t1 = std::min(t1, f);
            }
            const double length = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
            for (double t = t0; t <= t1 && length > 0; t += step / length) {
                int i[3];
                for (int k = 0; k < 3; ++k)
                    i[k] = std::clamp(int((n[k] - 1) * (a[k] + t * dir[k]) + 0.5), 0, n[k] - 1);
                if (v.value(i[0], i[1], i[2]) >= threshold) {
                    mask[size_t(py) * w + px] = true;
                    break;
                }
            }
        }
    return mask;
}

// The lit pixels of a picture.
std::vector<bool> LitMask(const QImage& img)
{
    std::vector<bool> mask(size_t(img.width()) * img.height());
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            mask[size_t(y) * img.width() + x] = qGray(img.pixel(x, y)) > 16;
    return mask;
}

// Shared pixels over the pixels of either.
double Overlap(const std::vector<bool>& a, const std::vector<bool>& b)
{
    size_t both = 0, either = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        both += a[i] && b[i];
        either += a[i] || b[i];
    }
    return either ? double(both) / double(either) : 0.0;
}

// The camera of a fresh window of size `window` over extents (x, y, z), turned by the drags given.
MCCamera3D CameraAfter(QSize window, float ex, float ey, float ez,
                       const std::vector<std::vector<QPoint>>& drags)
{
    MCCamera3D camera;
    camera.SetScale(ex, ey, ez);
    camera.InitMatrices(window.width(), window.height());
    for (const auto& path : drags) {
        camera.OnLButtonDown(path.front().x(), path.front().y());
        for (size_t i = 1; i < path.size(); ++i)
            camera.OnMouseMove(path[i].x(), path[i].y());
        camera.OnLButtonUp();
    }
    return camera;
}

// The client point of a normalised volume position seen through the camera.
QPoint Projected(const MCCamera3D& camera, QSize window, MCVector3 p)
{
    const MCMatrix4 m = MatrixMultiply(MatrixMultiply(camera.World(), camera.View()), camera.Projection());
    const std::array<float, 4> c = TransformPoint(p, m);
    return {int((c[0] / c[3] * 0.5f + 0.5f) * float(window.width())),
            int((0.5f - c[1] / c[3] * 0.5f) * float(window.height()))};
}

// Pointer input made by the X server itself (the XTEST extension), so that the server, not Qt, picks
// the window each event goes to, as it does for the user's mouse.
class ServerPointer {
public:
    ServerPointer()
    {
        if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
            m_c = x11->connection();
        const xcb_query_extension_reply_t* ext = m_c ? xcb_get_extension_data(m_c, &m_xtest) : nullptr;
        m_ok = ext && ext->present;
    }
    bool ok() const { return m_ok; }
    void Move(QPoint global) { Fake(XCB_MOTION_NOTIFY, 0, global); }
    void Press(int button) { Fake(XCB_BUTTON_PRESS, uint8_t(button), {}); }
    void Release(int button) { Fake(XCB_BUTTON_RELEASE, uint8_t(button), {}); }

private:
    // XTEST FakeInput: type, detail, time, root window, position.
    void Fake(uint8_t type, uint8_t detail, QPoint at)
    {
        struct {
            uint8_t major, minor;
            uint16_t length;
            uint8_t type, detail, pad0[2];
            uint32_t time, root;
            uint8_t pad1[8];
            int16_t x, y;
            uint8_t pad2[7], device;
        } request;
        static_assert(sizeof(request) == 36);
        std::memset(&request, 0, sizeof request);
        request.type = type;
        request.detail = detail;
        request.x = int16_t(at.x());
        request.y = int16_t(at.y());
        iovec parts[4];
        parts[2] = {&request, sizeof request};
        parts[3] = {nullptr, 0};
        const xcb_protocol_request_t info = {2, &m_xtest, 2 /* FakeInput */, 1};
        xcb_send_request(m_c, 0, parts + 2, &info);
        xcb_flush(m_c);
    }
    xcb_connection_t* m_c = nullptr;
    xcb_extension_t m_xtest = {"XTEST", 0};
    bool m_ok = false;
};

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
    // The points of a left drag by (dx, dy) from the centre of a window of the given size.
    static std::vector<QPoint> DragPath(QSize window, int dx, int dy)
    {
        const QPoint a(window.width() / 2, window.height() / 2), b = a + QPoint(dx, dy);
        std::vector<QPoint> path{a};
        for (int i = 1; i <= 4; ++i)
            path.push_back(a + (b - a) * i / 4);
        return path;
    }
    // A left drag on the 3D window by (dx, dy), as the mouse makes it.
    static void Rotate(kt::ViewHarness& h, int dx, int dy)
    {
        MCWnd3D* w = Window(h);
        ASSERT_NE(w, nullptr);
        const std::vector<QPoint> path = DragPath(w->size(), dx, dy);
        const QPoint a = path.front(), b = path.back();
        QTest::mousePress(w, Qt::LeftButton, {}, a);
        for (size_t i = 1; i < path.size(); ++i) {
            const QPoint p = path[i];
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
    // before had uploaded: nothing is uploaded or extracted again, also when the window before
    // showed another threshold than the one a fresh window starts with.
    QTest::keyClick(h->view->GetSlider3D(), Qt::Key_PageUp);
    ASSERT_FLOAT_EQ(Window(*h)->GetIsovalue(), 0.6f);
    ScreenPane(*h);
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

// Two studies of one size opened one after the other: the document's volume for the second usually
// comes back in the block of the first, though the allocator may place it anywhere. A 3D window over
// the first study that outlives it (here one made over the document's volume as the pane is, kept
// beyond the open) must not lend the second study's pane its texture or its surface: wherever the
// block lands, the pane shows the second study as a fresh open of it does.
TEST_F(Pane3D, SecondStudyOfTheSameSizeShowsItselfWhileAWindowOverTheFirstLives)
{
    const auto first = Phantom(48, 40, 32, 1.0, 1.0, TwoBlocks);
    const auto second = Phantom(48, 40, 32, 1.0, 1.0, [](int x, int y, int z) {
        return x >= 26 && x < 44 && y >= 20 && y < 36 && z >= 2 && z < 14 ? 900 : 0;
    });
    QImage freshSecond;
    {
        auto h = MakeHarness();
        ASSERT_TRUE(h->Open(second));
        ASSERT_NE(Window(*h), nullptr);
        freshSecond = ScreenPane(*h);
    }

    auto h = MakeHarness();
    ASSERT_TRUE(h->Open(first));
    ASSERT_NE(Window(*h), nullptr);
    const QImage firstShown = ScreenPane(*h);
    ASSERT_GT(Differ(firstShown, freshSecond), firstShown.width() * firstShown.height() / 100);
    const CKelvaneDoc& doc = *h->doc;
    const MCVolumeSamples firstVolume{doc.GetNormalizedVolume(),
                                      uint32_t(doc.GetImageWidth()),
                                      uint32_t(doc.GetImageHeight()),
                                      uint32_t(doc.GetFrameCount()),
                                      doc.GetExtentX(),
                                      doc.GetExtentY(),
                                      doc.GetExtentZ(),
                                      doc.GetVolumeIdentity()};
    MCWnd3D lingering;
    ASSERT_TRUE(lingering.Create(nullptr, QRect(0, 0, 64, 64), false, firstVolume));

    ASSERT_TRUE(h->Open(second));
    ASSERT_NE(Window(*h), nullptr);
    // Whether the block is the first study's again (the case an address would confuse) is recorded
    // with the test's result, not required.
    RecordProperty("second_volume_in_first_block", doc.GetNormalizedVolume() == firstVolume.data ? 1 : 0);
    EXPECT_NE(doc.GetVolumeIdentity(), firstVolume.identity);
    EXPECT_EQ(Differ(ScreenPane(*h), freshSecond), 0);
}

// A phantom of known millimetres with different spacing along each axis: a bar across, a block
// along the rows at one end, and a fainter slab below the threshold. Its front, side and top views
// are the projections of the samples at or above the isovalue's stored value, in the phantom's
// physical proportions.
TEST_F(Pane3D, SilhouettesAreTheThresholdedVolumeInItsProportions)
{
    // 64 columns of 0.4 mm, 48 rows of 0.6 mm, 36 slices 1.2 mm apart: 25.6 x 28.8 x 42 mm.
    const Stack3 v{64, 48, 36, [](int x, int y, int z) {
                       if (x >= 8 && x < 40 && y >= 10 && y < 20 && z >= 4 && z < 30)
                           return 1000;
                       if (x >= 40 && x < 56 && y >= 10 && y < 40 && z >= 18 && z < 30)
                           return 1000;
                       if (x >= 4 && x < 60 && y >= 30 && y < 46 && z >= 2 && z < 14)
                           return 400;
                       return 0;
                   }};
    const float x = 64 * 0.4f, y = 48 * 0.6f, z = 35 * 1.2f, m = std::max({x, y, z});
    auto h = MakeHarness(kt::kNarrowClient);
    ASSERT_TRUE(h->Open(Phantom(v.w, v.h, v.d, 0.6, 1.2, v.value, 0.4)));
    ASSERT_NE(Window(*h), nullptr);
    const QSize size = Window(*h)->size();
    // The isovalue the pane starts with, in stored units (the samples run from 0 to 1000).
    const int threshold = int(std::lround(Window(*h)->GetIsovalue() * 1000));

    struct View {
        const char* name;
        int dx, dy;  // the drag that turns the default front view into it
    };
    std::vector<std::vector<QPoint>> drags;
    for (const View& view : {View{"front", 0, 0}, View{"side", 157, 0}, View{"top", 0, 157}}) {
        if (view.dx || view.dy) {
            Rotate(*h, view.dx, view.dy);
            drags.push_back(DragPath(size, view.dx, view.dy));
        }
        const MCCamera3D camera = CameraAfter(size, x / m, y / m, z / m, drags);
        const std::vector<bool> expected =
            ThresholdProjection(v, threshold, camera, size.width(), size.height());
        const double overlap = Overlap(LitMask(ScreenPane(*h)), expected);
        EXPECT_GE(overlap, 0.9) << view.name;
        // A drag back to the front view is not part of the next one.
        Rotate(*h, -view.dx, -view.dy);
        if (!drags.empty())
            drags.push_back(DragPath(size, -view.dx, -view.dy));
    }
}

// A dental phantom: head, jaw arch of bone with teeth along it, vertebra behind. At a bone threshold
// the view from above shows the arch: its front and both of its ends, and not the mouth inside it.
// (In front of the arch the perspective shows its upper edge, so no probe is put there.)
TEST_F(Pane3D, BoneThresholdShowsTheDentalArch)
{
    constexpr int kSide = 96, kSlices = 40;
    constexpr double kPixel = 1.6, kSlice = 3.0;  // 153.6 mm across, 117 mm high
    auto mm = [](int i) { return (i - (kSide - 1) / 2.0) * kPixel; };
    auto archDistance = [](double px, double py) {
        // The arch: y = -45 + k x^2 for |x| <= 46 (front at y = -45, ends at y = 12).
        double best = 1e9;
        for (int i = 0; i <= 240; ++i) {
            const double cx = -46.0 + 92.0 * i / 240.0, cy = -45.0 + 57.0 / (46.0 * 46.0) * cx * cx;
            best = std::min(best, std::hypot(px - cx, py - cy));
        }
        return best;
    };
    std::vector<double> arch(size_t(kSide) * kSide);
    for (int yy = 0; yy < kSide; ++yy)
        for (int xx = 0; xx < kSide; ++xx)
            arch[size_t(yy) * kSide + xx] = archDistance(mm(xx), mm(yy));
    const Stack3 v{kSide, kSide, kSlices, [&](int xx, int yy, int z) {
                       const double px = mm(xx), py = mm(yy), fz = (z + 0.5) / kSlices;
                       const double d = arch[size_t(yy) * kSide + xx];
                       if (std::fabs(fz - 0.5) < 0.2 && d <= 4.5)
                           return std::fabs(fz - 0.5) < 0.06 ? 3600 : 2500;  // enamel, dentin
                       if (fz > 0.05 && fz < 0.95 && d <= 7.5 - 4.0 * std::fabs(fz - 0.5))
                           return 2200;  // cortical bone
                       if (fz < 0.7 && std::hypot(px, py - 52.0) <= 13.0)
                           return 2200;
                       if ((px / 72) * (px / 72) + ((py - 6) / 78) * ((py - 6) / 78) <= 1.0)
                           return 1040;  // soft tissue
                       return 0;
                   }};
    auto h = MakeHarness(kt::kNarrowClient);
    ASSERT_TRUE(h->Open(Phantom(v.w, v.h, v.d, kPixel, kSlice, v.value)));
    ASSERT_NE(Window(*h), nullptr);
    const QSize size = Window(*h)->size();
    // A bone threshold: above soft tissue, below cortical bone and teeth.
    h->view->GetSlider3D()->setValue(45);
    const int threshold = int(std::lround(Window(*h)->GetIsovalue() * 3600));
    ASSERT_GT(threshold, 1040);
    ASSERT_LT(threshold, 2200);

    // From above: the arch's front towards the bottom of the pane, its ends towards the top.
    Rotate(*h, 0, 157);
    const float e = float((kSlices - 1) * kSlice / (kSide * kPixel));
    const MCCamera3D camera = CameraAfter(size, 1.0f, 1.0f, e, {DragPath(size, 0, 157)});
    const std::vector<bool> lit = LitMask(ScreenPane(*h));
    EXPECT_GE(Overlap(lit, ThresholdProjection(v, threshold, camera, size.width(), size.height())), 0.9);
    auto at = [&](double px, double py) {
        const QPoint p = Projected(camera, size,
                                   {float((px / kPixel + (kSide - 1) / 2.0) / (kSide - 1)),
                                    float((py / kPixel + (kSide - 1) / 2.0) / (kSide - 1)), 0.5f});
        return p.x() >= 0 && p.y() >= 0 && p.x() < size.width() && p.y() < size.height() &&
               lit[size_t(p.y()) * size.width() + p.x()];
    };
    EXPECT_TRUE(at(0, -45)) << "front of the arch";
    EXPECT_TRUE(at(-40, -2)) << "right end";
    EXPECT_TRUE(at(40, -2)) << "left end";
    EXPECT_FALSE(at(0, -15)) << "inside the arch";
}

// With the pane up the main window is still flushed as plain raster (a window composed through
// OpenGL costs a software rasteriser more than a step of a drag), and the pointer the X server hands
// out over the pane reaches it: a left drag turns the volume, the wheel steps the frames of the view.
TEST_F(Pane3D, MainWindowStaysRasterAndTheServersPointerReachesThePane)
{
    auto h = MakeHarness();
    ASSERT_TRUE(h->Open(Phantom(48, 40, 32, 1.0, 1.0, TwoBlocks)));
    MCWnd3D* w = Window(*h);
    ASSERT_NE(w, nullptr);
    const QImage before = ScreenPane(*h);
    ASSERT_NE(h->frame->windowHandle(), nullptr);
    EXPECT_EQ(h->frame->windowHandle()->surfaceType(), QSurface::RasterSurface);

    ServerPointer pointer;
    ASSERT_TRUE(pointer.ok()) << "no XTEST on this X server";
    const std::vector<QPoint> path = DragPath(w->size(), 40, 25);
    pointer.Move(w->mapToGlobal(path.front()));
    pump(50);
    pointer.Press(1);
    for (size_t i = 1; i < path.size(); ++i) {
        pump(20);
        pointer.Move(w->mapToGlobal(path[i]));
    }
    pump(20);
    pointer.Release(1);
    pump(100);
    const MCCamera3D expected = CameraAfter(w->size(), h->doc->GetExtentX(), h->doc->GetExtentY(),
                                            h->doc->GetExtentZ(), {{path.front(), path.back()}});
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(w->camera().World().m[r][c], expected.World().m[r][c], 1e-5f) << r << "," << c;
    EXPECT_GT(Differ(ScreenPane(*h), before), before.width() * before.height() / 100);

    const int frame = h->doc->GetCurrentFrame();
    pointer.Press(5);
    pointer.Release(5);
    pump(100);
    EXPECT_EQ(h->doc->GetCurrentFrame(), frame + 1);
}

}  // namespace
