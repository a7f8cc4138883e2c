/*
 * Runs the 3D window dialog. The constructor fills the technique list and wires the slider.
 * OnInitDialog makes sure the normalized volume exists and creates the 3D window through the
 * factory inside the frame control's rectangle. The technique and slider handlers then push
 * choices into that window. The slider's range is 0-100, and its value divided by 100 gives the
 * threshold, so 37 becomes 0.37.
 */
#include "views/dialog_3d.h"

#include "framework/message_box.h"
#include "framework/numeric.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QSlider>
#include <algorithm>

namespace {

void registerTemplate()
{
    static const bool once = [] {
        using fw::Ctl;
        fw::DialogTemplate t;
        t.id = MCDialog3D::IDD;
        t.caption = QStringLiteral("3D Window");
        t.cx = 377;
        t.cy = 406;
        t.controls = {
            {1, Ctl::DefButton, QStringLiteral("Close"), 320, 385, 50, 14},
            {MCDialog3D::IDC_FRAME, Ctl::Frame, QString(), 7, 46, 363, 335},
            {MCDialog3D::IDC_SLIDER, Ctl::Slider, QString(), 113, 23, 137, 13},
            {-1, Ctl::Static, QStringLiteral("Technique:    "), 11, 11, 44, 8},
            {MCDialog3D::IDC_TECHNIQUE, Ctl::ComboList, QString(), 11, 21, 90, 103},
            {-1, Ctl::Frame, QString(), 7, 7, 363, 37},
            {-1, Ctl::Static, QStringLiteral("Limit:    "), 117, 11, 26, 8},
        };
        fw::registerDialogTemplate(t);
        return true;
    }();
    (void)once;
}

int registered(int id)
{
    registerTemplate();
    return id;
}

}  // namespace

MCDialog3D::MCDialog3D(MCVolumeDocument* document, MCWindow3DFactory factory, QWidget* parent)
    : fw::Dialog(registered(IDD), parent), m_pDocument(document), m_factory(std::move(factory))
{
    if (QComboBox* cb = combo()) {
        cb->addItem(QStringLiteral("MIP"));
        cb->addItem(QStringLiteral("Iso-surface"));
        // Nothing is selected until OnInitDialog picks MIP.
        cb->setCurrentIndex(-1);
    }
    mapNotify(IDC_TECHNIQUE, Notify::SelChange, [this] { OnTechniqueChange(); });
    if (QSlider* s = slider()) {
        // In MIP every move applies; the iso-surface waits for the end of a drag, while a key or
        // page step (a move without the thumb held) applies at once.
        connect(s, &QSlider::valueChanged, this, [this, s] {
            // Index 0 is MIP; any other index is treated as iso-surface here.
            if (combo()->currentIndex() == 0 || !s->isSliderDown())
                applyThreshold();
        });
        connect(s, &QSlider::sliderReleased, this, [this] {
            if (combo()->currentIndex() != 0)
                applyThreshold();
        });
    }
}

MCDialog3D::~MCDialog3D()
{
    // A window whose Create failed is skipped here and only freed by its unique_ptr.
    if (m_pWnd3D && m_pWnd3D->IsCreated())
        m_pWnd3D->Destroy();
}

QSlider* MCDialog3D::slider() const { return item<QSlider>(IDC_SLIDER); }
QComboBox* MCDialog3D::combo() const { return item<QComboBox>(IDC_TECHNIQUE); }

bool MCDialog3D::OnInitDialog()
{
    // The base is initialized first. A null document ends the dialog with -1.
    fw::Dialog::OnInitDialog();
    if (!m_pDocument) {
        EndDialog(-1);
        return true;
    }
    // The volume is built on demand before its samples are read below.
    if (!m_pDocument->GetNormalizedVolume())
        m_pDocument->BuildNormalizedVolume();
    {
        // The blocker keeps setValue from reaching applyThreshold while the range is set.
        QSignalBlocker block(slider());
        slider()->setRange(0, 100);
        slider()->setValue(0);
    }
    const QRect rect = GetDlgItem(IDC_FRAME)->geometry();
    // Negative document sizes become 0 instead of wrapping to huge unsigned values.
    const MCVolumeSamples volume{m_pDocument->GetNormalizedVolume(),
                                 static_cast<uint32_t>(std::max(0, m_pDocument->GetImageWidth())),
                                 static_cast<uint32_t>(std::max(0, m_pDocument->GetImageHeight())),
                                 static_cast<uint32_t>(std::max(0, m_pDocument->GetFrameCount())),
                                 m_pDocument->GetExtentX(),
                                 m_pDocument->GetExtentY(),
                                 m_pDocument->GetExtentZ(),
                                 m_pDocument->GetVolumeIdentity()};
    // A volume that could not be built would show nothing: the same as a window that cannot render.
    m_pWnd3D = m_factory ? m_factory() : nullptr;
    // Any failure ends the dialog with -1: an invalid volume, no factory, no window, or Create
    // returning false. m_pWnd3D may still hold an uncreated window, which applyThreshold and the
    // destructor check for.
    if (!volume.valid() || !m_pWnd3D || !m_pWnd3D->Create(this, rect, true, volume)) {
        fw::messageBox(this, QStringLiteral("3D window could not be created   "), fw::Icon::Error);
        EndDialog(-1);
        return true;
    }
    {
        // Selecting MIP with signals blocked avoids OnTechniqueChange; the technique is set
        // explicitly next.
        QSignalBlocker block(combo());
        combo()->setCurrentIndex(0);
    }
    m_pWnd3D->SetTechnique(MCWindow3D::Technique::RenderMIP);
    return true;
}

void MCDialog3D::OnTechniqueChange()
{
    if (!m_pWnd3D)
        return;
    const int sel = combo()->currentIndex();
    m_pWnd3D->SetTechnique(sel == 0 ? MCWindow3D::Technique::RenderMIP : MCWindow3D::Technique::RenderISO);
    // For indexes other than 0 or 1, such as -1, the slider is left alone, though a technique has
    // already been set.
    if (sel != 0 && sel != 1)
        return;
    // Syncs the slider to the window's current threshold: 0.42 becomes 42. The blocker keeps this
    // from being re-applied.
    const float threshold = sel == 0 ? m_pWnd3D->GetMipLimit() : m_pWnd3D->GetIsovalue();
    QSignalBlocker block(slider());
    slider()->setValue(fw::rnd(threshold * 100.0));
}

void MCDialog3D::applyThreshold()
{
    if (m_pWnd3D && m_pWnd3D->IsCreated())
        m_pWnd3D->SetThreshold(static_cast<float>(slider()->value()) / 100.0f);
}
