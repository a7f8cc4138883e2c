// The main view's lifetime, series loading, 3D pane and the harness the view tests share.

#include "views/kelvane_view.h"

#include "framework/commands.h"
#include "framework/hooks.h"
#include "framework/input.h"
#include "imaging/bitmap.h"
#include "views/support/view_harness.h"
#include "volume/annotation_list.h"
#include "volume/curve_geometry.h"
#include "volume/overlay_drawing.h"
#include "volume/series_frame.h"
#include "dicom/dicom_file.h"
#include "tests/common/codec_writers.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QRegion>
#include <QScreen>
#include <QSlider>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace {

TEST(ViewHarness, OffscreenDpiIs96)
{
    kt::ViewHarness h;
    ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
    EXPECT_EQ(QGuiApplication::primaryScreen()->logicalDotsPerInchY(), 96.0);
    EXPECT_EQ(h.view->logicalDpiY(), 96);
    EXPECT_EQ(h.view->size(), kt::kWideClient);
}

TEST(ViewHarness, OpensASeriesIntoSixPanes)
{
    kt::ViewHarness h;
    ASSERT_TRUE(h.OpenStack(3));
    EXPECT_EQ(h.view->GetViewMode(), ViewModeMain);
    EXPECT_EQ(h.view->GetPaneCount(), kMainPaneCount);
    EXPECT_TRUE(h.messages.empty());
    EXPECT_EQ(h.wnd3d.created, 1);
    const QPoint p = h.ClientPoint(PaneAxial, {10, 20});
    QPoint back = p;
    EXPECT_TRUE(h.view->HitTestImagePoint(back));
    EXPECT_EQ(back, QPoint(10, 20));
    const int before = h.Paints();
    h.Repaint();
    EXPECT_GT(h.Paints(), before);
}

// What an open on demand costs, counted in decodes rather than time: each file's first frame is
// decoded once at load for its records' size and window and released, as the series model has it;
// beyond that every frame is decoded once (for the reslices) by the time the first picture is
// painted, in a series of one-frame files as in one file of many frames.
TEST(ViewLifetime, OnDemandOpenDecodesEachFrameOnceBeforeTheFirstPicture)
{
    std::vector<uint16_t> pixels(64 * 48);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint16_t(i % 2000);
    const std::vector<uint8_t> jpeg = kcommon::EncodeJpegLossless16(pixels.data(), 64, 48);
    ASSERT_FALSE(jpeg.empty());
    // The decodes of every frame record when the view first paints the series.
    class FirstPaint : public QObject {
    public:
        explicit FirstPaint(const CKelvaneDoc& doc) : m_doc(doc) {}
        std::vector<uint32_t> decodings;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint && decodings.empty() && m_doc.GetFrameCount() > 0)
                for (const auto& f : m_doc.m_Series.m_Frames)
                    decodings.push_back(f->m_pFile->GetFrameDecodings(f->m_nFrameIndex));
            return false;
        }

    private:
        const CKelvaneDoc& m_doc;
    };
    for (const int framesPerFile : {1, 12}) {
        SCOPED_TRACE(framesPerFile == 1 ? "12 files" : "one file of 12 frames");
        std::vector<kt::DocSlice> slices = kt::ViewHarness::Stack(12 / framesPerFile);
        for (kt::DocSlice& s : slices) {
            s.frames = framesPerFile;
            s.transferSyntax = "1.2.840.10008.1.2.4.70";
            s.fragment = jpeg;
        }
        kt::ViewHarness h;
        h.doc->m_Series.SetAvailableMemoryProvider([] { return 0.0; });
        FirstPaint first(*h.doc);
        h.view->installEventFilter(&first);
        ASSERT_TRUE(h.Open(slices));
        ASSERT_EQ(h.doc->m_Series.m_bOnDemand, 1);
        EXPECT_TRUE(h.messages.empty());
        ASSERT_EQ(first.decodings.size(), 12u);
        for (size_t r = 0; r < 12; ++r) {
            SCOPED_TRACE(r);
            const bool sample = h.doc->m_Series.m_Frames[r]->m_nFrameIndex == 0;
            EXPECT_GE(first.decodings[r], 1u);
            EXPECT_LE(first.decodings[r], sample ? 2u : 1u);
        }
    }
}

// A JPEG 2000 frame whose codestream is refused for what it holds (its header asks for a picture no
// frame can be, or for code blocks OpenJPEG cannot set up) is told damaged at the open and decoded
// no more: the paints of its black pane and the Print command's update rule ask for it again and
// again. A sound codestream is patched: its SIZ for tile coordinates past 31 bits, or a width of
// 2^31 - 1 (which OpenJPEG took gigabytes and a minute to refuse); its SIZ and COD for one
// resolution of 4 x 4 code blocks on a 32768 x 32768 tile, a code-block count past 32 bits.
TEST(ViewLifetime, FrameThatFailsForWhatItHoldsIsCalledDamagedAndNotDecodedAgain)
{
    std::vector<int> ramp(64 * 48);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = int(i % 1000);
    const std::vector<uint8_t> sound = kcommon::EncodeJ2k(64, 48, 16, false, {{1, 1, ramp}});
    const std::vector<uint8_t> blocks =
        kcommon::WithSmallestJ2kCodeBlocks(kcommon::EncodeJ2k(64, 48, 16, false, {{1, 1, ramp}}, 1));
    ASSERT_FALSE(sound.empty() || blocks.empty());
    const auto patched = kcommon::WithJ2kSizes;
    const std::pair<const char*, std::vector<uint8_t>> streams[] = {
        {"tile coordinates", patched(sound, 0xFFFFFF00u, 48, 0xFFFFFFFFu, 48)},
        {"2^31 - 1 wide", patched(sound, 0x7FFFFFFF, 48, 0x7FFFFFFF, 48)},
        {"code-block count", patched(blocks, 32768, 32768, 32768, 32768)},
    };
    const QString told =
        QStringLiteral("1 of the 3 images of the series cannot be displayed and is shown black: "
                       "its image data could not be decoded (damaged or incomplete).    ");
    for (const auto& [name, damaged] : streams) {
        for (const bool onDemand : {true, false}) {
            SCOPED_TRACE(std::string(name) + (onDemand ? ", on demand" : ", at load"));
            std::vector<kt::DocSlice> slices = kt::ViewHarness::Stack(3);
            for (kt::DocSlice& s : slices) {
                s.transferSyntax = "1.2.840.10008.1.2.4.90";
                s.fragment = sound;
            }
            slices[1].fragment = damaged;
            kt::ViewHarness h;
            h.doc->m_Series.SetAvailableMemoryProvider([onDemand] { return onDemand ? 0.0 : 1e9; });
            ASSERT_TRUE(h.Open(slices));
            ASSERT_EQ(h.doc->m_Series.m_bOnDemand, onDemand ? 1 : 0);
            EXPECT_EQ(h.messages, std::vector<QString>{told})
                << QStringList(h.messages.begin(), h.messages.end()).join(u'\n').toStdString();
            // The middle slice is shown in the middle, whichever way the stack is ordered.
            const int64_t shownAt = 1;
            const CDicomFile& file = *h.doc->m_Series.GetDisplayFrame(shownAt)->m_pFile;
            double location = 0;
            ASSERT_TRUE(MCDicomSeries::ReadSliceLocation(&file, location));
            ASSERT_EQ(location, 1.0);
            FrameFailure why = FrameFailure::None;
            EXPECT_EQ(file.GetFrameOutcome(0, &why), CDicomFile::FrameOutcome::Fails);
            EXPECT_EQ(why, FrameFailure::Damaged);
            EXPECT_EQ(file.GetFrameDecodings(0), 1u);

            h.doc->SetActiveFrame(int(shownAt));
            h.Flush();
            fw::CommandRouter::get().setRoute([&h] { return std::vector<fw::CmdTarget*>{h.view}; });
            for (int k = 0; k < 5; ++k) {
                h.Repaint();
                EXPECT_FALSE(fw::CommandRouter::get().query(kCmdFilePrint).enabled);
            }
            fw::CommandRouter::get().clear();
            EXPECT_EQ(file.GetFrameDecodings(0), 1u);
        }
    }
}

// Counts what reaches the view, and where the pointer was then.
class InputRecorder : public QObject {
public:
    std::vector<std::pair<QEvent::Type, QPoint>> events;
    std::vector<QPoint> cursor;
    bool eventFilter(QObject*, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
            events.emplace_back(e->type(), static_cast<QMouseEvent*>(e)->position().toPoint());
            cursor.push_back(fw::cursorPos());
            break;
        case QEvent::Wheel:
            events.emplace_back(e->type(), QPoint(0, static_cast<QWheelEvent*>(e)->angleDelta().y()));
            cursor.push_back(fw::cursorPos());
            break;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            events.emplace_back(e->type(), QPoint(static_cast<QKeyEvent*>(e)->key(), 0));
            cursor.push_back(fw::cursorPos());
            break;
        default: break;
        }
        return false;
    }
};

TEST(ViewHarness, DriverReachesTheViewAndMovesTheCursor)
{
    kt::ViewHarness h;
    ASSERT_TRUE(h.OpenStack(2));
    InputRecorder recorder;
    h.view->installEventFilter(&recorder);
    const QPoint a = h.ClientPoint(PaneAxial, {4, 4}), b = h.ClientPoint(PaneAxial, {20, 12});
    h.Drag(a, b, 2);
    h.Wheel(b, -120);
    h.Key(Qt::Key_Escape);
    h.KeyUp(Qt::Key_Escape);
    h.view->removeEventFilter(&recorder);
    using T = QEvent::Type;
    const std::vector<std::pair<T, QPoint>> expected = {{T::MouseButtonPress, a},
                                                        {T::MouseMove, (a + b) / 2},
                                                        {T::MouseMove, b},
                                                        {T::MouseButtonRelease, b},
                                                        {T::Wheel, QPoint(0, -120)},
                                                        {T::KeyPress, QPoint(Qt::Key_Escape, 0)},
                                                        {T::KeyRelease, QPoint(Qt::Key_Escape, 0)}};
    EXPECT_EQ(recorder.events, expected);
    ASSERT_EQ(recorder.cursor.size(), expected.size());
    EXPECT_EQ(h.view->mapFromGlobal(recorder.cursor[0]), a);
    EXPECT_EQ(h.view->mapFromGlobal(recorder.cursor[2]), b);
    EXPECT_EQ(h.view->CursorClientPoint(), b);

    // Popup menus and boxes are answered through the hooks.
    h.popupAnswer = [](int menu) { return menu + 1; };
    EXPECT_EQ(fw::hooks().popup(130, QPoint(1, 2)), 131);
    ASSERT_EQ(h.popups.size(), 1u);
    EXPECT_EQ(h.popups[0].menuId, 130);
    EXPECT_EQ(fw::messageBox(QStringLiteral("x"), fw::Icon::Information), int(fw::IdOk));
    EXPECT_EQ(h.messages.back(), QStringLiteral("x"));
}

TEST(ViewLifetime, ResizeWithoutASeriesMakesNoPane)
{
    kt::ViewHarness h;
    h.view->resize(1200, 1000);
    h.Flush();
    EXPECT_EQ(h.wnd3d.made, 0);
    EXPECT_FALSE(h.view->HasPane3D());
    EXPECT_EQ(h.view->GetLayout(ViewModeMain)->m_rcLayout, fw::Rect(0, 0, 1200, 1000));
    EXPECT_TRUE(h.messages.empty());
}

TEST(ViewLifetime, PaneOverPaneFiveWithCaptionAndSlider)
{
    kt::ViewHarness h;
    ASSERT_TRUE(h.OpenStack(3));
    ASSERT_NE(h.Window3D(), nullptr);
    const fw::Rect r = h.view->GetPane(ViewModeMain, Pane3D)->m_rcPane;
    EXPECT_EQ(h.wnd3d.lastRect, r.toQRect());
    EXPECT_TRUE(h.wnd3d.lastVisible);
    EXPECT_EQ(h.wnd3d.lastVolume.data, h.doc->GetNormalizedVolume());
    EXPECT_NE(h.wnd3d.lastVolume.identity, 0u);
    EXPECT_EQ(h.wnd3d.lastVolume.identity, h.doc->GetVolumeIdentity());
    EXPECT_EQ(h.wnd3d.lastVolume.width, 64u);
    EXPECT_EQ(h.wnd3d.lastVolume.height, 48u);
    EXPECT_EQ(h.wnd3d.lastVolume.depth, 3u);
    ASSERT_NE(h.view->GetCaption3D(), nullptr);
    ASSERT_NE(h.view->GetSlider3D(), nullptr);
    EXPECT_EQ(h.view->GetCaption3D()->geometry(),
              fw::Rect(r.left, r.top - 25, r.right - 120, r.top).toQRect());
    EXPECT_EQ(h.view->GetSlider3D()->geometry(),
              fw::Rect(r.right - 120, r.top - 25, r.right, r.top).toQRect());
    EXPECT_EQ(h.view->GetSlider3D()->minimum(), 0);
    EXPECT_EQ(h.view->GetSlider3D()->maximum(), 100);
    EXPECT_EQ(h.view->GetSlider3D()->value(), 50);

    // The caption paints itself on the strip colour.
    const QImage caption = h.view->GetCaption3D()->grab().toImage();
    EXPECT_EQ(caption.pixel(caption.width() - 2, 2), qRgb(160, 190, 255));

    // The document's reset takes the pane down before the volume goes.
    h.doc->Reset();
    EXPECT_FALSE(h.view->HasPane3D());
    EXPECT_EQ(h.view->GetCaption3D(), nullptr);
    EXPECT_EQ(h.view->GetSlider3D(), nullptr);
    EXPECT_EQ(h.wnd3d.destroyed, 1);
}

TEST(ViewLifetime, LoadedInFourFramesModeThePaneWaitsHidden)
{
    kt::ViewHarness h;
    h.view->SetViewMode(ViewModeFourFrames);
    ASSERT_TRUE(h.OpenStack(2));
    ASSERT_NE(h.Window3D(), nullptr);
    EXPECT_FALSE(h.wnd3d.lastVisible);
    EXPECT_FALSE(h.Window3D()->isVisible());
    EXPECT_FALSE(h.view->GetCaption3D()->isVisible());
    EXPECT_FALSE(h.view->GetSlider3D()->isVisible());
    h.view->SetViewMode(ViewModeMain);
    EXPECT_TRUE(h.Window3D()->isVisible());
    EXPECT_TRUE(h.view->GetCaption3D()->isVisible());
    EXPECT_TRUE(h.view->GetSlider3D()->isVisible());
    h.view->SetViewMode(ViewModeSingleFrame);
    EXPECT_FALSE(h.Window3D()->isVisible());
    EXPECT_FALSE(h.view->GetSlider3D()->isVisible());
}

TEST(ViewLifetime, FourFramesStartAtTheFirstFrameOfTheNextSeries)
{
    for (int count : {6, 24}) {
        SCOPED_TRACE(count);
        kt::ViewHarness h;
        h.app.m_bShowAnnotations = 0;
        h.view->SetViewMode(ViewModeFourFrames);
        ASSERT_TRUE(h.OpenStack(24));
        h.doc->SetActiveFrame(23);
        h.Click(h.PaneCentre(3));
        ASSERT_EQ(h.view->GetLayout(ViewModeFourFrames)->m_nFirstFrame, 20);
        ASSERT_TRUE(h.OpenStack(count));
        const MCViewLayout* layout = h.view->GetLayout(ViewModeFourFrames);
        EXPECT_EQ(layout->m_nFirstFrame, 0);
        EXPECT_EQ(layout->m_nActivePane, 0);
        // Every cell shows its frame, and the first, the current one, has the red frame.
        const QImage image = h.Draw();
        for (int i = 0; i < 4; ++i) {
            const fw::Rect& r = layout->GetPane(i)->m_rcPane;
            const fw::Rect& d = layout->GetPane(i)->m_rcDest;
            EXPECT_NE(image.pixel((d.left + d.right) / 2, (d.top + d.bottom) / 2), 0xFF000000u) << i;
            const QRgb frame = image.pixel(r.left - 2, (r.top + r.bottom) / 2);
            const fw::ColorRef red = kActivePaneColor;
            EXPECT_EQ(frame == qRgb(fw::getR(red), fw::getG(red), fw::getB(red)), i == 0) << i;
        }
    }
}

TEST(ViewLifetime, FailingWindowIsReportedAndCaptionAndSliderStay)
{
    kt::ViewHarness h;
    h.wnd3d.createResult = false;
    ASSERT_TRUE(h.OpenStack(2));
    ASSERT_EQ(h.messages.size(), 1u);
    EXPECT_EQ(h.messages[0], QStringLiteral("3D window could not be created   "));
    EXPECT_EQ(h.messageIcons[0], fw::Icon::Error);
    EXPECT_EQ(h.view->GetWnd3D(), nullptr);
    EXPECT_NE(h.view->GetCaption3D(), nullptr);
    ASSERT_NE(h.view->GetSlider3D(), nullptr);
    // Nothing to set a threshold on.
    h.view->GetSlider3D()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_TRUE(h.wnd3d.thresholds.empty());
}

TEST(ViewLifetime, NoFactoryNoPaneNoMessageNoVolume)
{
    kt::ViewHarness h(kt::kWideClient, false);
    ASSERT_TRUE(h.OpenStack(2));
    EXPECT_FALSE(h.view->HasPane3D());
    EXPECT_TRUE(h.messages.empty());
    EXPECT_EQ(h.doc->GetNormalizedVolume(), nullptr);
    EXPECT_EQ(h.view->Capture3DBitmap(), nullptr);
}

TEST(ViewLifetime, ThresholdOnlyAtTheSlidersRelease)
{
    kt::ViewHarness h;
    ASSERT_TRUE(h.OpenStack(2));
    QSlider* slider = h.view->GetSlider3D();
    ASSERT_NE(slider, nullptr);
    slider->setSliderDown(true);
    slider->setSliderPosition(63);
    slider->setSliderPosition(70);
    EXPECT_TRUE(h.wnd3d.thresholds.empty());
    slider->setSliderDown(false);
    ASSERT_EQ(h.wnd3d.thresholds.size(), 1u);
    EXPECT_FLOAT_EQ(h.wnd3d.thresholds[0], 0.70f);
    // A key or groove step sets it at once.
    slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    ASSERT_EQ(h.wnd3d.thresholds.size(), 2u);
    EXPECT_FLOAT_EQ(h.wnd3d.thresholds[1], 0.71f);
}

TEST(ViewLifetime, ResizeMakesAFreshWindowAndFitsOnScreen)
{
    kt::ViewHarness h;
    h.app.m_nZoomPolicy = ZoomPolicyNone;
    ASSERT_TRUE(h.OpenStack(2));
    QSlider* slider = h.view->GetSlider3D();
    slider->triggerAction(QAbstractSlider::SliderPageStepAdd);  // 50 -> 60
    ASSERT_EQ(h.wnd3d.thresholds.size(), 1u);
    h.view->SetZoomAllPanes(2.0);

    h.view->resize(1200, 1000);
    EXPECT_EQ(h.wnd3d.created, 2);
    EXPECT_EQ(h.wnd3d.destroyed, 1);
    ASSERT_NE(h.Window3D(), nullptr);
    EXPECT_EQ(h.wnd3d.lastRect, h.view->GetPane(ViewModeMain, Pane3D)->m_rcPane.toQRect());
    ASSERT_NE(h.view->GetSlider3D(), nullptr);
    EXPECT_EQ(h.view->GetSlider3D()->value(), 50);  // a new window's isovalue
    EXPECT_EQ(h.Window3D()->GetIsovalue(), 0.5f);

    // Fit On Screen comes once the resize has been handled, over the zoom policy and the user's zoom.
    h.Flush();
    for (int i = 0; i < kMainPaneCount; ++i)
        EXPECT_DOUBLE_EQ(h.view->GetPaneZoom(ViewModeMain, i), h.view->GetPaneFitZoom(ViewModeMain, i)) << i;
}

TEST(ViewLifetime, ZoomPolicies)
{
    struct Case {
        const char* what;
        int policy;
        int columns;
        double fit;  // of the axial pane at 1700 x 1000 (844 x 967)
        bool applied;
    };
    const Case cases[] = {
        {"enlarge applies 1.6", ZoomPolicyEnlargeToFit, 525, 1.6, true},
        {"enlarge leaves 0.8", ZoomPolicyEnlargeToFit, 1050, 0.8, false},
        {"shrink applies 0.8", ZoomPolicyShrinkToFit, 1050, 0.8, true},
        {"shrink leaves 1.6", ZoomPolicyShrinkToFit, 525, 1.6, false},
        {"fit always", ZoomPolicyFitAlways, 525, 1.6, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kt::ViewHarness h;
        h.app.m_nZoomPolicy = c.policy;
        ASSERT_TRUE(h.OpenStack(1, c.columns, 300));
        const MCViewPane& pane = *h.view->GetPane(ViewModeMain, PaneAxial);
        EXPECT_DOUBLE_EQ(h.view->GetPaneFitZoom(ViewModeMain, PaneAxial), c.fit);
        // Left alone, a pane keeps the zoom the refit of the new series gave it (never above 1).
        const double refit =
            std::min(std::trunc((pane.m_rcPane.width() + 1) * 1000.0 / c.columns) / 1000.0, 1.0);
        EXPECT_DOUBLE_EQ(pane.GetMinZoom(), c.applied ? c.fit : refit);
        EXPECT_DOUBLE_EQ(h.frame->zooms.back(), pane.GetMinZoom());
    }
    kt::ViewHarness none;
    none.app.m_nZoomPolicy = ZoomPolicyNone;
    ASSERT_TRUE(none.OpenStack(1, 1050, 300));
    EXPECT_EQ(none.view->GetPaneZoom(ViewModeMain, PaneAxial), 1.0);
    EXPECT_EQ(none.view->GetPaneZoom(ViewModeFourFrames, 3), 1.0);
}

TEST(ViewPictures, CaptureOfThe3DWindow)
{
    kt::ViewHarness h;
    EXPECT_EQ(h.view->Capture3DBitmap(), nullptr);
    EXPECT_TRUE(h.wnd3d.savedPaths.isEmpty());
    ASSERT_TRUE(h.OpenStack(2));

    // A window that cannot save gives null and leaves no file.
    EXPECT_EQ(h.view->Capture3DBitmap(), nullptr);
    ASSERT_EQ(h.wnd3d.savedPaths.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(h.wnd3d.savedPaths[0]));

    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::black);
    for (int y = 10; y < 16; ++y)
        for (int x = 10; x < 20; ++x)
            picture.setPixel(x, y, qRgb(200, 100, 50));
    h.wnd3d.picture = picture;
    const std::unique_ptr<MCBitmap> bitmap = h.view->Capture3DBitmap();
    ASSERT_NE(bitmap, nullptr);
    // Cropped to the picture with a margin of 5, then doubled.
    EXPECT_EQ(bitmap->GetWidth(), 40u);
    EXPECT_EQ(bitmap->GetHeight(), 32u);
    ASSERT_EQ(h.wnd3d.savedPaths.size(), 2);
    const QFileInfo file(h.wnd3d.savedPaths[1]);
    EXPECT_TRUE(file.fileName().startsWith(QStringLiteral("Kelvane~")));
    EXPECT_TRUE(file.fileName().endsWith(QStringLiteral(".bmp")));
    EXPECT_EQ(file.absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    EXPECT_FALSE(file.exists());
}

TEST(ViewPictures, ResliceBitmapsAreLabelledAndDoubled)
{
    kt::ViewHarness h;
    EXPECT_EQ(h.view->RenderSagittalBitmap(), nullptr);
    ASSERT_TRUE(h.OpenStack(4));
    for (int index : {0, 1}) {
        SCOPED_TRACE(index);
        const MCSeriesFrame* frame = h.doc->m_Series.m_pResliceFrames[index].get();
        ASSERT_NE(frame, nullptr);
        const QImage* source = const_cast<MCSeriesFrame*>(frame)->GetBitmap();
        ASSERT_NE(source, nullptr);
        const std::unique_ptr<MCBitmap> bitmap =
            index == kSagittalReslice ? h.view->RenderSagittalBitmap() : h.view->RenderCoronalBitmap();
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->GetBitCount(), 24);
        EXPECT_EQ(int(bitmap->GetWidth()), 2 * source->width());
        EXPECT_EQ(int(bitmap->GetHeight()), 2 * (source->height() + 30));
        // Yellow label pixels in the top band, none below it.
        unsigned char* pixels = MCBitmap::DibToPixels(bitmap->GetDib());
        ASSERT_NE(pixels, nullptr);
        const int w = int(bitmap->GetWidth());
        int yellowTop = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < w; ++x) {
                const unsigned char* p = pixels + (size_t(y) * w + x) * 3;
                if (p[0] > 200 && p[1] > 200 && p[2] < 100)
                    ++yellowTop;
            }
        std::free(pixels);
        EXPECT_GT(yellowTop, 20);
    }
}

// ---- Invert Frame Order ----

// The rows of a column of a 16-bit picture whose sample is above `above`.
std::vector<int> RowsAbove(const MCImage* image, int column, int above)
{
    std::vector<int> rows;
    if (!image || !image->GetData() || column < 0 || uint32_t(column) >= image->GetWidth())
        return rows;
    const auto* bits = reinterpret_cast<const uint16_t*>(image->GetBits());
    for (uint32_t y = 0; y < image->GetHeight(); ++y)
        if (bits[size_t(y) * image->GetWidth() + size_t(column)] > above)
            rows.push_back(int(y));
    return rows;
}

// The rows of a column of a drawn picture that are brighter than mid grey.
std::vector<int> BrightRows(const QImage* picture, int column)
{
    std::vector<int> rows;
    if (!picture || column < 0 || column >= picture->width())
        return rows;
    for (int y = 0; y < picture->height(); ++y)
        if (qGray(picture->pixel(column, y)) > 128)
            rows.push_back(y);
    return rows;
}

// Rows reflected as reversing the stack reflects a reslice: what row y showed comes to axis - y.
std::vector<int> Mirrored(std::vector<int> rows, int axis)
{
    for (int& y : rows)
        y = axis - y;
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Slabs of the 3D volume whose sample at (x, y) is above half the range.
std::vector<int> MarkedSlabs(const MCVolumeSamples& v, uint32_t x, uint32_t y)
{
    std::vector<int> slabs;
    for (uint32_t z = 0; v.valid() && z < v.depth; ++z)
        if (v.data[(size_t(z) * v.height + y) * v.width + x] > 0.5f)
            slabs.push_back(int(z));
    return slabs;
}

// Where a two-point item is drawn: its points with the move offset.
std::pair<MCPoint, MCPoint> DrawnEnds(const MCAnnotation& item)
{
    const MCPoint o = item.m_ptOffset, p = item.GetPoint(0), q = item.GetPoint(1);
    return {MCPoint{p.x + o.x, p.y + o.y}, MCPoint{q.x + o.x, q.y + o.y}};
}

// A stack with a mark in four slices near one end, a curve across the mark with a paraxial, and
// distances drawn with the mouse on the panoramic: one across the mark, one down to the picture's
// last row (below the last frame's sample: the slices lie two pixel rows apart), one moved with the
// move tool after it was drawn. Invert Frame Order turns the panoramic, the paraxial and the 3D
// volume at once, whether the stack opened as loaded (no Slice Location) or turned by the open
// (rising Slice Locations), and with the curve pictures drawn upside down or not. Every distance
// keeps its length; the one across the mark stays over it; the one in the last rows is moved whole
// onto the frames' rows; a second turn gives back those that lay over the frames. A window/level
// drag afterwards turns nothing back.
TEST(FrameOrder, InvertTurnsEveryPictureOfTheStackAtOnce)
{
    constexpr int kFrames = 20, kColumns = 64, kRows = 48;
    // Opened as loaded or turned by the open, drawn upright or upside down.
    const std::pair<bool, bool> runs[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const auto& [locations, upsideDown] : runs) {
        SCOPED_TRACE(locations ? "rising slice locations" : "no slice location");
        SCOPED_TRACE(upsideDown ? "upside down" : "upright");
        std::vector<kt::DocSlice> slices(kFrames);
        for (int k = 0; k < kFrames; ++k) {
            kt::DocSlice& s = slices[size_t(k)];
            s.columns = kColumns;
            s.rows = kRows;
            s.pixels.assign(size_t(kColumns * kRows), 100);
            if (k >= 2 && k < 6)
                for (int y = 16; y < 32; ++y)
                    for (int x = 8; x < 56; ++x)
                        s.pixels[size_t(y * kColumns + x)] = 1000;
            s.pixels[0] = 0;  // every frame has the same range and window
            s.pixels[1] = 1100;
            s.windowCenter = "550";
            s.windowWidth = "1100";
            s.instanceNumber = std::to_string(k + 1);
            s.imagePosition = "0\\0\\" + std::to_string(k);  // 1 mm apart: two rows a frame
            if (locations)
                s.sliceLocation = std::to_string(k) + ".0";
        }
        kt::ViewHarness h;
        ASSERT_TRUE(h.Open(slices));
        ASSERT_EQ(h.doc->GetFrameCount(), kFrames);
        h.view->m_bUpsideDown = upsideDown ? 1 : 0;
        MCCurve curve;
        ASSERT_TRUE(curve.Start({2, 24}, {61, 24}));
        ASSERT_TRUE(curve.m_Paraxials.AddLine({30, 4}, {30, 44}));
        ASSERT_TRUE(h.doc->m_Series.m_Curves.AddCopy(&curve));
        h.view->RebuildCurveImages();
        ASSERT_TRUE(h.view->m_pPanoramicImage && h.view->m_pParaxialImage);
        const int height = int(h.view->m_pPanoramicImage->GetHeight());
        ASSERT_EQ(height, 2 * kFrames);
        ASSERT_EQ(int(h.view->m_pParaxialImage->GetHeight()), height);
        // The rows as the picture shows them.
        auto shown = [&](std::vector<int> rows) {
            if (upsideDown)
                rows = Mirrored(rows, height - 1);
            return rows;
        };
        const int pano = 28, para = 20;  // columns over the mark
        const std::vector<int> marked = RowsAbove(h.view->m_pPanoramicImage.get(), pano, 500);
        ASSERT_GE(marked.size(), 6u);
        ASSERT_EQ(RowsAbove(h.view->m_pParaxialImage.get(), para, 500), marked);
        const std::vector<int> bright = BrightRows(h.view->m_pPanoramicBitmap.get(), pano);
        ASSERT_FALSE(bright.empty());
        ASSERT_GE(bright.front(), shown(marked).front());
        ASSERT_LE(bright.back(), shown(marked).back());
        const MCVolumeSamples before = h.wnd3d.lastVolume;
        const std::vector<int> slabs = MarkedSlabs(before, 30, 24);
        ASSERT_EQ(slabs.size(), 4u);

        // 20 frames stretched to 40 rows: row y of the reslice shows frame y / 2, frame f comes to
        // 19 - f, so rows 0..38 show the frames and row y comes to 38 - y. The picture shows them
        // at rows lo..hi.
        const int axis = 38;
        const int lo = upsideDown ? height - 1 - axis : 0, hi = upsideDown ? height - 1 : axis;

        // The distances, drawn with the mouse; the first click makes the pane active.
        h.app.m_nCurrentTool = ToolMeasureDistance;
        MCAppState::ResetActiveViewTool();
        auto draw = [&](QPoint from, QPoint to) {
            const QPoint a = h.ClientPoint(PanePanoramic, from), b = h.ClientPoint(PanePanoramic, to);
            h.Click(a);
            h.Move(b);
            h.Click(b);
        };
        h.Click(h.ClientPoint(PanePanoramic, {pano, 20}));
        const std::vector<int> markShown = shown(marked);
        draw({pano, markShown.front() - 3}, {pano, markShown.back() + 3});
        const int lastRow = upsideDown ? 0 : height - 1;  // the picture's edge beyond the frames
        draw({40, upsideDown ? 30 : 9}, {42, lastRow});
        draw({58, 14}, {58, 22});
        const MCAnnotationList& drawn = h.doc->m_Series.m_Curves.GetCurrent()->m_Annotations;
        ASSERT_EQ(drawn.GetCount(), 3);
        // The third one moved down (up, upside down) by six rows with the move tool.
        h.app.m_nCurrentTool = ToolMoveAnnotation;
        MCAppState::ResetActiveViewTool();
        const int moveBy = upsideDown ? -6 : 6;
        h.Drag(h.ClientPoint(PanePanoramic, {58, 18}), h.ClientPoint(PanePanoramic, {58, 18 + moveBy}));
        ASSERT_EQ(drawn.GetCount(), 3);
        ASSERT_EQ(drawn.GetItem(2)->m_ptOffset, MCPoint(0, moveBy));

        const MCPixelSpacing spacing = h.view->MeasureSpacing(PanePanoramic);
        std::vector<std::pair<MCPoint, MCPoint>> ends;
        std::vector<QString> labels;
        for (const auto& item : drawn.GetItems()) {
            ends.push_back(DrawnEnds(*item));
            labels.push_back(DistanceLabel(spacing, ends.back().first, ends.back().second));
        }
        const MCPoint p0 = ends[0].first, p1 = ends[0].second;
        ASSERT_LT(std::min(p0.y, p1.y), markShown.front());
        ASSERT_GT(std::max(p0.y, p1.y), markShown.back());
        ASSERT_EQ(std::max(ends[1].first.y, ends[1].second.y), upsideDown ? 30 : lastRow);
        ASSERT_EQ(std::min(ends[1].first.y, ends[1].second.y), upsideDown ? lastRow : 9);
        const int created = h.wnd3d.created;

        h.doc->onCmdMsg(kCmdInvertFrameOrder, nullptr);
        EXPECT_TRUE(h.messages.empty());
        const std::vector<int> turned = Mirrored(marked, axis);
        ASSERT_NE(turned, marked);
        EXPECT_EQ(RowsAbove(h.view->m_pPanoramicImage.get(), pano, 500), turned);
        EXPECT_EQ(BrightRows(h.view->m_pPanoramicBitmap.get(), pano), Mirrored(bright, lo + hi));
        EXPECT_EQ(RowsAbove(h.view->m_pParaxialImage.get(), para, 500), turned);
        // The 3D pane reads a new volume in the new order, not the texture of the old one.
        EXPECT_EQ(h.wnd3d.created, created + 1);
        ASSERT_NE(h.Window3D(), nullptr);
        EXPECT_NE(h.wnd3d.lastVolume.identity, before.identity);
        EXPECT_EQ(h.wnd3d.lastVolume.identity, h.doc->GetVolumeIdentity());
        EXPECT_EQ(h.wnd3d.lastVolume.data, h.doc->GetNormalizedVolume());
        EXPECT_EQ(MarkedSlabs(h.wnd3d.lastVolume, 30, 24), Mirrored(slabs, kFrames - 1));

        // Every distance keeps its length and lies inside the picture; those over the frames land on
        // the mirrors of their rows: the first still spans the mark.
        ASSERT_EQ(drawn.GetCount(), 3);
        auto mirror = [&](MCPoint p) { return MCPoint{p.x, lo + hi - p.y}; };
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            const auto [q0, q1] = DrawnEnds(*drawn.GetItem(i));
            EXPECT_EQ(DistanceLabel(spacing, q0, q1), labels[size_t(i)]);
            EXPECT_EQ(q1.x - q0.x, ends[size_t(i)].second.x - ends[size_t(i)].first.x);
            EXPECT_EQ(q1.y - q0.y, ends[size_t(i)].first.y - ends[size_t(i)].second.y);
            EXPECT_GE(std::min(q0.y, q1.y), lo);
            EXPECT_LE(std::max(q0.y, q1.y), hi);
            if (i != 1) {
                EXPECT_EQ(q0, mirror(ends[size_t(i)].first));
                EXPECT_EQ(q1, mirror(ends[size_t(i)].second));
            }
        }
        const auto [q0, q1] = DrawnEnds(*drawn.GetItem(0));
        EXPECT_LT(std::min(q0.y, q1.y), shown(turned).front());
        EXPECT_GT(std::max(q0.y, q1.y), shown(turned).back());
        EXPECT_TRUE(drawn.GetItem(0)->HitTest(MCPoint{pano, (q0.y + q1.y) / 2}));
        // The one down to the last row, moved whole by one row onto the frames' rows.
        const auto [r0, r1] = DrawnEnds(*drawn.GetItem(1));
        EXPECT_EQ(upsideDown ? std::max(r0.y, r1.y) : std::min(r0.y, r1.y), upsideDown ? hi : lo);

        // A window/level drag on the axial pane rebuilds the pictures from the same order.
        h.app.m_nCurrentTool = ToolLevelWindow;
        MCAppState::ResetActiveViewTool();
        h.Drag(h.ClientPoint(PaneAxial, {30, 30}), h.ClientPoint(PaneAxial, {32, 31}));
        EXPECT_EQ(RowsAbove(h.view->m_pPanoramicImage.get(), pano, 500), turned);
        EXPECT_EQ(RowsAbove(h.view->m_pParaxialImage.get(), para, 500), turned);

        // Turned again: the picture and the distances over the frames are as they were.
        const auto moved = DrawnEnds(*drawn.GetItem(1));
        h.doc->onCmdMsg(kCmdInvertFrameOrder, nullptr);
        EXPECT_EQ(RowsAbove(h.view->m_pPanoramicImage.get(), pano, 500), marked);
        ASSERT_EQ(drawn.GetCount(), 3);
        EXPECT_EQ(DrawnEnds(*drawn.GetItem(0)), ends[0]);
        EXPECT_EQ(DrawnEnds(*drawn.GetItem(2)), ends[2]);
        EXPECT_EQ(DrawnEnds(*drawn.GetItem(1)), std::make_pair(mirror(moved.first), mirror(moved.second)));
    }
}

// The 3D window made for the new order takes a while for its first picture (the volume's upload,
// the surface): until then the pane shows what it shows while a series opens, the view's own paint
// of it, not the old order's picture left on the screen. The view paints the pane before the new
// window is made.
TEST(FrameOrder, The3DPaneShowsNoPictureOfTheOldOrderWhileTheNewOneIsMade)
{
    kt::ViewHarness h;
    ASSERT_TRUE(h.OpenStack(6));
    ASSERT_NE(h.Window3D(), nullptr);
    h.Flush();
    // Every paint the view gets, with the 3D windows destroyed by then.
    struct PaintSpy : QObject {
        const kt::FakeWindow3D::Log* log = nullptr;
        std::vector<std::pair<int, QRegion>> paints;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                paints.emplace_back(log->destroyed, static_cast<QPaintEvent*>(e)->region());
            return false;
        }
    } spy;
    spy.log = &h.wnd3d;
    h.view->installEventFilter(&spy);
    const QRect area = h.view->Pane3DArea();
    ASSERT_FALSE(area.isEmpty());
    bool painted = false;
    h.wnd3d.onCreate = [&] {
        for (const auto& [gone, region] : spy.paints)
            painted = painted || (gone == h.wnd3d.destroyed && region.contains(area));
    };
    const int destroyed = h.wnd3d.destroyed;
    h.doc->onCmdMsg(kCmdInvertFrameOrder, nullptr);
    h.view->removeEventFilter(&spy);
    EXPECT_EQ(h.wnd3d.destroyed, destroyed + 1);
    ASSERT_NE(h.Window3D(), nullptr);
    EXPECT_TRUE(painted);
}

}  // namespace
