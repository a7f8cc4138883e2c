#include "volume/render3d/wnd3d.h"

#include "framework/hooks.h"
#include "framework/message_box.h"
#include "framework/support/qt_app.h"
#include "imaging/bitmap.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QOpenGLContext>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <gtest/gtest.h>
#include <vector>

namespace {

QApplication& glApp()
{
    static const bool configured = (MCWnd3D::ConfigureApplication(), true);
    (void)configured;
    return fwtest::app();
}

struct Volume {
    uint32_t w, h, d;
    std::vector<float> v;
    uint64_t identity = MCNewVolumeIdentity();
    Volume(uint32_t w, uint32_t h, uint32_t d)
        : w(w), h(h), d(d), v(static_cast<std::size_t>(w) * h * d, 0.0f)
    {}
    float& at(uint32_t x, uint32_t y, uint32_t z) { return v[(static_cast<std::size_t>(z) * h + y) * w + x]; }
    MCVolumeSamples samples() const { return {v.data(), w, h, d, 1.0f, 1.0f, 1.0f, identity}; }
    // Fills the box [x0, x1) x [y0, y1) x [z0, z1) given in fractions of each axis.
    void box(float x0, float x1, float y0, float y1, float z0, float z1, float value)
    {
        for (uint32_t z = 0; z < d; ++z)
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) {
                    const float fx = (x + 0.5f) / w, fy = (y + 0.5f) / h, fz = (z + 0.5f) / d;
                    if (fx >= x0 && fx < x1 && fy >= y0 && fy < y1 && fz >= z0 && fz < z1)
                        at(x, y, z) = value;
                }
    }
};

// Pixels of a saved BMP read back with the program's bitmap loader, rows from the top.
struct Picture {
    int w = 0, h = 0;
    std::vector<unsigned char> bgr;
    bool load(const QString& path)
    {
        MCBitmap bmp(path);
        if (!bmp.GetDib() || bmp.GetBitCount() != 24)
            return false;
        w = static_cast<int>(bmp.GetWidth());
        h = static_cast<int>(bmp.GetHeight());
        const std::size_t stride = (static_cast<std::size_t>(w) * 3 + 3) & ~std::size_t(3);
        bgr.resize(static_cast<std::size_t>(w) * h * 3);
        for (int y = 0; y < h; ++y) {
            const int row = bmp.IsTopDown() ? y : h - 1 - y;
            std::memcpy(&bgr[static_cast<std::size_t>(y) * w * 3], bmp.GetBits() + row * stride,
                        static_cast<std::size_t>(w) * 3);
        }
        return true;
    }
    int gray(int x, int y) const { return bgr[(static_cast<std::size_t>(y) * w + x) * 3 + 1]; }
    int sum(int x, int y) const
    {
        const unsigned char* p = &bgr[(static_cast<std::size_t>(y) * w + x) * 3];
        return p[0] + p[1] + p[2];
    }
};

class Wnd3D : public ::testing::Test {
protected:
    void SetUp() override
    {
        glApp();
        fw::resetHooks();
        fw::hooks().captionedMessageBox = [this](const QString& c, const QString& t, fw::Icon, int) {
            boxes.push_back({c, t});
            return int(fw::IdOk);
        };
        ASSERT_TRUE(dir.isValid());
        parentOwner = std::make_unique<QWidget>();
        parentOwner->resize(300, 300);
    }
    void TearDown() override { fw::resetHooks(); }
    // A core context must exist here: without one the test fails, it never skips.
    void requireCreate(MCWnd3D& wnd, const MCVolumeSamples& vol, bool visible = false)
    {
        const bool ok = wnd.Create(parentOwner.get(), QRect(10, 10, 128, 128), visible, vol);
        std::printf("GL_RENDERER: %s\n", qPrintable(wnd.glRenderer()));
        ASSERT_TRUE(ok) << "no OpenGL 3.3 core context (QT_QPA_PLATFORM="
                        << qgetenv("QT_QPA_PLATFORM").constData() << ")";
    }
    Picture save(MCWnd3D& wnd)
    {
        Picture p;
        const QString path = dir.filePath(QStringLiteral("shot.bmp"));
        EXPECT_TRUE(wnd.SaveImage(path));
        EXPECT_TRUE(p.load(path));
        return p;
    }
    QTemporaryDir dir;
    std::unique_ptr<QWidget> parentOwner;
    std::vector<std::pair<QString, QString>> boxes;
};

TEST_F(Wnd3D, MipOfACentredBlockShowsTheSquareOfItsValue)
{
    Volume vol(32, 32, 32);
    vol.box(0.25f, 0.75f, 0.25f, 0.75f, 0.25f, 0.75f, 0.8f);
    MCWnd3D wnd;
    requireCreate(wnd, vol.samples());
    EXPECT_FALSE(wnd.glRenderer().isEmpty());
    EXPECT_EQ(wnd.GetTechnique(), MCWnd3D::Technique::RenderISO);
    // A picture of the iso-surface first: the MIP after it still finds its ray targets.
    EXPECT_GT(save(wnd).sum(64, 64), 0);
    wnd.SetTechnique(MCWnd3D::Technique::RenderMIP);

    Picture p = save(wnd);
    ASSERT_EQ(p.w, 128);
    ASSERT_EQ(p.h, 128);
    // Blended over black with the maximum as alpha: 0.8 x 0.8 of full scale.
    EXPECT_NEAR(p.gray(64, 64), 0.8 * 0.8 * 255, 3);
    for (auto [x, y] : {std::pair{0, 0}, {127, 0}, {0, 127}, {127, 127}})
        EXPECT_EQ(p.sum(x, y), 0) << x << "," << y;

    // A limit above every sample: nothing passes.
    wnd.SetThreshold(0.9f);
    EXPECT_EQ(save(wnd).gray(64, 64), 0);
    // In MIP the threshold is the limit; the iso-surface is left alone.
    const int builds = wnd.isoBuildCount();
    wnd.SetThreshold(0.3f);
    EXPECT_FLOAT_EQ(wnd.GetMipLimit(), 0.3f);
    EXPECT_FLOAT_EQ(wnd.GetIsovalue(), 0.5f);
    EXPECT_EQ(wnd.isoBuildCount(), builds);
    EXPECT_NEAR(save(wnd).gray(64, 64), 0.8 * 0.8 * 255, 3);
}

TEST_F(Wnd3D, RayEntersNearerTheEyeThanItLeaves)
{
    Volume vol(16, 16, 16);
    MCWnd3D wnd;
    requireCreate(wnd, vol.samples());
    wnd.SetTechnique(MCWnd3D::Technique::RenderMIP);
    float entry[4] = {}, exit[4] = {};
    ASSERT_TRUE(wnd.ReadRayEnds(64, 64, entry, exit));
    EXPECT_EQ(entry[3], 1.0f);
    EXPECT_EQ(exit[3], 1.0f);
    // Depth in view space: the front face is met first.
    const MCMatrix4 wv = MatrixMultiply(wnd.camera().World(), wnd.camera().View());
    const float zIn = TransformPoint({entry[0], entry[1], entry[2]}, wv)[2];
    const float zOut = TransformPoint({exit[0], exit[1], exit[2]}, wv)[2];
    EXPECT_LT(zIn, zOut);
    // Looking along the rows at the centre: the ray crosses y from 0 to 1 at x, z about 0.5.
    EXPECT_NEAR(entry[1], 0.0f, 0.02f);
    EXPECT_NEAR(exit[1], 1.0f, 0.02f);
    EXPECT_NEAR(entry[0], 0.5f, 0.02f);
    EXPECT_NEAR(entry[2], 0.5f, 0.02f);
}

TEST_F(Wnd3D, CornerBlockLandsTopLeftInTheSavedPicture)
{
    // Low columns and low frames: columns run to the right, frames downwards, rows into the screen.
    Volume vol(32, 32, 32);
    vol.box(0.0f, 0.25f, 0.0f, 1.0f, 0.0f, 0.25f, 1.0f);
    MCWnd3D wnd;
    requireCreate(wnd, vol.samples());
    wnd.SetTechnique(MCWnd3D::Technique::RenderMIP);
    const Picture p = save(wnd);
    auto quadrant = [&](int qx, int qy) {
        long s = 0;
        for (int y = qy * 64; y < qy * 64 + 64; ++y)
            for (int x = qx * 64; x < qx * 64 + 64; ++x)
                s += p.gray(x, y);
        return s;
    };
    EXPECT_GT(quadrant(0, 0), 0);
    EXPECT_EQ(quadrant(1, 0), 0);
    EXPECT_EQ(quadrant(0, 1), 0);
    EXPECT_EQ(quadrant(1, 1), 0);
}

TEST_F(Wnd3D, IsoSurfaceOfABallIsLit)
{
    Volume vol(48, 48, 48);
    for (uint32_t z = 0; z < 48; ++z)
        for (uint32_t y = 0; y < 48; ++y)
            for (uint32_t x = 0; x < 48; ++x) {
                const float dx = x - 23.5f, dy = y - 23.5f, dz = z - 23.5f;
                vol.at(x, y, z) = std::sqrt(dx * dx + dy * dy + dz * dz) < 14 ? 1.0f : 0.0f;
            }
    MCWnd3D wnd;
    requireCreate(wnd, vol.samples());
    ASSERT_EQ(wnd.GetTechnique(), MCWnd3D::Technique::RenderISO);
    const int before = wnd.isoBuildCount();
    wnd.SetThreshold(0.5f);
    EXPECT_EQ(wnd.isoBuildCount(), before + 1);
    EXPECT_GT(wnd.isoVertexCount(), 0u);
    const Picture p = save(wnd);
    EXPECT_GT(p.sum(64, 64), 60);
    EXPECT_EQ(p.sum(2, 2), 0);
    EXPECT_EQ(wnd.isoBuildCount(), before + 1);  // drawing does not build again
}

TEST_F(Wnd3D, NoVolumeDrawsBlackAndExtractsNothing)
{
    MCWnd3D wnd;
    requireCreate(wnd, MCVolumeSamples{nullptr, 0, 0, 0});
    wnd.SetThreshold(0.5f);
    EXPECT_EQ(wnd.isoVertexCount(), 0u);
    EXPECT_EQ(save(wnd).sum(64, 64), 0);
    wnd.SetTechnique(MCWnd3D::Technique::RenderMIP);
    EXPECT_EQ(save(wnd).sum(64, 64), 0);
}

TEST_F(Wnd3D, TicksRenderOnlyAfterAChange)
{
    Volume vol(16, 16, 16);
    vol.box(0.25f, 0.75f, 0.25f, 0.75f, 0.25f, 0.75f, 0.8f);
    parentOwner->show();
    MCWnd3D wnd;
    requireCreate(wnd, vol.samples(), true);
    wnd.SetTechnique(MCWnd3D::Technique::RenderMIP);
    auto pump = [](int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    QElapsedTimer t;
    t.start();
    while ((wnd.renderCount() == 0 || wnd.needsRender()) && t.elapsed() < 5000)
        pump(10);
    ASSERT_GT(wnd.renderCount(), 0);
    const int settled = wnd.renderCount();
    pump(100);  // a hundred ticks of the 1 ms timer, nothing changed
    EXPECT_EQ(wnd.renderCount(), settled);
    wnd.SetThreshold(0.1f);
    t.restart();
    while (wnd.renderCount() == settled && t.elapsed() < 5000)
        pump(10);
    EXPECT_EQ(wnd.renderCount(), settled + 1);
    parentOwner->hide();
}

TEST_F(Wnd3D, VolumeTextureKeepsSixteenBitStepsApartAndFloatsBeyondOne)
{
    struct Case {
        const char* what;
        float left, right;  // the two blocks' samples
        float limit;        // between them
        bool sixteenBit;
    };
    const Case cases[] = {
        // Neighbouring steps of 16-bit data: one step of 1/65535 apart, the limit between them.
        {"16-bit steps", 32767.0f / 65535.0f, 32768.0f / 65535.0f, 32767.5f / 65535.0f, true},
        // A sample above 1 cannot be held in 16-bit steps: the texture keeps the floats.
        {"beyond one", 1.1f, 1.5f, 1.3f, false},
    };
    for (const Case& c : cases) {
        Volume vol(32, 32, 32);
        vol.box(0.1f, 0.45f, 0.25f, 0.75f, 0.25f, 0.75f, c.left);
        vol.box(0.55f, 0.9f, 0.25f, 0.75f, 0.25f, 0.75f, c.right);
        MCWnd3D wnd;
        requireCreate(wnd, vol.samples());
        EXPECT_EQ(wnd.volumeIs16Bit(), c.sixteenBit) << c.what;
        wnd.SetTechnique(MCWnd3D::Technique::RenderMIP);
        wnd.SetThreshold(c.limit);
        const Picture p = save(wnd);
        // Columns run to the right: the left block stays under the limit, the right one passes.
        EXPECT_EQ(p.gray(40, 64), 0) << c.what;
        EXPECT_GT(p.gray(88, 64), 0) << c.what;
    }
}

TEST_F(Wnd3D, SavedPictureFollowsTheCameraTheScreenDrewWith)
{
    Volume vol(24, 24, 24);
    vol.box(0.1f, 0.5f, 0.1f, 0.9f, 0.2f, 0.6f, 1.0f);
    parentOwner->show();
    MCWnd3D wnd;
    requireCreate(wnd, vol.samples(), true);
    auto drawn = [&wnd](int renders) {
        QElapsedTimer t;
        t.start();
        while ((wnd.renderCount() <= renders || wnd.needsRender()) && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return wnd.renderCount();
    };
    auto drag = [](MCWnd3D& w, QPoint a, QPoint b) {
        QTest::mousePress(&w, Qt::LeftButton, {}, a);
        QMouseEvent move(QEvent::MouseMove, QPointF(b), QPointF(w.mapToGlobal(b)), Qt::NoButton,
                         Qt::LeftButton, {});
        QCoreApplication::sendEvent(&w, &move);
        QTest::mouseRelease(&w, Qt::LeftButton, {}, b);
    };
    int renders = drawn(0);
    const Picture before = save(wnd);
    drag(wnd, {64, 64}, {104, 84});
    renders = drawn(renders);
    const Picture after = save(wnd);

    // The same drag on a window that never drew on the screen: the picture the camera gives.
    MCWnd3D other;
    requireCreate(other, vol.samples());
    drag(other, {64, 64}, {104, 84});
    const Picture expected = save(other);
    EXPECT_NE(after.bgr, before.bgr);
    EXPECT_EQ(after.bgr, expected.bgr);
    parentOwner->hide();
}

TEST_F(Wnd3D, WindowsOverOneVolumeShareItsUploadWhileOneLives)
{
    Volume vol(16, 16, 16);
    vol.box(0.25f, 0.75f, 0.25f, 0.75f, 0.25f, 0.75f, 0.8f);
    const int uploads = MCWnd3D::volumeUploads();
    {
        MCWnd3D a;
        requireCreate(a, vol.samples());
        auto b = std::make_unique<MCWnd3D>();
        requireCreate(*b, vol.samples());
        EXPECT_EQ(MCWnd3D::volumeUploads(), uploads + 1);
        // The second window's iso-surface at the same isovalue is the first one's.
        a.SetThreshold(0.5f);
        b->SetThreshold(0.5f);
        EXPECT_EQ(a.isoBuildCount(), 1);
        EXPECT_EQ(b->isoBuildCount(), 0);
        EXPECT_EQ(b->isoVertexCount(), a.isoVertexCount());
        b.reset();
        a.SetTechnique(MCWnd3D::Technique::RenderMIP);
        EXPECT_NEAR(save(a).gray(64, 64), 0.8 * 0.8 * 255, 3);
    }
    // Once no window shows the samples they may change: the next window uploads what they hold now.
    vol.box(0.25f, 0.75f, 0.25f, 0.75f, 0.25f, 0.75f, 0.4f);
    MCWnd3D c;
    requireCreate(c, vol.samples());
    EXPECT_EQ(MCWnd3D::volumeUploads(), uploads + 2);
    c.SetTechnique(MCWnd3D::Technique::RenderMIP);
    EXPECT_NEAR(save(c).gray(64, 64), 0.4 * 0.4 * 255, 3);
}

// A rebuilt volume of the same size comes back in the block of the one before. A window over the
// first study that outlives it must not hand the second its texture or its surface: the second
// study's window draws what a window over the second alone draws, and samples nobody named are never
// taken for another window's.
TEST_F(Wnd3D, NextVolumeInTheSameBlockIsDrawnAsItself)
{
    struct Shots {
        Picture iso, mip;
    };
    auto shoot = [this](MCWnd3D& w) {
        Shots s;
        s.iso = save(w);
        w.SetTechnique(MCWnd3D::Technique::RenderMIP);
        s.mip = save(w);
        w.SetTechnique(MCWnd3D::Technique::RenderISO);
        return s;
    };
    Volume vol(32, 32, 32);
    vol.box(0.1f, 0.45f, 0.25f, 0.75f, 0.25f, 0.75f, 0.8f);
    auto first = std::make_unique<MCWnd3D>();
    requireCreate(*first, vol.samples());
    const Shots before = shoot(*first);

    // The second study over the first one's samples, while the first one's window lives on.
    std::fill(vol.v.begin(), vol.v.end(), 0.0f);
    vol.box(0.55f, 0.9f, 0.1f, 0.6f, 0.3f, 0.9f, 0.6f);
    vol.identity = MCNewVolumeIdentity();
    const int uploads = MCWnd3D::volumeUploads();
    auto second = std::make_unique<MCWnd3D>();
    requireCreate(*second, vol.samples());
    EXPECT_EQ(MCWnd3D::volumeUploads(), uploads + 1);
    const Shots shown = shoot(*second);
    EXPECT_EQ(second->isoBuildCount(), 1);
    first.reset();
    second.reset();

    MCWnd3D fresh;
    requireCreate(fresh, vol.samples());
    const Shots expected = shoot(fresh);
    EXPECT_NE(expected.iso.bgr, before.iso.bgr);
    EXPECT_NE(expected.mip.bgr, before.mip.bgr);
    EXPECT_EQ(shown.iso.bgr, expected.iso.bgr);
    EXPECT_EQ(shown.mip.bgr, expected.mip.bgr);

    // The same samples without an identity: each window uploads its own.
    MCVolumeSamples unnamed = vol.samples();
    unnamed.identity = 0;
    MCWnd3D a, b;
    requireCreate(a, unnamed);
    requireCreate(b, unnamed);
    EXPECT_EQ(MCWnd3D::volumeUploads(), uploads + 4);
}

TEST_F(Wnd3D, ShaderThatDoesNotCompileShowsTheLogAndFails)
{
    Volume vol(8, 8, 8);
    MCWnd3D wnd;
    wnd.SetShaderSource(QStringLiteral("iso.frag"), "#version 330 core\nvoid main() { this is not glsl; }\n");
    EXPECT_FALSE(wnd.Create(parentOwner.get(), QRect(0, 0, 64, 64), false, vol.samples()));
    EXPECT_FALSE(wnd.IsCreated());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, QStringLiteral("Compilation error"));
    EXPECT_FALSE(boxes[0].second.isEmpty());
    EXPECT_FALSE(wnd.SaveImage(dir.filePath(QStringLiteral("none.bmp"))));
}

}  // namespace
