// The main view's construction, window life, the series-loaded step, the 3D pane (window, caption
// and threshold slider) and the pictures printing takes from the view.
#include "views/kelvane_view.h"

#include "framework/message_box.h"
#include "framework/numeric.h"
#include "framework/stage_trace.h"
#include "imaging/bitmap.h"
#include "imaging/controls/user_options.h"
#include "imaging/image_buffer.h"
#include "volume/annotation.h"
#include "views/app_state.h"
#include "views/kelvane_doc.h"
#include "volume/overlay_drawing.h"
#include "volume/series_frame.h"

#include <QDir>
#include <QMetaObject>
#include <QPalette>
#include <QResizeEvent>
#include <QSlider>
#include <QTemporaryFile>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

MCViewPrinting& printingHooks()
{
    static MCViewPrinting printing;
    return printing;
}

MCWindow3DFactory& window3DFactory()
{
    static MCWindow3DFactory factory;
    return factory;
}

// Height of the caption strip above each pane of the main layout, and the slider's width in it.
constexpr int kCaptionHeight = 25;
constexpr int kSliderWidth = 120;

// The 3D pane's caption strip: the caption on its left, the slider over its right 120 pixels.
QRect captionRect(const fw::Rect& pane)
{
    return fw::Rect(pane.left, pane.top - kCaptionHeight, pane.right - kSliderWidth, pane.top).toQRect();
}
QRect sliderRect(const fw::Rect& pane)
{
    return fw::Rect(pane.right - kSliderWidth, pane.top - kCaptionHeight, pane.right, pane.top).toQRect();
}

// An MCBitmap holding a block made by MCBitmap's functions, or null (the block is freed) when the
// block is missing or has no pixels.
std::unique_ptr<MCBitmap> adoptWithPixels(unsigned char* dib)
{
    auto bitmap = std::make_unique<MCBitmap>(dib);
    if (!bitmap->GetDib() || bitmap->GetWidth() == 0 || bitmap->GetHeight() == 0)
        return nullptr;
    return bitmap;
}

bool hasPixels(const MCBitmap& bitmap)
{
    return bitmap.GetDib() && bitmap.GetWidth() != 0 && bitmap.GetHeight() != 0;
}

}  // namespace

void SetViewPrinting(MCViewPrinting printing) { printingHooks() = std::move(printing); }
const MCViewPrinting& ViewPrinting() { return printingHooks(); }

void SetWindow3DFactory(MCWindow3DFactory factory) { window3DFactory() = std::move(factory); }
const MCWindow3DFactory& Window3DFactory() { return window3DFactory(); }

// ---- MCStatic ----

MCStatic::MCStatic(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

// ---- construction and window life ----

CKelvaneView::CKelvaneView(QWidget* parent) : QWidget(parent)
{
    if (AppUserOptions) {
        m_bUpsideDown = AppUserOptions->m_bUpsideDown ? 1 : 0;
        m_nParaxialDistance = AppUserOptions->m_nParaxialDistance;
        m_nParaxialLength = AppUserOptions->m_nParaxialLength;
    }
    m_Layouts.CreateLayouts();
    for (int mode = 0; mode < m_Layouts.GetCount(); ++mode) {
        MCViewLayout* layout = m_Layouts.GetLayout(mode);
        const uint32_t cells = mode == ViewModeSingleFrame ? 1 : 2;
        layout->m_nRows = cells;
        layout->m_nColumns = cells;
        layout->m_nSpan = 1;
        layout->m_nKind = kLayoutGrid;
        layout->Rebuild();
    }
    // The view paints every pixel itself; the black background shows only where it paints nothing.
    setAttribute(Qt::WA_OpaquePaintEvent);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // A right press is the tools' alone: no context-menu event follows it to the view or its parents.
    setContextMenuPolicy(Qt::PreventContextMenu);
    MapViewCommands();
    MapAnnotationCommands();
    MapCurveCommands();
    // Qt makes the window with the object: what the window's creation does belongs here.
    OnCreate();
}

CKelvaneView::~CKelvaneView()
{
    OnDestroy();
    if (m_bOwnsToolItem)
        delete m_pToolItem;
    m_pToolItem = nullptr;
    m_bOwnsToolItem = false;
    EndOverlayDCs();
    FreeCurveImages();
    m_Layouts.RemoveAll();
}

void CKelvaneView::MapViewCommands()
{
    auto hasImage = [this](fw::CmdUI& ui) { OnUpdateHasImage(ui); };
    auto canPrint = [this](fw::CmdUI& ui) { OnUpdatePrint(ui); };
    mapCommand(
        kCmdZoomActualSize, [this] { OnZoomActualSize(); }, hasImage);
    mapCommand(
        kCmdZoomIn, [this] { OnZoomIn(); }, hasImage);
    mapCommand(
        kCmdZoomOut, [this] { OnZoomOut(); }, hasImage);
    mapCommand(
        kCmdFitOnScreen, [this] { OnFitOnScreen(); }, hasImage);
    mapCommand(
        kCmdFitWidth, [this] { OnFitWidth(); }, hasImage);
    mapCommand(
        kCmdFitHeight, [this] { OnFitHeight(); }, hasImage);
    mapCommand(
        kCmdFilePrint, [this] { OnFilePrint(); }, canPrint);
    mapCommand(
        kCmdFilePrintPreview, [this] { OnFilePrintPreview(); }, canPrint);
}

int CKelvaneView::OnCreate()
{
    m_nViewMode = ViewModeMain;
    if (MCViewLayout* main = m_Layouts.GetLayout(ViewModeMain)) {
        main->m_nKind = kLayoutMain;
        main->m_nRows = 0;
        main->m_nColumns = 0;
        main->m_nSpan = 0;
        main->Rebuild();
    }
    InitPaneImageSizes();
    update();
    return 0;
}

void CKelvaneView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    OnSize(event->size().width(), event->size().height());
}

void CKelvaneView::OnSize(int, int)
{
    const bool had3D = m_Wnd3D && m_Wnd3D->IsCreated();
    // The window made afresh below draws with what this one has uploaded for the same volume (no
    // second upload, no second extraction at the same isovalue): it goes once the new one exists.
    std::unique_ptr<MCWindow3D> previous;
    if (had3D) {
        previous = std::move(m_Wnd3D);
        if (auto* widget = dynamic_cast<QWidget*>(previous.get()))
            widget->hide();
        DestroyPane3D();
    }
    UpdatePaneImageSizes();
    if (had3D) {
        CreatePane3D();
        previous->Destroy();
        previous.reset();
    } else if (m_Caption3D || m_Slider3D) {
        // A pane whose window could not be made keeps its caption and slider over pane 5.
        if (const MCViewPane* pane = GetPane(ViewModeMain, Pane3D)) {
            const fw::Rect& r = pane->m_rcPane;
            if (m_Caption3D)
                m_Caption3D->setGeometry(captionRect(r));
            if (m_Slider3D)
                m_Slider3D->setGeometry(sliderRect(r));
        }
    }
    // The zoom is fitted once the resize has been handled, for a series on screen. The volume is
    // asked for only where a 3D pane can be made at all.
    CKelvaneDoc* doc = GetDocument();
    if (!doc || doc->GetImageWidth() <= 0)
        return;
    if (Window3DFactory() && !doc->GetNormalizedVolume())
        return;
    QMetaObject::invokeMethod(
        this, [this] { onCmdMsg(kCmdFitOnScreen, nullptr); }, Qt::QueuedConnection);
}

void CKelvaneView::OnDestroy() { DestroyPane3D(); }

// ---- series loaded ----

void CKelvaneView::OnSeriesLoaded()
{
    const fw::Stage stage("series loaded");
    DestroyPane3D();
    CKelvaneDoc* doc = GetDocument();
    if (!doc)
        return;
    RebuildPanoramic();
    RebuildParaxial();
    doc->m_Series.ResetOrthoMpr();
    UpdatePaneImageSizes();
    if (MCViewLayout* main = m_Layouts.GetLayout(ViewModeMain))
        main->m_nActivePane = 0;
    // The four-frames window of the series before would show the wrong frames, or none, of this one:
    // it starts again at the first frame, in the first cell, with the current frame (the first that
    // has a picture) in its cell.
    const int frames = doc->GetFrameCount();
    const int current = int(doc->GetActiveFrame());
    for (int mode = 0; mode < m_Layouts.GetCount(); ++mode) {
        MCViewLayout* layout = m_Layouts.GetLayout(mode);
        layout->m_nFrameCount = frames;
        if (mode == ViewModeFourFrames) {
            layout->m_nActivePane = std::clamp(current, 0, std::max(layout->GetPaneCount() - 1, 0));
            layout->m_nFirstFrame = current - layout->m_nActivePane;
        }
    }
    ResetToolState();

    const int policy = AppState() ? AppState()->m_nZoomPolicy : int(ZoomPolicyFitAlways);
    for (int mode = 0; mode < m_Layouts.GetCount(); ++mode) {
        MCViewLayout* layout = m_Layouts.GetLayout(mode);
        for (int i = 0; i < layout->GetPaneCount(); ++i) {
            const double fit = GetPaneFitZoom(mode, i);
            switch (policy) {
            case ZoomPolicyFitAlways: {
                // Set directly: the combo box and the repaint follow once for the pane.
                MCViewPane* pane = layout->GetPane(i);
                pane->m_dZoomX = fit;
                pane->m_dZoomY = fit;
                pane->FitImage(fit, fit);
                MCViewLayout* current = m_Layouts.GetLayout(m_nViewMode);
                const int active = current && current->m_nActivePane >= 0 ? current->m_nActivePane : 0;
                if (MCFrameControls* frame = FrameControls())
                    frame->SetZoomComboValue(GetPaneZoom(m_nViewMode, active));
                update();
                break;
            }
            case ZoomPolicyEnlargeToFit:
                if (fit > 1.0)
                    SetPaneZoom(mode, i, fit, true);
                break;
            case ZoomPolicyShrinkToFit:
                if (fit < 1.0)
                    SetPaneZoom(mode, i, fit, true);
                break;
            case ZoomPolicyNone: SetPaneZoom(mode, i, 1.0, true); break;
            default: break;
            }
        }
    }

    // The volume only feeds the 3D window: without a way to make one it is not built.
    if (!Window3DFactory())
        return;
    if (!doc->GetNormalizedVolume() && !doc->BuildNormalizedVolume())
        return;
    if (!doc->GetNormalizedVolume())
        return;
    CreatePane3D();
}

// ---- the 3D pane ----

QSlider* CKelvaneView::GetSlider3D() const { return m_Slider3D.data(); }

bool CKelvaneView::HasPane3D() const
{
    return (m_Wnd3D && m_Wnd3D->IsCreated()) || m_Caption3D || m_Slider3D;
}

void CKelvaneView::DestroyPane3D()
{
    if (m_Wnd3D) {
        m_Wnd3D->Destroy();
        m_Wnd3D.reset();
    }
    delete m_Caption3D.data();
    delete m_Slider3D.data();
}

void CKelvaneView::CreatePane3D()
{
    CKelvaneDoc* doc = GetDocument();
    const MCViewLayout* main = m_Layouts.GetLayout(ViewModeMain);
    if (!doc || !doc->GetNormalizedVolume() || !main || main->GetPaneCount() < kMainPaneCount)
        return;
    const MCWindow3DFactory& factory = Window3DFactory();
    if (!factory)
        return;
    DestroyPane3D();

    const MCVolumeSamples volume{doc->GetNormalizedVolume(),
                                 uint32_t(std::max(0, doc->GetImageWidth())),
                                 uint32_t(std::max(0, doc->GetImageHeight())),
                                 uint32_t(std::max(0, doc->GetFrameCount())),
                                 doc->GetExtentX(),
                                 doc->GetExtentY(),
                                 doc->GetExtentZ(),
                                 doc->GetVolumeIdentity()};
    const fw::Rect& r = main->GetPane(Pane3D)->m_rcPane;
    const bool visible = m_nViewMode == ViewModeMain;

    std::unique_ptr<MCWindow3D> window = factory();
    float isovalue = 0.5f;
    if (window && volume.valid() && window->Create(this, r.toQRect(), visible, volume)) {
        isovalue = window->GetIsovalue();
        m_Wnd3D = std::move(window);
    } else {
        if (window)
            isovalue = window->GetIsovalue();
        window.reset();
        fw::messageBox(this, QString::fromLatin1(kWnd3DCreateFailed), fw::Icon::Error);
    }

    auto* caption = new MCStatic(this);
    caption->setObjectName(QStringLiteral("caption3d"));
    caption->setProperty("childId", kCaption3DId);
    caption->setGeometry(captionRect(r));
    caption->setVisible(visible);
    m_Caption3D = caption;

    auto* slider = new QSlider(Qt::Horizontal, this);
    slider->setObjectName(QStringLiteral("slider3d"));
    slider->setProperty("childId", kSlider3DId);
    slider->setTickPosition(QSlider::NoTicks);
    slider->setGeometry(sliderRect(r));
    QPalette palette = slider->palette();
    palette.setColor(QPalette::Window, fw::toQColor(kCaptionColor));
    palette.setColor(QPalette::Button, fw::toQColor(kCaptionColor));
    slider->setPalette(palette);
    slider->setAutoFillBackground(true);
    slider->setEnabled(true);
    {
        const QSignalBlocker block(slider);
        slider->setRange(0, 100);
        slider->setValue(fw::rnd(double(isovalue) * 100.0));
    }
    // The threshold follows the end of a drag and every key or groove step, never a drag in progress
    // (an iso-surface rebuild per pixel of drag would stall the view).
    connect(slider, &QSlider::sliderReleased, this, [this] { OnHScroll(); });
    connect(slider, &QSlider::valueChanged, this, [this] {
        if (m_Slider3D && !m_Slider3D->isSliderDown())
            OnHScroll();
    });
    slider->setVisible(visible);
    m_Slider3D = slider;
}

void CKelvaneView::OnHScroll()
{
    if (!m_Slider3D || !m_Wnd3D || !m_Wnd3D->IsCreated())
        return;
    m_Wnd3D->SetThreshold(float(m_Slider3D->value() / 100.0));
    setFocus(Qt::OtherFocusReason);
}

int CKelvaneView::GetActivePane() const { return GetLayoutActivePane(m_nViewMode); }

int CKelvaneView::GetLayoutActivePane(int layout) const
{
    const MCViewLayout* l = m_Layouts.GetLayout(layout);
    if (!m_pDocument || !l)
        return -1;
    return l->m_nActivePane;
}

// ---- pictures for printing ----

std::unique_ptr<MCBitmap> CKelvaneView::Capture3DBitmap()
{
    if (!m_Wnd3D || !m_Wnd3D->IsCreated())
        return nullptr;
    // A name of our own in the temporary folder: a predictable one could be planted or read there.
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/Kelvane~XXXXXX.bmp"));
    if (!file.open())
        return nullptr;
    const QString path = file.fileName();
    file.close();
    if (!m_Wnd3D->SaveImage(path))
        return nullptr;
    auto bitmap = std::make_unique<MCBitmap>(path);
    file.remove();
    if (!hasPixels(*bitmap))
        return nullptr;
    unsigned char* dib = bitmap->GetDib();
    unsigned char* cropped = MCBitmap::CropBlackBorder(dib);
    std::unique_ptr<MCBitmap> croppedBitmap;
    if (cropped && cropped != dib) {
        croppedBitmap = adoptWithPixels(cropped);
        if (!croppedBitmap)
            return nullptr;
        bitmap = std::move(croppedBitmap);
    }
    const int w = int(bitmap->GetWidth()), h = int(bitmap->GetHeight());
    return adoptWithPixels(MCBitmap::ResizeBilinear(bitmap->GetDib(), w * 2, h * 2));
}

namespace {

// A reslice picture with its label above it, doubled, as printing shows it.
std::unique_ptr<MCBitmap> renderReslice(CKelvaneDoc* doc, int index, const QString& label)
{
    if (!doc)
        return nullptr;
    MCSeriesFrame* frame = doc->m_Series.m_pResliceFrames[index].get();
    const QImage* picture = frame ? frame->GetBitmap() : nullptr;
    if (!picture || picture->isNull())
        return nullptr;
    auto bitmap = std::make_unique<MCBitmap>(picture);
    if (!hasPixels(*bitmap) || bitmap->ConvertTo32() == 0)
        return nullptr;
    const int w = int(bitmap->GetWidth()), h = int(bitmap->GetHeight()) + 30;
    if (!bitmap->ResizeCanvas(w, h, 7, 0) || !hasPixels(*bitmap))
        return nullptr;

    QImage overlay(w, h, QImage::Format_RGB32);
    overlay.fill(Qt::black);
    {
        fw::DC dc(&overlay);
        dc.SetBkMode(fw::Transparent);
        dc.SetTextColor(fw::rgb(255, 255, 0));
        fw::LogFont font;
        font.height = 12;
        font.weight = 400;
        font.faceName = QStringLiteral("Arial");
        const fw::LogFont old = dc.SelectFont(font);
        dc.TextOut(4, 4, label);
        dc.SelectFont(old);
    }
    MergeOverlayBitmap(*bitmap, overlay);
    if (bitmap->ConvertTo24() == 0)
        return nullptr;
    return adoptWithPixels(MCBitmap::ResizeBilinear(bitmap->GetDib(), w * 2, h * 2));
}

}  // namespace

std::unique_ptr<MCBitmap> CKelvaneView::RenderSagittalBitmap()
{
    return renderReslice(GetDocument(), kSagittalReslice, QStringLiteral("Sagittal"));
}

std::unique_ptr<MCBitmap> CKelvaneView::RenderCoronalBitmap()
{
    return renderReslice(GetDocument(), kCoronalReslice, QStringLiteral("Coronal"));
}

bool CKelvaneView::event(QEvent* event) { return QWidget::event(event); }
