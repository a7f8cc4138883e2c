/*
 * Shows the files of a DICOM directory series one at a time. The slider, the number box and the
 * spin button all set the 1-based m_nFileNumber, and each of them ends in ReadFile. ReadFile loads
 * the first frame, turns it into an MCBitmap and then an RGB32 QImage, and refills the header
 * list. The image area holds no picture of its own; it calls RenderArea through its render
 * callback on each paint, so the fitted picture and corner texts follow the area's size.
 */
#include "app/periphery/study_preview.h"

#include "app/header_tools/element_rows.h"
#include "app/periphery/about_dlg.h"
#include "dicom/dicom_dir.h"
#include "dicom/dicom_file.h"
#include "dicom/dicom_tag.h"
#include "framework/format.h"
#include "framework/input.h"
#include "framework/numeric.h"
#include "imaging/bitmap.h"
#include "views/frame_drawing.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>
#include <QStyle>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace periphery {

// For a 300 by 200 area and a 512 by 512 image, s = min(198/512, 298/512) = 0.387. The picture is
// then 198 by 198 at (51, 1). Taking 2 off each side leaves at least one pixel free on the tighter
// axis.
QRect PreviewFitRect(QSize area, QSize image)
{
    const int w = image.width(), h = image.height();
    if (w <= 0 || h <= 0)
        return {};
    const double s = std::min(double(area.height() - 2) / h, double(area.width() - 2) / w);
    // An area no more than 2 pixels tall or wide gives s of zero or below, and so an empty
    // rectangle.
    if (!(s > 0))
        return {};
    const int dw = int(std::trunc(s * w)), dh = int(std::trunc(s * h));
    const int x = dw < area.width() ? (area.width() - dw) / 2 : 0;
    const int y = dh < area.height() ? (area.height() - dh) / 2 : 0;
    return QRect(x, y, dw, dh);
}

int StepFileNumber(int current, int delta, int n)
{
    if (n <= 0)
        return 0;
    // The subtraction is done in 64 bits so it cannot overflow for any delta. For example, current
    // 5 with the up arrow's delta -1 gives 6, and with n = 6, current 6 and the same delta is held
    // at 6.
    const int64_t next = int64_t(current) - int64_t(delta);
    return int(std::clamp<int64_t>(next, 1, n));
}

int PreviewWindowCentre(const CDicomHeader& header)
{
    const int centre = header.m_Window.centre;
    if (!header.m_bRescalePresent)
        return centre;
    // A slope of 0 would map every centre onto the intercept, so it counts as 1. For example,
    // centre 40, slope 1 and intercept -1024 give -984.
    const double slope = header.m_dRescaleSlope == 0 ? 1.0 : header.m_dRescaleSlope;
    // Slope and intercept come from the file: keep a wild pair inside the integer range.
    const double v =
        std::clamp(centre * slope + header.m_dRescaleIntercept, double(INT32_MIN), double(INT32_MAX) - 1);
    return fw::rnd(v);
}

std::array<QString, kPreviewColumnCount> PreviewRowTexts(const CDicomTag& tag, const QString& charset)
{
    const uint32_t length = tag.GetLength();
    // The undefined-length marker shows as FFFFFFFF, and any other length is printed in decimal.
    return {fw::cfmt("%04X, %04X", unsigned(tag.GetGroup()), unsigned(tag.GetElement())), tag.GetName(),
            tag.GetVR(),
            length == kUndefinedLength ? QStringLiteral("FFFFFFFF") : fw::cfmt("%d", int(int32_t(length))),
            header_tools::CutValueText(tag.GetValueText(charset))};
}

}  // namespace periphery

// ---- the spin button ----------------------------------------------------------------------------

MCSpinArrows::MCSpinArrows(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::TabFocus); }

void MCSpinArrows::Step(bool up)
{
    // Nothing happens while the button is disabled, which OnInitDialog arranges for series of
    // fewer than two files, or before the owner has set onDelta.
    if (isEnabled() && onDelta)
        onDelta(up ? -1 : 1);
}

void MCSpinArrows::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int half = height() / 2;
    for (int i = 0; i < 2; ++i) {
        QStyleOption opt;
        opt.initFrom(this);
        // The upper half holds the up arrow, and the lower half takes the odd pixel of an odd
        // height.
        opt.rect = i == 0 ? QRect(0, 0, width(), half) : QRect(0, half, width(), height() - half);
        style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &opt, &p, this);
        style()->drawPrimitive(i == 0 ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown, &opt, &p,
                               this);
    }
}

void MCSpinArrows::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    // A press in the upper half counts as the up arrow. The step fires once on press and does not
    // repeat while the button is held.
    Step(e->position().y() < height() / 2);
}

void MCSpinArrows::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) {
        Step(e->key() == Qt::Key_Up);
        return;
    }
    QWidget::keyPressEvent(e);
}

// ---- the image area -----------------------------------------------------------------------------

MCPreviewArea::MCPreviewArea(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void MCPreviewArea::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (render)
        p.drawImage(0, 0, render(size()));
    else
        p.fillRect(rect(), Qt::black);
}

// ---- the dialog ---------------------------------------------------------------------------------

namespace {

// It is called in the base initializer so both templates exist before fw::Dialog builds template
// 182.
int registerFirst()
{
    periphery::RegisterPeripheryTemplates();
    return periphery::kPreviewTemplate;
}

// The 32-bit rendering as a picture to paint: bottom-up B, G, R, x rows turned into opaque RGB32.
QImage PictureOf(const MCBitmap& bitmap)
{
    const unsigned char* dib = bitmap.GetDib();
    // Any other bit count, or a missing DIB, gives a null image, which RenderArea paints as plain
    // black.
    if (!dib || bitmap.GetBitCount() != 32)
        return {};
    const int w = int(bitmap.GetWidth()), h = int(bitmap.GetHeight());
    QImage out(w, h, QImage::Format_RGB32);
    if (out.isNull())
        return {};
    const uint32_t stride = MCBitmap::GetDibStride(dib);
    const unsigned char* bits = MCBitmap::GetDibBits(dib);
    for (int y = 0; y < h; ++y) {
        // DIB rows run bottom-up, so output row y is read from source row h - 1 - y; with h = 4,
        // row 0 comes from source row 3.
        const unsigned char* s = bits + size_t(h - 1 - y) * stride;
        auto* d = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x, s += 4)
            d[x] = qRgb(s[2], s[1], s[0]);
    }
    return out;
}

// The spin button works the arrow keys of the number box beside it, as an up-down control bound to
// its buddy does.
class ArrowKeysToSpin : public QObject {
public:
    ArrowKeysToSpin(QObject* parent, MCSpinArrows* spin) : QObject(parent), m_Spin(spin) {}
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_Up || key == Qt::Key_Down) {
                m_Spin->Step(key == Qt::Key_Up);
                // Consuming the key keeps the line edit from handling it, so the arrows in the
                // number box step the file as the spin button does.
                return true;
            }
        }
        return QObject::eventFilter(watched, e);
    }

private:
    MCSpinArrows* m_Spin;
};

// The report list's grid: a thin line under every row and after every column.
class GridLines : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The lines are drawn after the default painting so they sit on top of the item. The save
        // and restore keep the pen from carrying over to other items.
        QStyledItemDelegate::paint(painter, option, index);
        painter->save();
        painter->setPen(option.palette.color(QPalette::Mid));
        const QRect r = option.rect;
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        painter->drawLine(r.topRight(), r.bottomRight());
        painter->restore();
    }
};

}  // namespace

// The controls are looked up right after the base constructor has built them from the template.
MCDlgStudyPreview::MCDlgStudyPreview(CDicomDirSeries* series, QWidget* parent)
    : fw::Dialog(registerFirst(), parent ? parent : QApplication::activeWindow()), m_pSeries(series)
{
    m_Image = dynamic_cast<MCPreviewArea*>(GetDlgItem(periphery::kPreviewImage));
    m_List = item<QTreeWidget>(periphery::kPreviewList);
    m_Slider = item<QSlider>(periphery::kPreviewSlider);
    m_Edit = item<QLineEdit>(periphery::kPreviewNumber);
    m_Spin = dynamic_cast<MCSpinArrows*>(GetDlgItem(periphery::kPreviewSpin));
    m_Tabs = item<QTabBar>(periphery::kPreviewTabs);
}

MCDlgStudyPreview::~MCDlgStudyPreview() = default;

int MCDlgStudyPreview::ImageCount() const { return m_pSeries ? int(m_pSeries->m_Images.size()) : 0; }

void MCDlgStudyPreview::DoDataExchange(fw::DataExchange& dx)
{
    fw::Dialog::DoDataExchange(dx);
    dx.text(periphery::kPreviewNumber, m_nFileNumber);
}

bool MCDlgStudyPreview::OnInitDialog()
{
    fw::Dialog::OnInitDialog();
    if (m_Tabs) {
        m_Tabs->addTab(QStringLiteral("Image"));
        m_Tabs->addTab(QStringLiteral("Header"));
        QObject::connect(m_Tabs, &QTabBar::currentChanged, this, [this](int i) { OnTabChanged(i); });
    }
    if (m_List) {
        m_List->setColumnCount(periphery::kPreviewColumnCount);
        m_List->setHeaderLabels({QStringLiteral("Tag"), QStringLiteral("Tag Description"),
                                 QStringLiteral("VR"), QStringLiteral("Length"), QStringLiteral("Value")});
        const int widths[periphery::kPreviewColumnCount] = {85, 185, 30, 55, 200};
        for (int i = 0; i < periphery::kPreviewColumnCount; ++i) {
            m_List->setColumnWidth(i, widths[i]);
            m_List->headerItem()->setTextAlignment(i, Qt::AlignLeft | Qt::AlignVCenter);
        }
        m_List->setRootIsDecorated(false);
        m_List->setItemsExpandable(false);
        m_List->setUniformRowHeights(true);
        m_List->setAllColumnsShowFocus(true);
        m_List->setSelectionBehavior(QAbstractItemView::SelectRows);
        m_List->setSelectionMode(QAbstractItemView::SingleSelection);
        m_List->header()->setStretchLastSection(false);
        // The delegate is parented to the list, so the list deletes it.
        m_List->setItemDelegate(new GridLines(m_List));
        // The list starts hidden because the Image tab, added first, is the current one.
        m_List->hide();
    }
    if (m_Image) {
        m_Image->render = [this](QSize size) { return RenderArea(size); };
        m_Image->show();
        m_Image->setEnabled(false);
    }

    const int n = ImageCount();
    // With 0 or 1 file there is nothing to move between, so the number is the count itself and the
    // three choosers are disabled.
    if (n >= 2) {
        m_nFileNumber = 1;
        if (m_Slider) {
            m_bMovingSlider = true;
            m_Slider->setRange(1, n);
            m_Slider->setValue(1);
            m_bMovingSlider = false;
        }
    } else {
        m_nFileNumber = n;
        EnableItem(periphery::kPreviewSlider, false);
        EnableItem(periphery::kPreviewNumber, false);
        EnableItem(periphery::kPreviewSpin, false);
    }
    if (m_Slider) {
        QObject::connect(m_Slider, &QSlider::valueChanged, this, [this] { OnSliderMoved(); });
        QObject::connect(m_Slider, &QSlider::sliderReleased, this, [this] { OnSliderReleased(); });
    }
    if (m_Spin) {
        m_Spin->onDelta = [this](int delta) { OnSpinDelta(delta); };
        if (m_Edit)
            m_Edit->installEventFilter(new ArrowKeysToSpin(m_Edit, m_Spin));
    }

    // The first file is read before the number is shown, so the box opens on file 1's picture and
    // header.
    ReadFile();
    UpdateData(false);
    return true;
}

void MCDlgStudyPreview::FreeFile()
{
    m_Picture = QImage();
    m_pPreview.reset();
    m_pFile.reset();
}

void MCDlgStudyPreview::ReadFile()
{
    FreeFile();
    if (m_nFileNumber > 0 && m_pSeries) {
        fw::WaitCursor wait;
        // The series' file names are indexed from 0, so file number 1 uses name 0.
        const QString path = m_pSeries->GetRootFolder() + m_pSeries->GetImageFileName(m_nFileNumber - 1);
        auto file = std::make_unique<CDicomFile>();
        // On a failed load the file object is discarded and m_pFile stays null, which leaves the
        // area black and the list empty.
        if (file->LoadFirstFrame(path)) {
            m_pFile = std::move(file);
            if (const MCImage* frame = m_pFile->GetFrame(0)) {
                m_pPreview = std::make_unique<MCBitmap>(frame, m_pFile->IsMonochrome1(), true);
                m_Picture = PictureOf(*m_pPreview);
            }
        }
    }
    // Rows left from another file would pass for this one's, so a failed read empties the list.
    FillHeaderList();
    if (m_Image)
        m_Image->update();
}

void MCDlgStudyPreview::FillHeaderList()
{
    if (!m_List)
        return;
    m_List->clear();
    if (!m_pFile)
        return;
    const QString charset = m_pFile->GetSpecificCharacterSet();
    QList<QTreeWidgetItem*> rows;
    for (const auto& tag : m_pFile->GetTags()) {
        if (!tag)
            continue;
        const auto texts = periphery::PreviewRowTexts(*tag, charset);
        QStringList columns;
        for (const QString& t : texts)
            columns << t;
        rows << new QTreeWidgetItem(columns);
    }
    m_List->addTopLevelItems(rows);
}

QImage MCDlgStudyPreview::RenderArea(QSize size) const
{
    // expandedTo keeps the canvas at least 1 by 1, so a zero-size area still gets a valid image.
    QImage canvas(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    canvas.fill(Qt::black);
    if (m_Picture.isNull())
        return canvas;
    const QRect dst = periphery::PreviewFitRect(size, m_Picture.size());
    if (dst.isEmpty())
        return canvas;
    QPainter p(&canvas);
    // Colour-on-colour stretching drops or repeats whole pixels: no smoothing.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(dst, m_Picture);
    if (m_pFile)
        DrawImageTexts(&p, m_nFileNumber - 1, m_pFile.get(), periphery::PreviewWindowCentre(*m_pFile),
                       m_pFile->m_Window.width, dst.x(), dst.y(), dst.width(), dst.height(), 1.0);
    return canvas;
}

void MCDlgStudyPreview::OnSliderMoved()
{
    if (m_bMovingSlider || !m_Slider)
        return;
    m_nFileNumber = m_Slider->value();
    // The number box follows the slider at once, even during a drag.
    UpdateData(false);
    // A drag reads at its release; a key or a click on the groove moves the slider without a
    // release, and would leave the number and the picture of different files.
    if (!m_Slider->isSliderDown())
        ReadFile();
}

void MCDlgStudyPreview::OnSliderReleased() { ReadFile(); }

void MCDlgStudyPreview::OnSpinDelta(int delta)
{
    // The result is kept within 1..ImageCount(), so an arrow at either end gives back the same
    // number and nothing is read again.
    const int next = periphery::StepFileNumber(m_nFileNumber, delta, ImageCount());
    if (next == m_nFileNumber)
        return;
    m_nFileNumber = next;
    if (m_Slider) {
        // The flag stops OnSliderMoved from reacting to this change and reading the same file a
        // second time.
        m_bMovingSlider = true;
        m_Slider->setValue(next);
        m_bMovingSlider = false;
    }
    UpdateData(false);
    ReadFile();
}

void MCDlgStudyPreview::OnTabChanged(int index)
{
    // Index 1 is the Header tab; any other index shows the image.
    const bool header = index == 1;
    if (m_List)
        m_List->setVisible(header);
    if (m_Image)
        m_Image->setVisible(!header);
}

void MCDlgStudyPreview::OnOK()
{
    fw::Dialog::OnOK();
    // The file is freed only once the base OnOK has ended the dialog; while the dialog stays open,
    // the preview is kept.
    if (ended())
        FreeFile();
}

void MCDlgStudyPreview::OnCancel()
{
    fw::Dialog::OnCancel();
    FreeFile();
}
